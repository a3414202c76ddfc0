/*
 * Runs one download at a time beside the game and also serves the event command that starts it or
 * writes a text file. StartDownload checks the URL and save path, fills the shared DownloadRequest
 * and starts a worker thread, which fetches the answer and records progress and status there.
 * PollDownload copies the progress into system variables and, once the worker is done, joins it
 * and ends the request. AbortDownload stops a running worker, and FailDownload ends a request that
 * was refused or went wrong.
 */
#include "events/Download.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "base/GameFiles.h"
#include "base/GameSettings.h"
#include "base/GameText.h"
#include "base/WholeFile.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/DebugText.h"
#include "data/MapState.h"
#include "events/CommandArgs.h"
#include "events/CommandLayout.h"
#include "events/EventFiles.h"
#include "events/Variables.h"

Game_DownloadRequest DownloadRequest;

namespace {

// The maker's official site, which only the maker's own games may reach.
constexpr const char* kOfficialHosts[] = {"quov-rpg.jp", "quovrpg.net", "quov-editor.com"};
constexpr int kMakerGamesFirst = 22760, kMakerGamesLast = 22839;
constexpr size_t kMaxNameBytes = 2559;
// Both the largest size accepted and the mark for "not announced", which PollDownload publishes as
// -1.
constexpr int32_t kUnknownLength = 100000000;
constexpr int kTempRetries = 20;
constexpr DWORD kChunkBytes = 4096;
// Names a download may not take: the game would run them.
constexpr const char* kRunnableSuffixes[] = {".exe", ".dll", ".com", ".bat", ".cmd", ".scr", ".cpl", ".msi"};

// The worker's connection, which the abort closes to end its blocking calls.
std::mutex SessionLock;
// Read and changed only under SessionLock. Whoever closes it sets it to null, so that the other
// side does not close it again.
HINTERNET Session = nullptr;

bool IsMakerGame() { return BasicData.gameIdentity >= kMakerGamesFirst && BasicData.gameIdentity <= kMakerGamesLast; }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsRunnableName(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  // Windows drops trailing dots and spaces from file names, so "Setup.EXE. " has to be judged as
  // "setup.exe".
  size_t kept = lower.find_last_not_of(". ");
  lower.resize(kept == std::string::npos ? 0 : kept + 1);
  for (const char* suffix : kRunnableSuffixes) {
    std::string s = suffix;
    if (lower.size() >= s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0) return true;
  }
  return false;
}

std::string FoldSlashes(std::string path) {
  // Removes one slash at a time until no pair is left: "a///b" goes through "a//b" to "a/b".
  for (size_t at; (at = path.find("//")) != std::string::npos;) path.erase(at, 1);
  return path;
}

void Wait(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Recent requests (within 30 seconds of play) slow the next one down.
int ThrottleWait(const int32_t times[7], int32_t now, const int (&waits)[7]) {
  // Slot 0 is the request being made and is not counted. With the table in StartDownload, two
  // earlier requests in the last 30 seconds cost 400 milliseconds and six cost 3400.
  int total = 0;
  for (int i = 1; i < 7; ++i)
    if (times[i] >= now - 30) total += waits[i];
  return total;
}

void ReleaseWaiter(Game_DownloadRequest& r) {
  // The pointer is dropped along with the wait, so the flag is not written again after its owner
  // has been let go.
  if (r.waitFlag) *r.waitFlag = 0;
  r.waitFlag = nullptr;
}

void ResetCurrentFolder() {
  if (!RunSettings.ExecutableFolder.empty()) SetCurrentDirectoryW(Utf8ToWide(RunSettings.ExecutableFolder.c_str()));
}

void DeleteTempFile(const Game_DownloadRequest& r) {
  if (!r.noFile && !r.tempPath.empty()) DeleteFileW(Utf8ToWide(r.tempPath.c_str()));
}

void Publish(int32_t number, int32_t value) {
  // A negative number turns into a huge one in the cast and is refused by the same test.
  if (static_cast<size_t>(number) < VariableStore.systemVariables.size()) VariableStore.systemVariables[number] = value;
}

// The worker's side of a request. Failing leaves status -1 and the texts for
// the poll; handles and the temporary file are its own to release.
class DownloadWorker {
 public:
  explicit DownloadWorker(Game_DownloadRequest& request) : r(request) {}
  ~DownloadWorker() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    std::lock_guard<std::mutex> lock(SessionLock);
    // Null when AbortDownload has already closed the session; the handles under it are then left
    // alone. Otherwise the children close before their parent.
    if (Session) {
      if (request) InternetCloseHandle(request);
      if (connection) InternetCloseHandle(connection);
      InternetCloseHandle(Session);
      Session = nullptr;
    }
  }

  void Run() {
    r.status = Fetch() ? 1 : -1;
    if (r.status == -1) {
      // The file was opened without sharing, so it must be closed before it can be deleted.
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file), file = INVALID_HANDLE_VALUE;
      DeleteTempFile(r);
    }
  }

 private:
  bool Fetch() {
    // The temporary file comes first, so a folder that cannot be written to fails before anything
    // is sent.
    if (!r.noFile && !CreateTempFile()) return false;
    char host[4096] = {}, path[4096] = {}, extra[4096] = {};
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = sizeof extra;
    // Host, path and query are copied into the buffers above; a part that does not fit makes the
    // call fail.
    if (!InternetCrackUrlA(r.url.c_str(), 0, 0, &parts)) return false;
    // Certificates are checked in full: a download must come from the host it names.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
    if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    else if (parts.nScheme != INTERNET_SCHEME_HTTP) return false;

    std::string headers = "Accept: */*\r\n\r\n", body;
    if (r.postRequest) {
      std::string type = "application/x-www-form-urlencoded";
      body = r.postText;
      // The post text may name its own content type: "<<CONTENT>>text/plain<<CONTENT_END>>hi"
      // sends "hi" as text/plain. The 11 and 15 are the lengths of the two marks. Without both
      // marks the whole text goes out as form data.
      size_t open = r.postText.find("<<CONTENT>>");
      size_t close = open == std::string::npos ? open : r.postText.find("<<CONTENT_END>>", open);
      if (close != std::string::npos) {
        type = r.postText.substr(open + 11, close - open - 11);
        body = r.postText.substr(close + 15);
      }
      headers = "Content-Type: " + type;
    }
    r.httpStatus = -1;
    {
      // Opening the handles under the lock leaves an abort two cases: it comes first and cancelled
      // is seen here, or it comes later and finds a session to close. The blocking send and reads
      // stay outside the lock, or the abort could not get in to end them.
      std::lock_guard<std::mutex> lock(SessionLock);
      if (r.cancelled) return false;
      DWORD access = INTERNET_OPEN_TYPE_PRECONFIG;
      std::string proxy;
      // "NO" connects directly, an empty setting uses the system's configuration, and anything
      // else is a proxy host joined with its port.
      if (RunSettings.Proxy == "NO") {
        access = INTERNET_OPEN_TYPE_DIRECT;
      } else if (!RunSettings.Proxy.empty()) {
        access = INTERNET_OPEN_TYPE_PROXY;
        proxy = RunSettings.Proxy + ":" + RunSettings.ProxyPort;
      }
      Session = InternetOpenA("QUOV RPG EDITOR", access, proxy.empty() ? nullptr : proxy.c_str(), nullptr, 0);
      if (!Session) return false;
      connection = InternetConnectA(Session, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
      if (!connection) return false;
      std::string target = std::string(path) + extra;
      request = HttpOpenRequestA(connection, r.postRequest ? "POST" : "GET", target.c_str(), nullptr, nullptr, nullptr,
                                 flags, 0);
      if (!request) return false;
    }
    if (!HttpSendRequestA(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                          body.empty() ? nullptr : const_cast<char*>(body.data()), static_cast<DWORD>(body.size())))
      return false;
    DWORD code = 0, size = sizeof code;
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr)) return false;
    // Stored before the test, so that a refusal such as 404 still reaches system variable 27.
    r.httpStatus = static_cast<int32_t>(code);
    if (code != 200) return false;
    char length[1024] = {};
    // One byte less than the buffer, which keeps a terminating zero for strtoll.
    size = sizeof length - 1;
    const bool known = HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, length, &size, nullptr);
    const long long announced = known ? std::strtoll(length, nullptr, 10) : kUnknownLength;
    // A missing, negative or oversized length is stored as kUnknownLength, so the value fits an
    // int32_t and bounds the answer's size in Receive.
    r.totalBytes = static_cast<int32_t>(announced < 0 || announced > kUnknownLength ? kUnknownLength : announced);
    r.receivedBytes = 0;
    r.status = 0;
    Wait(500);
    return Receive(known) && Finish();
  }

  bool CreateTempFile() {
    const std::string base = r.tempPath;
    // Tries the plain name and then 20 numbered ones: "a.png_tmp", "a.png_tmp1" up to
    // "a.png_tmp20". tempPath keeps the name in use for DeleteTempFile.
    for (int attempt = 0; attempt <= kTempRetries; ++attempt) {
      r.tempPath = attempt == 0 ? base : base + std::to_string(attempt);
      file = CreateFileW(Utf8ToWide(r.tempPath.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) return true;
    }
    // The worker only stores the texts; PollDownload hands them to FailDownload, which shows them
    // on the polling thread.
    r.failTitle = FormatMessageText(L"ネット接続エラー：一時ファイルが作成できませんでした");
    r.failText = JoinErrorTexts(r.tempPath, FormatMessageText(L"アクセス制限などの設定をご確認ください"), "");
    return false;
  }

  // The answer may not exceed what the server announced (and 10 bytes), nor
  // the bound for an answer of unknown length.
  bool Receive(bool known) {
    // An announced 1000 bytes lets up to 1010 through; one byte more ends the download as failed.
    const size_t limit = static_cast<size_t>(r.totalBytes.load()) + (known ? 10 : 0);
    char chunk[kChunkBytes];
    for (;;) {
      DWORD read = 0;
      if (r.cancelled || !InternetReadFile(request, chunk, kChunkBytes, &read)) return false;
      // A successful read of 0 bytes is how WinINet reports the end of the answer.
      if (read == 0) return true;
      if (answer.size() + read > limit) return false;
      answer.append(chunk, read);
      r.receivedBytes = static_cast<int32_t>(answer.size());
      // Unsigned subtraction stays right when the tick counter wraps around between start and now.
      const int32_t elapsed = static_cast<int32_t>((GetTickCount() - static_cast<DWORD>(r.startTime)) / 1000);
      r.elapsedSeconds = elapsed;
      // The lower bound of 1 avoids a division by zero in the first second. 5000 of 20000 bytes
      // after 2 seconds give 2500 a second and 6 seconds left.
      r.bytesPerSecond = r.receivedBytes / std::max(1, elapsed);
      if (known) r.secondsLeft = (r.totalBytes - r.receivedBytes) / std::max(1, r.bytesPerSecond.load());
    }
  }

  bool Finish() {
    if (!r.toLocalhost) {
      // Adds 100 to 500 milliseconds for each recent request in the counted slots, so this wait
      // runs from 900 to 2300.
      static const int waits[7] = {0, 100, 100, 0, 300, 400, 500};
      Wait(900 + ThrottleWait(r.requestTimes, MapState.playSeconds, waits));
    }
    // The text ends at the first zero byte of the answer. It is only kept here; PollDownload puts
    // it into the string variable.
    if (r.resultVariable > 0)
      r.answerText = r.convertAnswer
                         ? DataTextToUtf8(answer.c_str(), DataTextLocale())
                         : std::string(answer.c_str());
    if (r.noFile) return true;
    DWORD written = 0;
    // Writing and flushing the temporary file must succeed before the target is touched. The
    // target is then written from memory, not from this file.
    const bool wrote = WriteFile(file, answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr) &&
                       written == answer.size() && FlushFileBuffers(file);
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (!wrote) return false;
    // A result variable of -2 in the maker's own games fetches the file and throws it away, which
    // still counts as success.
    if (r.resultVariable == -2 && IsMakerGame()) {
      DeleteTempFile(r);
      return true;
    }
    // The target is replaced whole: a copy cut short would leave half of it.
    const bool copied = WriteWholeFile(Utf8ToWide(r.targetPath.c_str()), answer.data(), answer.size());
    DeleteTempFile(r);
    if (!copied) {
      r.failTitle = "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。";
      r.failText = r.targetPath;
    }
    return copied;
  }

  Game_DownloadRequest& r;
  HANDLE file = INVALID_HANDLE_VALUE;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  std::string answer;
};

void RunDownloadWorker(Game_DownloadRequest& request) {
  // The temporary worker object is destroyed at the end of this statement, so its handles are
  // closed before workerDone tells the poll to go on.
  DownloadWorker(request).Run();
  request.workerDone = true;
}

void RefuseSavePath() {
  // Outside test play the refusal is silent, because FailDownload shows nothing when both texts
  // are empty.
  if (RunSettings.TestPlayFlag)
    FailDownload(FormatMessageText(L"[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                 FormatMessageText(L"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"));
  else
    FailDownload("", "");
}

}  // namespace

Game_DownloadRequest::~Game_DownloadRequest() {
  // Destroying a std::thread that is still joinable would terminate the program; detaching avoids
  // that without waiting for the network.
  if (worker.joinable()) worker.detach();
}

bool StartDownload(const char* url, const char* savePath, bool noFile, int resultVariable, int32_t* waitFlag, bool post,
                   const char* postText, bool convertAnswer) {
  Game_DownloadRequest& r = DownloadRequest;
  // False means only that another request is still running. A request refused further down has
  // already been ended by FailDownload and returns true.
  if (r.active) return false;
  // Assigning a new thread over a joinable one would terminate the program.
  if (r.worker.joinable()) r.worker.join();
  r.active = true;
  r.waitFlag = waitFlag;
  if (waitFlag) *waitFlag = 1;
  r.noFile = noFile;
  r.url = url ? url : "";
  r.postRequest = post;
  r.postText = postText ? postText : "";
  r.convertAnswer = convertAnswer;
  // Cleared before the checks, since FailDownload deletes the file named here and a refused
  // request has not made one yet.
  r.tempPath.clear();
  const std::string urlText = "URL : " + r.url;
  if (!IsMakerGame())
    for (const char* host : kOfficialHosts)
      if (r.url.find(host) != std::string::npos) {
        FailDownload(FormatMessageText(L"公式サイトのURLには接続できません"), urlText);
        return true;
      }
  r.toLocalhost = StartsWith(r.url, "http://localhost:") || StartsWith(r.url, "https://localhost:") ||
                  StartsWith(r.url, "http://localhost/") || StartsWith(r.url, "https://localhost/");
  const std::string address = r.url.substr(0, r.url.find('?'));
  std::string save = savePath ? savePath : "";
  if (save.find(':') != std::string::npos || save.find("..") != std::string::npos) {
    RefuseSavePath();
    return true;
  }
  // The file name is the last part of the URL's path; a URL without a path names no file.
  const size_t scheme = address.find("://");
  const size_t pathStart = address.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  const size_t slash = address.rfind('/');
  if (pathStart == std::string::npos || slash < pathStart) {
    FailDownload(FormatMessageText(L"URLにファイル名が指定されていません"), urlText);
    return true;
  }
  r.fileName = slash + 1 == address.size() ? "index.htm" : address.substr(slash + 1);
  // An empty save path or one ending in a slash is a folder and takes the URL's file name: "img/"
  // gives "img/b.png". Anything else is the full name of the target.
  const bool intoFolder = save.empty() || save.back() == '/' || save.back() == '\\';
  const std::string relative = intoFolder ? save + r.fileName : save;
  // The name from the URL is checked as well as the save path, because the temporary file is named
  // after it even when the target is not.
  if (r.fileName.size() > kMaxNameBytes || save.size() > kMaxNameBytes || !IsPathInsideGameFolder(relative) ||
      !IsPathInsideGameFolder(r.fileName) || r.fileName.find_first_of("\\/") != std::string::npos ||
      IsRunnableName(relative)) {
    RefuseSavePath();
    return true;
  }
  r.savePath = save;
  const std::string base = EventFilePath("");
  if (!r.noFile && !base.empty()) CreateFolderPath(relative, base);
  r.targetPath = FoldSlashes(base + relative);
  r.resultVariable = resultVariable;
  r.startTime = static_cast<int32_t>(GetTickCount());
  r.receivedBytes = r.totalBytes = r.bytesPerSecond = r.elapsedSeconds = r.secondsLeft = 0;
  if (!r.toLocalhost) {
    // Shifts from the oldest slot down, so each time is copied before it is overwritten, and slot
    // 0 is free for this request.
    for (int i = 6; i > 0; --i) r.requestTimes[i] = r.requestTimes[i - 1];
    r.requestTimes[0] = MapState.playSeconds;
    static const int waits[7] = {0, 200, 200, 0, 1000, 1000, 1000};
    // Sleeps on the calling thread, before the worker exists.
    Wait(ThrottleWait(r.requestTimes, MapState.playSeconds, waits));
  }
  r.tempPath = base + r.fileName + "_tmp";
  // All of this is reset before the thread starts, because the worker writes to the same fields. A
  // workerDone left over from the last request would make the poll finish this one at once.
  r.status = 0;
  r.failTitle.clear();
  r.failText.clear();
  r.answerText.clear();
  r.cancelled = false;
  r.workerDone = false;
  r.worker = std::thread(RunDownloadWorker, std::ref(r));
  return true;
}

void PollDownload() {
  Game_DownloadRequest& r = DownloadRequest;
  // Published even when no request is active, so the variables keep showing how the last one
  // ended.
  Publish(21, r.receivedBytes);
  Publish(22, r.totalBytes == kUnknownLength ? -1 : r.totalBytes.load());
  Publish(23, r.bytesPerSecond);
  Publish(24, r.elapsedSeconds);
  Publish(25, r.secondsLeft);
  Publish(26, r.status);
  Publish(27, r.httpStatus);
  if (!r.active) return;
  if (!r.workerDone) return ResetCurrentFolder();
  // The worker's texts are read only after the join, when nothing can be writing them any more.
  if (r.worker.joinable()) r.worker.join();
  if (r.status == -1) return FailDownload(r.failTitle, r.failText);
  // Set here and not in the worker, so script variables change only on the polling thread, and
  // before the waiting event is released.
  if (r.resultVariable > 0) SetStringVariable(r.resultVariable, r.answerText);
  r.active = false;
  ReleaseWaiter(r);
  ResetCurrentFolder();
}

void AbortDownload() {
  Game_DownloadRequest& r = DownloadRequest;
  if (r.active && r.worker.joinable()) {
    {
      // The lock must be released before the join: the worker takes it in its destructor, and
      // holding it here would deadlock. Closing the session makes a blocked send or read return.
      std::lock_guard<std::mutex> lock(SessionLock);
      r.cancelled = true;
      if (Session) InternetCloseHandle(Session);
      Session = nullptr;
    }
    r.worker.join();
    // After the join the worker has closed the file, so it can be deleted.
    DeleteTempFile(r);
    r.totalBytes = r.receivedBytes = r.status = -1;
    r.active = false;
    ReleaseWaiter(r);
    // Published at once, without waiting for the next poll.
    Publish(26, -1);
  }
  ResetCurrentFolder();
}

void FailDownload(const std::string& title, const std::string& text) {
  Game_DownloadRequest& r = DownloadRequest;
  // Leaving both texts empty ends the request without a message.
  if (!title.empty() || !text.empty()) ShowDataError(title, text);
  ResetCurrentFolder();
  DeleteTempFile(r);
  r.totalBytes = r.receivedBytes = r.status = -1;
  r.active = false;
  ReleaseWaiter(r);
}

void ForgetDownloadWaiter(const int32_t* waitFlag) {
  // The download itself goes on; it just no longer writes the flag, whose owner may then be
  // destroyed. Another waiter's flag is left alone.
  if (waitFlag && DownloadRequest.waitFlag == waitFlag) DownloadRequest.waitFlag = nullptr;
}

void RemoveDownloadFolder() {
  const std::string folder = RunSettings.GameFolder + "_NetDownloadData";
  const std::wstring wide = Utf8ToWide(folder.c_str());
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  std::string gameFolder = RunSettings.GameFolder;
  while (!gameFolder.empty() && (gameFolder.back() == '/' || gameFolder.back() == '\\')) gameFolder.pop_back();
  const char* locale = ".0";
  MoveFolderContents(std::string(Utf8ToDataText(folder.c_str(), locale)).c_str(), Utf8ToDataText(gameFolder.c_str(), locale));
  // Windows removes only empty folders, so anything that could not be moved stays where it is.
  RemoveDirectoryW(wide.c_str());
}

Game_CommandResult RunInternetCommand(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  auto text = [&](size_t index) {
    return ConvertCommandText(interpreter, CommandText(command, index), Game_TextCodes::VariablesOnly);
  };
  const int32_t kind = CommandInt(command, 1);
  // Kind 2 writes a text file and uses no network; kind 1 posts, and other kinds send a plain GET.
  if (kind == 2) {
    const std::string name = RestoreCommandText(text(0));
    if (!AllowEventPath(name, Game_FileRefusalTitle)) return Game_CommandResult::Continue;
    // The output goes into an existing folder only.
    const std::string path = EventFilePath(name);
    const size_t slash = path.rfind('/');
    // A path without a slash has no folder to look up and passes as if its folder existed.
    const DWORD folder = slash == std::string::npos ? FILE_ATTRIBUTE_DIRECTORY
                                                    : GetFileAttributesW(Utf8ToWide(path.substr(0, slash).c_str()));
    if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY) || IsRunnableName(name)) {
      ShowDataError(FormatMessageText(L"【テキスト出力】 ファイルを出力できませんでした。"),
                    FormatMessageText(L"フォルダが存在しないか、アクセス制限されている可能性があります"));
      return Game_CommandResult::Continue;
    }
    WriteTextFile(RestoreCommandText(text(1)).c_str(), WideToDataText(Utf8ToWide(path.c_str()), ".0"));
    return Game_CommandResult::Continue;
  }
  const int32_t flags = CommandInt(command, 3);
  const std::string url = text(0), save = text(1), post = text(2);
  // StartDownload copies the texts but keeps the address of waitFlag until the request ends, so an
  // interpreter that goes away earlier has to be withdrawn with ForgetDownloadWaiter.
  if (!StartDownload(url.c_str(), save.c_str(), flags & Game_InternetNoFile, CommandInt(command, 2),
                     (flags & Game_InternetWait) ? &interpreter.waitFlag : nullptr, kind == 1, post.c_str(),
                     flags & Game_InternetConvert))
    ShowDataError(FormatMessageText(L"前のインターネット接続が未終了です、以下のURLに接続できませんでした"), url);
  return Game_CommandResult::Continue;
}
