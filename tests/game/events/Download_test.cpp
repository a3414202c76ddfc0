/*
 * Sends real requests through StartDownload and the internet command to a small HTTP server in the
 * same process, then checks files, variables, wait flags and error texts. StartDownload only
 * begins a request; PollDownload has to be called until it ends, which Finish does. Results are
 * read from system variables, a string variable and the Dl folder under the working folder. The
 * server runs on its own thread and lives as long as the fixture, so TearDown can end a request
 * before the server goes. The last two tests need no request: they cover text output and the move
 * of downloaded data into the game folder.
 */
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "Support/EventRun.h"
#include "Support/EventScript.h"
#include "data/BasicData.h"
#include "data/MapState.h"
#include "events/CommandLayout.h"
#include "events/Download.h"

using test_support::EventScript;
using test_support::S;

namespace {

// A small HTTP server on 127.0.0.1: "/nolength/..." answers without a
// length, "/missing..." with 404, "/echo" with the request's content type
// and body; any other path with its own name as the body.
class LoopbackServer {
 public:
  // The socket listens before the thread starts, so a client can connect at once and wait in the
  // backlog until Serve accepts it.
  LoopbackServer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, which lets the system choose a free one; getsockname then reads it
    // back for Url.
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 8);
    int size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    thread = std::thread([this] { Serve(); });
  }
  // Closing the listener makes the blocked accept fail, and that ends Serve. Joining before this
  // would wait forever, and WSACleanup has to come after the last socket call.
  ~LoopbackServer() {
    closesocket(listener);
    thread.join();
    WSACleanup();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  int Requests() const { return requests; }

 private:
  // Handles one client at a time. A client that closes before its header is complete is neither
  // answered nor counted.
  void Serve() {
    for (;;) {
      SOCKET client = accept(listener, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string request;
      char buffer[4096];
      size_t headerEnd;
      // A break leaves headerEnd at npos, which the test after the loop relies on.
      while ((headerEnd = request.find("\r\n\r\n")) == std::string::npos) {
        int n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, n);
      }
      if (headerEnd != std::string::npos) {
        size_t bodyLength = 0;
        size_t at = request.find("Content-Length: ");
        // The name with its colon and space takes 16 characters, and stoul stops at the line's
        // end.
        if (at != std::string::npos) bodyLength = std::stoul(request.substr(at + 16));
        // The 4 is the blank line's "\r\n\r\n". For the body "a=1&b=2" the loop reads until
        // headerEnd + 11 bytes are there.
        while (request.size() < headerEnd + 4 + bodyLength) {
          int n = recv(client, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          request.append(buffer, n);
        }
        ++requests;
        Answer(client, request, headerEnd);
      }
      closesocket(client);
    }
  }

  static void Answer(SOCKET client, const std::string& request, size_t headerEnd) {
    // The path lies between the request line's first two spaces: in "GET /data/a.txt HTTP/1.1" it
    // starts at 4.
    const size_t pathStart = request.find(' ') + 1;
    const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
    std::string status = "200 OK", body = "body of " + path, extra;
    bool length = true;
    if (path.rfind("/missing", 0) == 0) status = "404 Not Found";
    if (path.rfind("/nolength", 0) == 0) length = false;
    if (path == "/echo") {
      size_t type = request.find("Content-Type: ");
      // Takes the value behind the 14 characters of "Content-Type: " up to the line's end, so
      // /echo is meant for requests that send this header.
      body = request.substr(type + 14, request.find("\r\n", type) - type - 14) + "|" + request.substr(headerEnd + 4);
    }
    std::string answer = "HTTP/1.1 " + status + "\r\nConnection: close\r\n";
    if (length) answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    answer += "\r\n" + body;
    send(client, answer.data(), static_cast<int>(answer.size()), 0);
    // Ends the sending side; with no length announced, this is how the client learns that the body
    // is complete.
    shutdown(client, SD_SEND);
  }

  SOCKET listener;
  int port = 0;
  // Counted on the server's thread and read from the test's, hence atomic.
  std::atomic<int> requests{0};
  std::thread thread;
};

// Reads in binary so that "\r\n" stays visible. A file that can't be opened gives an empty string,
// so absence needs a check with exists.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class Download : public ::testing::Test {
 protected:
  // The expected error texts are Japanese, so the language is fixed, and TestPlayFlag is 1 because
  // a refusal outside test play reports nothing. Dl is deleted first, as files of an earlier run
  // would spoil the checks for absence.
  void SetUp() override {
    UiLanguage = 0;
    RunSettings.TestPlayFlag = 1;
    RunSettings.Proxy = "NO";
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    root = folder;
    RunSettings.ExecutableFolder = root.u8string() + "\\";
    std::filesystem::remove_all(root / "Dl");
    VariableStore = Game_VariableStore();
    DataErrorTexts.clear();
  }
  // Runs before the server member is destroyed, so no request outlives its server.
  void TearDown() override {
    AbortDownload();
    RunSettings.ExecutableFolder.clear();
  }

  // Polls until the request has ended (a minute at most: loader threads run
  // late on a loaded machine).
  static void Finish() {
    // The unsigned difference stays right when the tick count wraps. Running out of time is no
    // failure here; the caller's checks show it.
    for (const DWORD start = GetTickCount(); DownloadRequest.active && GetTickCount() - start < 60000;) {
      PollDownload();
      Sleep(10);
    }
    PollDownload();
  }

  // As the tests read them: 20 is the control, 21 the bytes received, 22 the announced length, 26
  // the outcome (1 or -1) and 27 the HTTP status.
  static int32_t System(int n) { return GetIntegerVariable(VariableStore, Game_SystemBase + n); }

  LoopbackServer server;
  std::filesystem::path root;
};

TEST_F(Download, FilesAndAnswersArriveWhereTheRequestSays) {
  // A save name ending in a slash takes the file name from the URL without its query, or index.htm
  // if the URL has none; another save name is used as it stands.
  const struct {
    std::string path, save;
    bool noFile;
    std::string file, body;
  } cases[] = {
      {"/data/a.txt", "Dl/", false, "Dl/a.txt", "body of /data/a.txt"},
      {"/data/b.txt?x=1&y=2", "Dl/sub/", false, "Dl/sub/b.txt", "body of /data/b.txt?x=1&y=2"},
      {"/data/", "Dl/", false, "Dl/index.htm", "body of /data/"},
      {"/data/c.txt", "Dl/named.dat", false, "Dl/named.dat", "body of /data/c.txt"},
      {"/nolength/d.txt", "Dl/", false, "Dl/d.txt", "body of /nolength/d.txt"},
      {"/data/e.txt", "Dl/", true, "", "body of /data/e.txt"},
  };
  for (const auto& c : cases) {
    int32_t waitFlag = 0;
    ASSERT_TRUE(StartDownload(server.Url(c.path).c_str(), c.save.c_str(), c.noFile, S(1), &waitFlag, false, "", false));
    EXPECT_EQ(waitFlag, 1);
    Finish();
    EXPECT_EQ(waitFlag, 0);
    EXPECT_EQ(System(26), 1) << c.path;
    EXPECT_EQ(System(27), 200);
    EXPECT_EQ(System(21), static_cast<int32_t>(c.body.size()));
    // Without a Content-Length the announced size is -1, while the received size above is still
    // exact.
    EXPECT_EQ(System(22), c.path.rfind("/nolength", 0) == 0 ? -1 : static_cast<int32_t>(c.body.size()));
    EXPECT_EQ(VariableStore.stringVariables[1], c.body);
    if (!c.noFile) {
      EXPECT_EQ(FileBytes(root / c.file), c.body) << c.file;
    }
    // The temporary file lies in the root, not in the target folder: for "Dl/sub/b.txt" it is
    // "b.txt_tmp".
    EXPECT_FALSE(std::filesystem::exists(root / (c.file.substr(c.file.rfind('/') + 1) + "_tmp")));
  }
  EXPECT_FALSE(std::filesystem::exists(root / "e.txt"));
  EXPECT_FALSE(std::filesystem::exists(root / "Dl/e.txt"));
  EXPECT_TRUE(DataErrorTexts.empty());
}

// Plain text goes out as a form. With the markers, the text between them becomes the content type,
// what follows is the body, and what stands before them is dropped.
TEST_F(Download, PostsSendTheirBodyAndContentType) {
  const struct {
    const char* text;
    const char* answer;
  } cases[] = {
      {"a=1&b=2", "application/x-www-form-urlencoded|a=1&b=2"},
      {"dropped<<CONTENT>>text/plain<<CONTENT_END>>hello there", "text/plain|hello there"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(StartDownload(server.Url("/echo").c_str(), "", true, S(2), nullptr, true, c.text, false));
    Finish();
    EXPECT_EQ(VariableStore.stringVariables[2], c.answer);
  }
}

// The server sends a body with its 404 too, but neither the file nor the string variable may
// receive it. The waiter is released and no error text is added.
TEST_F(Download, FailedRequestsLeaveNothingBehind) {
  int32_t waitFlag = 0;
  ASSERT_TRUE(StartDownload(server.Url("/missing.txt").c_str(), "Dl/", false, S(1), &waitFlag, false, "", false));
  Finish();
  EXPECT_EQ(waitFlag, 0);
  EXPECT_EQ(System(26), -1);
  EXPECT_EQ(System(27), 404);
  EXPECT_FALSE(std::filesystem::exists(root / "Dl/missing.txt"));
  EXPECT_FALSE(std::filesystem::exists(root / "missing.txt_tmp"));
  EXPECT_TRUE(DataErrorTexts.empty());
  EXPECT_EQ(VariableStore.stringVariables[1], "");
}

TEST_F(Download, RefusedRequestsAreReportedAndReleaseTheWaiter) {
  const std::string outside = "[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。\n"
                              "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)";
  // The third and fourth rows differ only in test play: both are refused, but outside it without a
  // text. The others cover a drive, "..", a % name, .exe and .DLL endings, backslashes in the URL
  // and a URL without a path.
  const struct {
    std::string url, save;
    int testPlay;
    std::string error;
  } cases[] = {
      {"http://example.com/x?site=quovrpg.net", "Dl/", 1, "公式サイトのURLには接続できません\nURL : http://example.com/x?site=quovrpg.net"},
      {server.Url("/a.txt"), "C:/Dl/", 1, outside},
      {server.Url("/a.txt"), "../Dl/", 1, outside},
      {server.Url("/a.txt"), "../Dl/", 0, ""},
      {server.Url("/a.txt"), "Dl/%TEMP%/", 1, outside},
      {server.Url("/tool.exe"), "Dl/", 1, outside},
      {server.Url("/x"), "Dl/run.DLL", 1, outside},
      {server.Url("/a\\..\\..\\b.txt"), "Dl/", 1, outside},
      {"http://localhost", "Dl/", 1, "URLにファイル名が指定されていません\nURL : http://localhost"},
  };
  for (const auto& c : cases) {
    RunSettings.TestPlayFlag = c.testPlay;
    DataErrorTexts.clear();
    int32_t waitFlag = 0;
    // A refusal returns true as well, so the result doesn't tell it from a started request;
    // DownloadRequest.active does.
    EXPECT_TRUE(StartDownload(c.url.c_str(), c.save.c_str(), false, 0, &waitFlag, false, "", false));
    EXPECT_FALSE(DownloadRequest.active);
    EXPECT_EQ(waitFlag, 0);
    EXPECT_EQ(DataErrorTexts, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error})
        << c.url << " " << c.save;
  }
  // The refusals must come before any connection is made, and before the target folder is created.
  EXPECT_EQ(server.Requests(), 0);
  EXPECT_FALSE(std::filesystem::exists(root / "Dl"));
}

// The first command waits, the other two don't. That leaves the second request open when the third
// command runs, which is then reported and dropped while the second still delivers its text.
TEST_F(Download, TheCommandWaitsAndAnInterpreterThatGoesAwayIsForgotten) {
  EventScript s;
  s.Add({Game_CommandInternet, 0, S(3), Game_InternetWait | Game_InternetNoFile}, {server.Url("/w.txt"), "", ""})
      .Add({Game_CommandInternet, 0, S(4), Game_InternetNoFile}, {server.Url("/x.txt"), "", ""})
      .Add({Game_CommandInternet, 0, S(4), Game_InternetNoFile}, {server.Url("/y.txt"), "", ""});
  CommonEvents.assign(1, Game_CommonEvent());
  CommonEvents[0].commands = s.Build();
  Game_Interpreter interpreter;
  StartInterpreter(interpreter, CommonEvents[0].commands, -1, 0);
  RunInterpreter(interpreter);
  EXPECT_EQ(interpreter.waitFlag, 1);
  // The line already points at the second command, so the next run goes on there once the flag is
  // cleared.
  EXPECT_EQ(interpreter.line, 1);
  Finish();
  EXPECT_EQ(VariableStore.stringVariables[3], "body of /w.txt");
  // The second request is still running when the third comes.
  RunInterpreter(interpreter);
  EXPECT_TRUE(interpreter.IsFinished());
  EXPECT_EQ(DataErrorTexts, std::vector<std::string>{"前のインターネット接続が未終了です、以下のURLに接続できませんでした\n" +
                                                     server.Url("/y.txt")});
  Finish();
  EXPECT_EQ(VariableStore.stringVariables[4], "body of /x.txt");
  {
    Game_Interpreter gone;
    StartInterpreter(gone, CommonEvents[0].commands, -1, 0);
    RunInterpreter(gone);
    // The request holds the address of a flag inside the interpreter. When that object goes, the
    // pointer must become null, or the end of the request would write into dead memory.
    EXPECT_EQ(DownloadRequest.waitFlag, &gone.waitFlag);
  }
  EXPECT_EQ(DownloadRequest.waitFlag, nullptr);
  // The request itself goes on without its waiter and has to end before the next one starts.
  Finish();
  // Writing -1 to the download control ends a running request at once.
  ASSERT_TRUE(StartDownload(server.Url("/nolength/z.txt").c_str(), "Dl/", false, 0, nullptr, false, "", false));
  SetIntegerVariable(VariableStore, Game_SystemBase + 20, -1);
  EXPECT_FALSE(DownloadRequest.active);
  EXPECT_EQ(System(26), -1);
  EXPECT_FALSE(std::filesystem::exists(root / "z.txt_tmp"));
}

// Output goes into folders that exist and creates none; a path outside the game folder is refused.
TEST_F(Download, TextOutputWritesIntoExistingFolders) {
  std::filesystem::create_directories(root / "Dl");
  EventScript s;
  s.Add({Game_CommandInternet, 2}, {"Dl/out.txt", "one\ntwo"})
      .Add({Game_CommandInternet, 2}, {"Dl/none/out.txt", "x"})
      .Add({Game_CommandInternet, 2}, {"../out.txt", "x"});
  CommonEvents.assign(1, Game_CommonEvent());
  CommonEvents[0].commands = s.Build();
  Game_Interpreter interpreter;
  StartInterpreter(interpreter, CommonEvents[0].commands, -1, 0);
  RunInterpreter(interpreter);
  // The line feed in the text is written as "\r\n".
  EXPECT_EQ(FileBytes(root / "Dl/out.txt"), "one\r\ntwo");
  EXPECT_FALSE(std::filesystem::exists(root / "Dl/none"));
  // One error comes from the absent folder and one from "../"; the count is asserted because the
  // next line indexes the list.
  ASSERT_EQ(DataErrorTexts.size(), 2u);
  EXPECT_EQ(DataErrorTexts[0], "【テキスト出力】 ファイルを出力できませんでした。\nフォルダが存在しないか、アクセス制限されている可能性があります");
}

TEST_F(Download, DownloadedDataReplacesTheGameFilesAtTheNextStart) {
  // The game folder lies inside Dl, so the next SetUp clears what this test leaves.
  RunSettings.GameFolder = RunSettings.ExecutableFolder + "Dl/Data/";
  std::filesystem::create_directories(root / "Dl/Data/_NetDownloadData/sub");
  std::filesystem::create_directories(root / "Dl/Data/sub");
  std::ofstream(root / "Dl/Data/sub/f.txt") << "old";
  std::ofstream(root / "Dl/Data/_NetDownloadData/sub/f.txt") << "new";
  std::ofstream(root / "Dl/Data/_NetDownloadData/g.txt") << "g";
  // The folder is not just removed: its files first move to the same relative places in the game
  // folder, replacing f.txt and adding g.txt.
  RemoveDownloadFolder();
  EXPECT_EQ(FileBytes(root / "Dl/Data/sub/f.txt"), "new");
  EXPECT_EQ(FileBytes(root / "Dl/Data/g.txt"), "g");
  EXPECT_FALSE(std::filesystem::exists(root / "Dl/Data/_NetDownloadData"));
  // TearDown clears only ExecutableFolder, so this setting is reset here.
  RunSettings.GameFolder.clear();
}

}  // namespace
