/*
 * Exercises the socket layer first with networking never started, then on a network that a fixture
 * assembles by hand in the shared Network_State and handle manager. In the second case
 * WSAAsyncSelect posts socket events to a message-only window, whose procedure hands them to
 * Network_HandleSocketMessage. Those events wait in the thread's queue until messages are pumped,
 * so the tests poll through WaitFor. The far end of a connection is either a second handle or a
 * raw socket that writes the wire bytes itself: a four-byte little-endian length, then that many
 * bytes. Several results are checked through text in Log.txt, which keeps growing from test to
 * test.
 */
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "Network/Network.h"
#include "Network/NetworkInternal.h"
#include "Windows/WinAPI.h"
#include "Windows/WindowInternal.h"

namespace {

// Returns the log's raw bytes; if the file can't be opened the result is an empty string, so its
// size counts as 0. Binary mode keeps line ends untranslated.
std::string ReadLog() {
  std::ifstream file("Log.txt", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// --- A program that never starts networking ---------------------------------

struct NotStartedCase {
  const char* name;
  std::function<int()> call;
  int expected;
};

TEST(NetworkNotStarted, EveryOperationAnswersAtOnce) {
  // The answers below hold for a stopped network, so a started flag left over from another test
  // has to end this one here.
  ASSERT_FALSE(Network_State.started);
  // Sizes are compared instead of contents because the log may already hold lines from earlier
  // tests.
  size_t logBefore = ReadLog().size();
  const NotStartedCase cases[] = {
      {"AcceptNetWork", [] { return AcceptNetWork(); }, -1},
      {"RecvSocket(0)", [] { return RecvSocket(0); }, -1},
      {"RecvSocket(-1)", [] { return RecvSocket(-1); }, -1},
      {"SendSocket(0)", [] { return SendSocket(0); }, -1},
      {"SendSocket(-1)", [] { return SendSocket(-1); }, -1},
      {"ProcessMessages(false)", [] { return Network_ProcessMessages(false); }, 0},
      {"ProcessMessages(true)", [] { return Network_ProcessMessages(true); }, 0},
      {"HandleSocketMessage read",
       [] { return static_cast<int>(Network_HandleSocketMessage(nullptr, 0x505, 123, FD_READ)); }, 0},
      {"HandleSocketMessage accept",
       [] { return static_cast<int>(Network_HandleSocketMessage(nullptr, 0x505, 0, FD_ACCEPT)); }, 0},
      {"Terminate", [] { return Network_Terminate(); }, 0},
      {"Terminate again", [] { return Network_Terminate(); }, 0},
  };
  // The cases run in table order, so the second Terminate really follows the first and shows that
  // repeating it still gives 0.
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
  // Nothing was logged: a stopped network has no errors to report.
  EXPECT_EQ(ReadLog().size(), logBefore);
  EXPECT_FALSE(Network_State.started);
}

TEST(NetworkNotStarted, LogLineCarriesTextAndSocketError) {
  WinAPI_Prepare();
  // The number in brackets at the end of a log line is the thread's last socket error. It is set
  // directly before the log call, since another socket call in between could replace it.
  WSASetLastError(10054);
  EXPECT_EQ(Network_Log(L"テスト %d", 7), -1);
  EXPECT_NE(ReadLog().find("ネットワークログ。テスト 7[10054]"), std::string::npos);
}

// --- Networking started by the test -----------------------------------------
// The program has no starting step, so the fixture feeds the structures a
// starter would: the socket library, the handle type, the socket window and
// a listening handle on 127.0.0.1.

LRESULT CALLBACK SocketWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WSAAsyncSelect puts the socket in wParam, and the event and error code in the low and high
  // words of lParam. Other messages must reach DefWindowProcW: without its answer to WM_NCCREATE
  // the window could not be created.
  if (message == Network_SocketMessage) return Network_HandleSocketMessage(window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

// Pumps messages and polls done until it holds or 30 seconds pass. done may run many times, and
// callers use that to call RecvSocket on each round. The last call after the deadline catches a
// condition that came true during the final sleep.
bool WaitFor(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    Network_ProcessMessages(false);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Gives each test a running network with one listening handle. If an assertion in SetUp fails, the
// test body is skipped but TearDown still runs, so it must cope with a half-built state.
class NetworkStarted : public ::testing::Test {
 protected:
  void SetUp() override {
    WinAPI_Prepare();
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    // The manager has to exist before MakeHandle below can create a handle of this type.
    ASSERT_EQ(HandleManager_Initialize(HandleType_Network, sizeof(NetworkEntry), 64, nullptr,
                                       Network_TerminateHandle, nullptr, L"Network"),
              0);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = SocketWindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"NetworkTestWindow";
    RegisterClassW(&windowClass);
    // A message-only window is never shown and gets no broadcasts, but it still receives the
    // posted socket events.
    window_ = CreateWindowW(L"NetworkTestWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            windowClass.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);

    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listener, INVALID_SOCKET);
    // The port stays 0 in the zeroed address, so bind picks a free one and getsockname reads it
    // back. A fixed port could collide with another program.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    int bytes = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &bytes);
    port_ = ntohs(address.sin_port);
    // Needs window_, because MakeHandle registers the socket's events with it.
    listenHandle_ = MakeHandle(listener, FD_ACCEPT);

    // These are set after the last assertion, so a SetUp that stops early leaves started at 0 and
    // TearDown skips Network_Terminate.
    Network_State.listenHandle = listenHandle_;
    Network_State.window = window_;
    Network_State.started = 1;
  }

  // Also runs after a test that has already terminated the network, hence the check of started.
  // The window goes before its class, as a class with a living window can't be unregistered.
  void TearDown() override {
    if (Network_State.started) Network_Terminate();
    HandleManager_Terminate(HandleType_Network);
    if (window_) DestroyWindow(window_);
    UnregisterClassW(L"NetworkTestWindow", GetModuleHandleW(nullptr));
  }

  // Wraps a socket in a handle that counts as usable: valid, connected, in packet mode and
  // auto-deleting. WSAAsyncSelect also makes the socket nonblocking. Its result is not checked, so
  // a test may pass INVALID_SOCKET to get an entry without a real connection.
  int MakeHandle(SOCKET socket, long events) {
    int handle = Handle_Create(HandleType_Network, 0, -1);
    auto* entry = Handle_GetEntry<NetworkEntry>(handle);
    entry->socket = socket;
    entry->valid = 1;
    entry->connected = 1;
    entry->packetMode = 1;
    entry->autoDelete = 1;
    RingBuffer_Initialize(&entry->receiveRing);
    RingBuffer_Initialize(&entry->sendRing);
    WSAAsyncSelect(socket, window_, Network_SocketMessage, events);
    return handle;
  }

  // Returns a plain blocking socket. connect finishes without anyone accepting, because the listen
  // queue takes the connection, so no messages need pumping here.
  SOCKET Connect() {
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return client;
  }

  // Includes the listening handle: 1 after SetUp, 2 after one accepted connection.
  int Count() { return Handle_State.managers[HandleType_Network].count; }

  // The handle AcceptNetWork made: the newest one.
  int Newest() { return Handle_State.managers[HandleType_Network].listHead.next->handle; }

  NetworkEntry* Entry(int handle) { return Handle_GetEntry<NetworkEntry>(handle); }

  // Accepts the connection the accept event announces.
  int AcceptOne() {
    // The count must be taken before the accept event is pumped. If an earlier WaitFor had already
    // handled that event, the count would not rise again and the wait would time out.
    int before = Count();
    EXPECT_TRUE(WaitFor([&] { return Count() == before + 1; }));
    return Newest();
  }

  // Puts payload into the send ring without a length header; SendSocket adds the framing later.
  // Reserving comes first because the modulo below needs a non-zero capacity. With capacity 8 and
  // writePosition 6, three bytes land at 6, 7 and 0, and writePosition ends at 1.
  static void Queue(NetworkEntry* entry, const void* data, int bytes) {
    RingBuffer& ring = entry->sendRing;
    ASSERT_EQ(RingBuffer_Reserve(&ring, bytes), 0);
    for (int i = 0; i < bytes; ++i) {
      ring.storage[ring.writePosition % ring.capacity] = static_cast<const uint8_t*>(data)[i];
      ring.writePosition = (ring.writePosition + 1) % ring.capacity;
    }
    ring.stored += bytes;
  }

  HWND window_ = nullptr;
  int listenHandle_ = -1;
  // Kept in host byte order; Connect converts it back with htons.
  uint16_t port_ = 0;
};

TEST_F(NetworkStarted, LoopbackPacketBetweenTwoHandles) {
  SOCKET clientSocket = Connect();
  // Created before AcceptOne, so that the newest handle afterwards is the accepted one.
  int client = MakeHandle(clientSocket, FD_READ | FD_WRITE | FD_CLOSE);
  int server = AcceptOne();
  ASSERT_NE(server, client);
  NetworkEntry* accepted = Entry(server);
  ASSERT_NE(accepted, nullptr);
  EXPECT_TRUE(accepted->connected);
  EXPECT_TRUE(accepted->packetMode);
  EXPECT_TRUE(accepted->autoDelete);
  const uint8_t loopback[4] = {127, 0, 0, 1};
  EXPECT_EQ(std::memcmp(accepted->peerIPv4, loopback, 4), 0);
  // The client's own port was chosen by the system at connect, and it is what the server must see
  // as the peer's port.
  sockaddr_in local{};
  int bytes = sizeof local;
  getsockname(clientSocket, reinterpret_cast<sockaddr*>(&local), &bytes);
  EXPECT_EQ(accepted->peerPort, ntohs(local.sin_port));

  const char message[] = "hello over loopback";
  // sizeof counts the closing zero, so 20 bytes travel for 19 characters and the received copy is
  // already terminated for the string comparison.
  const int length = static_cast<int>(sizeof message);
  Queue(Entry(client), message, length);
  EXPECT_EQ(SendSocket(client), 0);
  EXPECT_EQ(Entry(client)->sendRing.stored, 0);
  EXPECT_EQ(Entry(client)->sendPacketRemaining, 0);

  // The length header is not part of receiveCompleteBytes, so the total equals the payload length
  // alone.
  ASSERT_TRUE(WaitFor([&] {
    RecvSocket(server);
    return Entry(server)->receiveCompleteBytes == length;
  }));
  char received[sizeof message];
  ASSERT_EQ(RingBuffer_Read(&Entry(server)->receiveRing, received, length, 0), 0);
  EXPECT_STREQ(received, message);

  // Two packets queued one after the other go out as one packet of both.
  Queue(Entry(server), "ab", 2);
  // SendSocket frames whatever the ring holds, so 2 and 3 bytes leave under one header that says
  // 5.
  Queue(Entry(server), "cde", 3);
  EXPECT_EQ(SendSocket(server), 0);
  ASSERT_TRUE(WaitFor([&] {
    RecvSocket(client);
    return Entry(client)->receiveCompleteBytes == 5;
  }));
  EXPECT_EQ(Entry(client)->receivePacketSize, 5);

  // Closing one end: the other learns it and, with auto-delete, goes.
  Handle_Delete(client);
  // WaitFor pumps with false, which leaves a closed handle in place, so Entry(server) can still be
  // read here. The call with true below removes it. The listening handle is auto-deleting too but
  // stays, as it was neither closed nor failed.
  ASSERT_TRUE(WaitFor([&] { return Entry(server)->closedByPeer == 1; }));
  EXPECT_EQ(Network_ProcessMessages(true), 0);
  EXPECT_EQ(Entry(server), nullptr);
  EXPECT_NE(Entry(listenHandle_), nullptr);
}

// Feeds the receiver hand-cut pieces of the byte stream, to show that packet borders don't depend
// on how the bytes arrive.
TEST_F(NetworkStarted, PacketCompletesAcrossSeveralReceives) {
  SOCKET peer = Connect();
  int server = AcceptOne();
  auto sendRaw = [&](const void* data, int bytes) {
    ASSERT_EQ(send(peer, static_cast<const char*>(data), bytes, 0), bytes);
  };
  auto receiveUntil = [&](const std::function<bool(const NetworkEntry*)>& done) {
    return WaitFor([&] {
      // Expected to be 0 on each round, including rounds where nothing has arrived yet: an empty
      // socket is no error.
      EXPECT_EQ(RecvSocket(server), 0);
      return done(Entry(server));
    });
  };

  // Half a length header: nothing starts.
  const uint8_t header[4] = {10, 0, 0, 0};
  sendRaw(header, 2);
  // The expected outcome is that nothing changes, so there is no condition to wait for and a fixed
  // pause lets the two bytes arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(RecvSocket(server), 0);
  EXPECT_EQ(Entry(server)->receiveMissing, 0);
  EXPECT_EQ(Entry(server)->receivePacketSize, 0);

  // The header now reads 10, and three payload bytes follow, which leaves 7 missing.
  sendRaw(header + 2, 2);
  sendRaw("012", 3);
  ASSERT_TRUE(receiveUntil([](const NetworkEntry* e) { return e->receiveMissing == 7; }));
  EXPECT_EQ(Entry(server)->receivePacketSize, 10);
  EXPECT_EQ(Entry(server)->receiveCompleteBytes, 0);

  // Four more bytes take the missing count from 7 to 3. The partial packet stays out of
  // receiveCompleteBytes until its last byte is in.
  sendRaw("3456", 4);
  ASSERT_TRUE(receiveUntil([](const NetworkEntry* e) { return e->receiveMissing == 3; }));
  EXPECT_EQ(Entry(server)->receiveCompleteBytes, 0);

  // The rest, and a whole second packet of two bytes in the same burst.
  const uint8_t tail[] = {'7', '8', '9', 2, 0, 0, 0, 'x', 'y'};
  // Three bytes finish the first packet, then a header of 2 and its payload follow. Unread packets
  // add up: 10 + 2 = 12.
  sendRaw(tail, sizeof tail);
  ASSERT_TRUE(receiveUntil([](const NetworkEntry* e) { return e->receiveCompleteBytes == 12; }));
  char received[13] = {};
  ASSERT_EQ(RingBuffer_Read(&Entry(server)->receiveRing, received, 12, 0), 0);
  EXPECT_STREQ(received, "0123456789xy");
  closesocket(peer);
}

TEST_F(NetworkStarted, OversizedLengthFailsTheHandle) {
  SOCKET peer = Connect();
  int server = AcceptOne();
  // Little-endian 0x7FFFFFFF, which is the 2147483647 in the log text below.
  const uint8_t header[4] = {0xFF, 0xFF, 0xFF, 0x7F};
  send(peer, reinterpret_cast<const char*>(header), 4, 0);
  // Waits on the error flag, which stays set, and not on what a particular RecvSocket call
  // returned.
  ASSERT_TRUE(WaitFor([&] {
    RecvSocket(server);
    return Entry(server)->error == 1;
  }));
  EXPECT_EQ(Entry(server)->receiveRing.capacity, 0);
  EXPECT_NE(ReadLog().find("受信データを保存するリングバッファのリサイズに失敗しました(データサイズ 2147483647 byte)"),
            std::string::npos);
  // Failed handles refuse both steps and go with the next clean-up.
  EXPECT_EQ(RecvSocket(server), -1);
  EXPECT_EQ(SendSocket(server), -1);
  EXPECT_NE(ReadLog().find("このネットワークハンドルにはエラーが発生しています in SendSocket"), std::string::npos);
  Network_ProcessMessages(true);
  EXPECT_EQ(Entry(server), nullptr);
  closesocket(peer);
}

TEST_F(NetworkStarted, RefusedHandlesAndUnknownSockets) {
  struct Case {
    const char* name;
    // Changes one field of a usable entry, so each row tests a single reason for refusal.
    std::function<void(NetworkEntry*)> spoil;
    int expected;
  };
  const Case cases[] = {
      {"usable, stream mode", [](NetworkEntry* e) { e->packetMode = 0; }, 0},
      {"not connected", [](NetworkEntry* e) { e->connected = 0; }, -1},
      {"not valid", [](NetworkEntry* e) { e->valid = 0; }, -1},
      {"closing", [](NetworkEntry* e) { e->closing = 1; }, -1},
      {"error", [](NetworkEntry* e) { e->error = 1; }, -1},
  };
  for (const auto& c : cases) {
    // No real socket is behind the entry, so the 0 expected in the first row doesn't depend on
    // data being moved.
    int handle = MakeHandle(INVALID_SOCKET, 0);
    c.spoil(Entry(handle));
    EXPECT_EQ(RecvSocket(handle), c.expected) << c.name;
    EXPECT_EQ(SendSocket(handle), c.expected) << c.name;
    Entry(handle)->closing = 0;
    Handle_Delete(handle);
    // A number whose handle is gone must be refused, not read as an entry.
    EXPECT_EQ(RecvSocket(handle), -1) << c.name << " deleted";
  }
  EXPECT_NE(ReadLog().find("有効なネットワークハンドルではありません in RecvSocket"), std::string::npos);

  // The handle is looked up by the socket value in wParam. One that no handle owns is logged and
  // answered with 0, while the known socket below gets 1.
  EXPECT_EQ(Network_HandleSocketMessage(window_, Network_SocketMessage, 0xBEEF, FD_READ), 0);
  EXPECT_NE(ReadLog().find("通信エラー No.1"), std::string::npos);

  // A closing handle only notes what happened.
  SOCKET spare = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  int handle = MakeHandle(spare, 0);
  Entry(handle)->closing = 1;
  EXPECT_EQ(Network_HandleSocketMessage(window_, Network_SocketMessage, spare, FD_READ), 1);
  EXPECT_EQ(Network_HandleSocketMessage(window_, Network_SocketMessage, spare, FD_WRITE), 1);
  EXPECT_EQ(Entry(handle)->pendingRead, 1);
  EXPECT_EQ(Entry(handle)->pendingWrite, 1);
  // With closing cleared, the next events act on the entry instead of being noted as pending.
  Entry(handle)->closing = 0;
  EXPECT_EQ(Network_HandleSocketMessage(window_, Network_SocketMessage, spare, FD_CONNECT), 1);
  EXPECT_EQ(Entry(handle)->connectFinished, 1);
  // The high word carries the error code. With 0 there the close is an orderly one, so
  // closedByPeer is set and error stays 0.
  EXPECT_EQ(Network_HandleSocketMessage(window_, Network_SocketMessage, spare, WSAMAKESELECTREPLY(FD_CLOSE, 0)), 1);
  EXPECT_EQ(Entry(handle)->closedByPeer, 1);
  EXPECT_EQ(Entry(handle)->error, 0);
}

TEST_F(NetworkStarted, AcceptWithoutPendingConnectionFails) {
  // The listener is nonblocking since WSAAsyncSelect, so accept fails at once instead of waiting
  // for a client.
  EXPECT_EQ(AcceptNetWork(), -1);
  EXPECT_NE(ReadLog().find("ネットワークログ。acceptに失敗しました[10035]"), std::string::npos);
  EXPECT_EQ(Count(), 1);  // the new handle went again
}

TEST_F(NetworkStarted, TerminateEndsEverything) {
  SOCKET peer = Connect();
  AcceptOne();
  // The listener and the accepted connection; Network_Terminate must remove both.
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Network_Terminate(), 0);
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(Network_State.started);
  EXPECT_EQ(Network_State.window, nullptr);
  std::string log = ReadLog();
  // Earlier tests log the same lines when they are torn down, so the search takes the last start
  // line and wants the completion line after it.
  size_t starting = log.rfind("ネットワークログ。ネットワーク関連の終了処理を行います ");
  ASSERT_NE(starting, std::string::npos);
  EXPECT_NE(log.find("ネットワーク関連の終了処理は完了しました", starting), std::string::npos);
  // Stopped again: the not-started answers.
  EXPECT_EQ(AcceptNetWork(), -1);
  EXPECT_EQ(RecvSocket(0), -1);
  EXPECT_EQ(Network_Terminate(), 0);
  closesocket(peer);
}

}  // namespace
