#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "events/Interpreter.h"

// The one HTTP request the game runs at a time, for the internet-access
// event command: started by StartDownload, carried out by a worker thread,
// finished by PollDownload on the main thread.
struct Game_DownloadRequest {
  bool active = false;
  bool postRequest = false;
  bool noFile = false;
  bool convertAnswer = false;
  bool toLocalhost = false;
  std::string url;
  std::string fileName;
  std::string savePath;
  std::string postText;
  // The file the answer goes to, and the temporary file before it.
  std::string targetPath;
  std::string tempPath;
  int32_t resultVariable = 0;
  // The waiting interpreter's flag: 1 while the request runs; may be null.
  int32_t* waitFlag = nullptr;
  // Play seconds of the latest requests, newest first.
  int32_t requestTimes[7] = {};
  int32_t startTime = 0;
  // Written by the worker, read whole by the main thread.
  std::atomic<int32_t> status{-1};
  std::atomic<int32_t> receivedBytes{0};
  std::atomic<int32_t> totalBytes{0};
  std::atomic<int32_t> bytesPerSecond{0};
  std::atomic<int32_t> elapsedSeconds{0};
  std::atomic<int32_t> secondsLeft{0};
  std::atomic<int32_t> httpStatus{-1};
  // Set by the worker as its last act; the rest of the record is the main
  // thread's again.
  std::atomic<bool> workerDone{true};
  std::atomic<bool> cancelled{false};
  std::string failTitle;
  std::string failText;
  std::string answerText;
  std::thread worker;

  ~Game_DownloadRequest();
};
extern Game_DownloadRequest DownloadRequest;

// False only while a request runs (nothing changes). Every other outcome is
// true: started, or refused after clearing the wait flag and reporting why.
// The save path names the file, or with a final separator the folder for the
// URL's file name; it and the file must stay inside the game folder.
bool StartDownload(const char* url, const char* savePath, bool noFile, int resultVariable, int32_t* waitFlag, bool post,
                   const char* postText, bool convertAnswer);
// Once a frame: publishes the progress as system values 21-27 and finishes a
// request whose worker has ended.
void PollDownload();
// Ends a running request at once, leaving no temporary file.
void AbortDownload();
// Ends the request as failed: shows the texts when there are any, removes
// the temporary file, publishes status -1 and releases the waiter.
void FailDownload(const std::string& title, const std::string& text);
// An interpreter that goes away stops being the waiter.
void ForgetDownloadWaiter(const int32_t* waitFlag);
// Moves what earlier runs downloaded into "_NetDownloadData" into the game folder.
void RemoveDownloadFolder();

// The internet access and text output command (260).
Game_CommandResult RunInternetCommand(Game_Interpreter& interpreter, const Game_EventCommand& command);
