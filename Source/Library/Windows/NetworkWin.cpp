// Network handles over Windows Sockets, driven by the socket window message.
#include "Windows/NetworkWin.h"

#include <cstring>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Network/Network.h"
#include "Network/NetworkInternal.h"
#include "Windows/WinAPI.h"
#include "Windows/WindowInternal.h"

namespace {

NetworkState& S = Network_State;
WinAPIFunctions& F = WinAPI_FunctionTable;

// On the wire a packet is this many bytes of little-endian payload length, then the payload; the
// length does not count the header itself.
constexpr int32_t HeaderBytes = 4;

// Clears a re-entry guard on every path out.
class Guard {
 public:
  // Sets the flag without looking at its old value, so the caller must test it first; a second
  // Guard on the same flag would clear it while the outer one still needs it.
  explicit Guard(int32_t& flag) : flag_(flag) { flag_ = 1; }
  ~Guard() { flag_ = 0; }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  int32_t& flag_;
};

SOCKET SocketOf(const NetworkEntry* entry) { return static_cast<SOCKET>(entry->socket); }

// A socket message carries the socket value and no handle, so the list of network handles is
// searched for it. Network_TerminateHandle resets the stored socket, so a message that arrives
// late for a closed one finds nothing and gives null.
NetworkEntry* FindBySocket(uintptr_t socket) {
  const HandleManager& manager = Handle_State.managers[HandleType_Network];
  if (!manager.initialised) return nullptr;
  for (const HandleListNode* node = manager.listHead.next; node && node != &manager.listTail; node = node->next) {
    auto* entry = static_cast<NetworkEntry*>(node->owner);
    if (entry && entry->socket == socket) return entry;
  }
  return nullptr;
}

// Filter of Handle_DeleteAllOfType: 0 deletes.
int KeepUnlessFinished(HandleHeader* header) {
  // The cast holds only while the header is the first member of NetworkEntry.
  auto* entry = reinterpret_cast<NetworkEntry*>(header);
  if (!entry->valid) return 1;
  // An entry in error is deleted whatever its autoDelete says; one closed by the peer goes only
  // with autoDelete set, and otherwise stays until the program deletes it.
  return (entry->closedByPeer && entry->autoDelete) || entry->error ? 0 : 1;
}

void DispatchSocketMessages(HWND window) {
  MSG message;
  // Only the socket message: other messages of the window keep their order
  // in the program's own pump.
  while (WinAPI_PeekMessage(&message, window, Network_SocketMessage, Network_SocketMessage, PM_REMOVE)) {
    // Dispatching runs the window procedure before it returns, so Network_HandleSocketMessage, and
    // through it RecvSocket, SendSocket or AcceptNetWork, can run inside this call. Callers must
    // expect entries to have changed afterwards.
    WinAPI_DispatchMessage(&message);
  }
}

// Bytes 10 27 00 00 (hex) give 0x2710, or 10000. The shifts are done unsigned so that a high top
// byte cannot overflow a signed value; such a length comes out negative, and StartReceivedPacket
// refuses it.
int32_t DecodeLength(const uint8_t* bytes) {
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

// The inverse of DecodeLength: 300, or 0x12C, becomes the bytes 2C 01 00 00 (hex) on any host byte
// order.
void EncodeLength(int32_t length, uint8_t* bytes) {
  auto value = static_cast<uint32_t>(length);
  for (int i = 0; i < HeaderBytes; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The handle both transfer steps accept, or null after logging why not.
NetworkEntry* UsableEntry(int handle, const wchar_t* invalidText, const wchar_t* errorText) {
  auto* entry = Handle_GetEntry<NetworkEntry>(handle);
  if (!entry || entry->closing || !entry->valid || !entry->connected) {
    Log_AddUTF16(invalidText);
    return nullptr;
  }
  if (entry->error) {
    Log_AddUTF16(errorText);
    return nullptr;
  }
  return entry;
}

// Starts the next packet from its length header. 1 when a packet started,
// 0 when the header has not fully arrived, -1 when the handle failed.
int StartReceivedPacket(NetworkEntry* entry) {
  char header[HeaderBytes];
  // Peeking leaves the bytes in the socket, so a header that has arrived in part is not consumed
  // and no partial state has to be kept. A failed call (-1) or a closed connection (0) is also
  // below four and counts as not arrived.
  if (F.recvFunc(SocketOf(entry), header, HeaderBytes, MSG_PEEK) < HeaderBytes) return 0;
  // Takes the four bytes just peeked off the socket, leaving the payload next in line.
  F.recvFunc(SocketOf(entry), header, HeaderBytes, 0);
  int32_t size = DecodeLength(reinterpret_cast<const uint8_t*>(header));
  // The range tests come first, so a negative or oversized length from the peer never reaches the
  // reservation.
  if (size < 0 || size > Network_PacketLimit || RingBuffer_Reserve(&entry->receiveRing, size) != 0) {
    Log_FormatUTF16(L"受信データを保存するリングバッファのリサイズに失敗しました(データサイズ %d byte)", size);
    entry->error = 1;
    return -1;
  }
  // A length of 0 is accepted: nothing is missing, so RecvSocket counts the packet as complete and
  // goes on to the next header.
  entry->receivePacketSize = size;
  entry->receiveMissing = size;
  return 1;
}

// Receives what has arrived of the current packet into the ring's free
// space, which may wrap once.
void ReceivePayload(NetworkEntry* entry) {
  RingBuffer& ring = entry->receiveRing;
  while (entry->receiveMissing > 0) {
    // With a capacity of 100, a write position of 90 and 30 bytes missing, the first pass asks for
    // 10 bytes at 90 and the second for 20 at 0. Free space is not checked here; it rests on the
    // reservation made in StartReceivedPacket.
    int32_t position = ring.writePosition % ring.capacity;
    int32_t wanted = entry->receiveMissing < ring.capacity - position ? entry->receiveMissing : ring.capacity - position;
    int got = F.recvFunc(SocketOf(entry), reinterpret_cast<char*>(ring.storage + position), wanted, 0);
    // An empty socket and a failed call both stop here. receiveMissing keeps what is still due, so
    // a later call resumes in the middle of the packet.
    if (got <= 0) return;
    ring.writePosition = (position + got) % ring.capacity;
    ring.stored += got;
    entry->receiveMissing -= got;
    if (got < wanted) return;
  }
}

// Sends the unsent part of the length header; true when it is all sent.
bool SendHeader(NetworkEntry* entry) {
  uint8_t header[HeaderBytes];
  // The header is encoded afresh on every call. This gives the same bytes each time because no
  // payload leaves, and sendPacketRemaining does not change, until the header is out in full.
  EncodeLength(entry->sendPacketRemaining, header);
  // With one header byte left the offset is 3, so the last byte alone is sent.
  int offset = HeaderBytes - entry->sendHeaderRemaining;
  int sent = F.sendFunc(SocketOf(entry), reinterpret_cast<const char*>(header) + offset, entry->sendHeaderRemaining, 0);
  if (sent > 0) entry->sendHeaderRemaining -= sent;
  return entry->sendHeaderRemaining == 0;
}

// Sends queued payload bytes of the current packet, which may wrap once in
// the ring; true when everything asked for went out.
bool SendPayload(NetworkEntry* entry) {
  RingBuffer& ring = entry->sendRing;
  while (entry->sendPacketRemaining > 0) {
    int32_t position = ring.readPosition % ring.capacity;
    int32_t wanted =
        entry->sendPacketRemaining < ring.capacity - position ? entry->sendPacketRemaining : ring.capacity - position;
    int sent = F.sendFunc(SocketOf(entry), reinterpret_cast<const char*>(ring.storage + position), wanted, 0);
    // A failed send, a full socket buffer included, leaves the read position and the counts
    // untouched, so the next SendSocket starts at the same byte.
    if (sent <= 0) return false;
    ring.readPosition = (position + sent) % ring.capacity;
    ring.stored -= sent;
    entry->sendPacketRemaining -= sent;
    if (sent < wanted) return false;
  }
  return true;
}

}  // namespace

int Network_LastSocketError() {
  WinAPI_Prepare();
  // The pointer test lets this be called when the Winsock function is not available; the answer is
  // then 0.
  return F.WSAGetLastErrorFunc ? F.WSAGetLastErrorFunc() : 0;
}

int Network_TerminateHandle(HandleHeader* header) {
  auto* entry = reinterpret_cast<NetworkEntry*>(header);
  // Set before the socket and rings go, so that code which meets the entry during the teardown
  // leaves it alone.
  entry->closing = 1;
  if (entry->socket != Network_NoSocket) {
    F.closesocketFunc(SocketOf(entry));
    entry->socket = Network_NoSocket;
  }
  RingBuffer_Terminate(&entry->receiveRing);
  RingBuffer_Terminate(&entry->sendRing);
  return 0;
}

int Network_ProcessMessages(bool deleteClosed) {
  if (!S.started) return 0;
  // The lock is taken again by calls nested under RecvSocket, SendSocket and AcceptNetWork; a
  // Windows critical section allows that on the thread that already owns it.
  CriticalSectionGuard lock(Network_Lock());
  // The calls from inside this file pass false, so this sweep does not delete a handle one of them
  // is still working on.
  if (deleteClosed) Handle_DeleteAllOfType(HandleType_Network, KeepUnlessFinished);
  DispatchSocketMessages(static_cast<HWND>(S.window));
  return 0;
}

LRESULT Network_HandleSocketMessage(HWND, UINT, WPARAM socket, LPARAM lParam) {
  if (!S.started) return 0;
  CriticalSectionGuard lock(Network_Lock());
  NetworkEntry* entry = FindBySocket(socket);
  if (!entry) {
    Log_AddUTF16(L"通信エラー No.1\n");
    return 0;
  }
  int event = WSAGETSELECTEVENT(lParam);
  int error = WSAGETSELECTERROR(lParam);
  // A closing entry has its read and write events noted as pending and is otherwise left alone.
  if (entry->closing) {
    if (event == FD_READ) entry->pendingRead = 1;
    if (event == FD_WRITE) entry->pendingWrite = 1;
    return 1;
  }
  // The handle is passed on rather than the pointer, because the transfer functions pump messages
  // and must look the entry up again afterwards.
  int handle = entry->header.handle;
  switch (event) {
    case FD_READ: RecvSocket(handle); break;
    case FD_WRITE: SendSocket(handle); break;
    case FD_ACCEPT: AcceptNetWork(); break;
    case FD_CLOSE:
      // The entry is just marked here; KeepUnlessFinished acts on the marks when
      // Network_ProcessMessages is next called with true.
      entry->closedByPeer = 1;
      // A connection that broke is as finished as one the peer closed.
      if (error) entry->error = 1;
      break;
    case FD_CONNECT: entry->connectFinished = 1; break;
    default: break;
  }
  return 1;
}

// Takes one waiting connection from the listening handle and gives it a handle of its own; 1 on
// success, -1 on failure.
int AcceptNetWork() {
  if (!S.started) return -1;
  CriticalSectionGuard lock(Network_Lock());
  Network_ProcessMessages(false);
  Handle_WaitASyncLoad(S.listenHandle);
  auto* listener = Handle_GetEntry<NetworkEntry>(S.listenHandle);
  if (!listener) return -1;
  // Created before the accept, so that running out of handles takes no connection off the
  // listener's queue.
  int handle = Handle_Create(HandleType_Network, 0, -1);
  auto* entry = Handle_GetEntry<NetworkEntry>(handle);
  if (!entry) {
    Log_AddUTF16(L"accept 用のハンドル作成に失敗しました \n");
    return -1;
  }
  // Must come before any path that deletes the handle, because Network_TerminateHandle closes any
  // socket value other than Network_NoSocket.
  entry->socket = Network_NoSocket;
  entry->valid = 1;
  entry->connected = 1;
  entry->ipv6 = listener->ipv6;
  entry->packetMode = !S.packetModeOff;
  entry->autoDelete = !S.autoDeleteOff;
  RingBuffer_Initialize(&entry->receiveRing);
  RingBuffer_Initialize(&entry->sendRing);

  sockaddr_storage address{};
  int addressBytes = entry->ipv6 ? static_cast<int>(sizeof(sockaddr_in6)) : static_cast<int>(sizeof(sockaddr_in));
  SOCKET accepted = F.acceptFunc(SocketOf(listener), reinterpret_cast<sockaddr*>(&address), &addressBytes);
  if (accepted == INVALID_SOCKET) {
    Network_Log(L"acceptに失敗しました");
    Handle_Delete(handle);
    return -1;
  }
  entry->socket = accepted;
  if (entry->ipv6) {
    const auto& peer = reinterpret_cast<const sockaddr_in6&>(address);
    for (int i = 0; i < 8; ++i) {
      uint16_t group;
      // The address is eight 16-bit groups in network order; the bytes 20 01 (hex) become 0x2001.
      // Copying avoids reading the byte array through a pointer of another type.
      std::memcpy(&group, peer.sin6_addr.s6_addr + 2 * i, sizeof group);
      entry->peerIPv6[i] = F.ntohsFunc(group);
    }
    entry->peerPort = F.ntohsFunc(peer.sin6_port);
  } else {
    const auto& peer = reinterpret_cast<const sockaddr_in&>(address);
    std::memcpy(entry->peerIPv4, &peer.sin_addr, sizeof entry->peerIPv4);
    entry->peerPort = F.ntohsFunc(peer.sin_port);
  }
  // An accepted socket starts with the listener's event selection, so its own set of read, write
  // and close has to be chosen here.
  if (F.WSAAsyncSelectFunc(accepted, static_cast<HWND>(S.window), Network_SocketMessage,
                           FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR) {
    Network_Log(L"WSAAsyncSelectのエラー in AcceptNetWork");
    Handle_Delete(handle);
    return -1;
  }
  return 1;
}

int RecvSocket(int handle) {
  if (!S.started) return -1;
  CriticalSectionGuard lock(Network_Lock());
  // The message pumping below can dispatch an FD_READ that leads back here; the nested call
  // returns at once and leaves the work to the outer loop.
  if (S.receiving) return 0;
  Guard guard(S.receiving);
  Network_ProcessMessages(false);
  NetworkEntry* entry = UsableEntry(handle, L"有効なネットワークハンドルではありません in RecvSocket\n",
                                    L"このネットワークハンドルにはエラーが発生しています in RecvSocket\n");
  if (!entry) return -1;
  // Outside packet mode nothing is read here, and the data stays in the socket.
  if (!entry->packetMode) return 0;
  for (;;) {
    // A nonzero count means an earlier call stopped inside a packet; the next bytes are then
    // payload and must not be read as a header.
    if (entry->receiveMissing == 0) {
      int started = StartReceivedPacket(entry);
      if (started <= 0) return started;
    }
    ReceivePayload(entry);
    bool complete = entry->receiveMissing == 0;
    // Counts whole packets only. With 600 bytes of a 1000-byte packet received, the total is
    // unchanged; it grows by 1000 when the other 400 are in.
    if (complete) entry->receiveCompleteBytes += entry->receivePacketSize;
    Network_ProcessMessages(false);
    // Each packet finished here took its bytes off the socket, so the loop
    // ends once fewer than a header's worth is waiting.
    entry = Handle_GetEntry<NetworkEntry>(handle);
    if (!complete || !entry || entry->closing) return 0;
  }
}

int SendSocket(int handle) {
  if (!S.started) return -1;
  CriticalSectionGuard lock(Network_Lock());
  // Pumped messages can bring FD_WRITE here again; a nested send would put its bytes in the middle
  // of the outer one's packet.
  if (S.sending) return 0;
  Guard guard(S.sending);
  Network_ProcessMessages(false);
  NetworkEntry* entry = UsableEntry(handle, L"有効なネットワークハンドルではありません in SendSocket\n",
                                    L"このネットワークハンドルにはエラーが発生しています in SendSocket\n");
  if (!entry) return -1;
  if (!entry->packetMode) return 0;
  while (entry->sendRing.stored > 0 || entry->sendHeaderRemaining > 0) {
    if (entry->sendPacketRemaining == 0 && entry->sendHeaderRemaining == 0) {
      // Everything queued at this moment becomes one packet: three queued pieces of 10 bytes go
      // out under one length of 30. Bytes queued later wait for the next packet, since this length
      // is already fixed.
      entry->sendPacketRemaining = entry->sendRing.stored;
      entry->sendHeaderRemaining = HeaderBytes;
    }
    // Payload must not start before the whole header is out, or the receiver would read payload
    // bytes as part of the length.
    if (entry->sendHeaderRemaining > 0 && !SendHeader(entry)) return 0;
    bool allSent = SendPayload(entry);
    Network_ProcessMessages(false);
    // The pumped messages may have deleted the handle, so the old pointer is not used again.
    entry = Handle_GetEntry<NetworkEntry>(handle);
    if (!allSent || !entry || entry->closing) return 0;
  }
  return 0;
}

int Network_Terminate() {
  if (!S.started) return 0;
  CriticalSectionGuard lock(Network_Lock());
  Network_Log(L"ネットワーク関連の終了処理を行います \n");
  if (S.lookupThread) {
    // The lookup thread is asked to stop and waited for, because the state it reports through is
    // wiped below. Messages are still served during the wait.
    S.lookupEndRequest = 1;
    while (!S.lookupEnded) {
      Network_ProcessMessages(false);
      F.SleepFunc(1);
    }
    F.CloseHandleFunc(static_cast<HANDLE>(S.lookupThread));
  }
  Handle_DeleteAllOfType(HandleType_Network, nullptr);
  for (void*& buffer : S.workBuffers) {
    Memory_Free(buffer);
    buffer = nullptr;
  }
  // With every socket closed no new socket message comes; the queued ones
  // meet a stopped network and end at once.
  auto window = static_cast<HWND>(S.window);
  S = NetworkState{};
  DispatchSocketMessages(window);
  F.WSACleanupFunc();
  Log_AddUTF16(L"ネットワーク関連の終了処理は完了しました\n");
  return 0;
}
