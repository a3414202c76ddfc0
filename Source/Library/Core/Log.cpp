/*
 * Writes time-stamped, indented lines to the log file as UTF-8. The formatting entries build a
 * line in a stack buffer and end it with a newline, narrow text is converted to wide, and all of
 * it arrives in AddCore, which opens the log on first use and appends under the lock in g_log.
 * Text given to the Log_Add functions gets no newline of its own, so the caller supplies it. The
 * FileWrite functions at the end are separate and pass straight through to the platform's file
 * calls.
 */
#include "Core/Log.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>

#include "Core/BaseFunc.h"
#include "Text/Char.h"
#include "Files/File.h"
#include "Core/Memory.h"
#include "Core/ScratchBuffer.h"
#include "Windows/FileWin.h"
#include "Windows/LogWin.h"
#include "Windows/SystemWin.h"

namespace {

struct LogState {
  int outputOff;
  int initialised;
  int indentLevel;
  int lineContinued;
  int startTime;
  wchar_t directory[3072 / sizeof(wchar_t)];
  wchar_t fileName[512 / sizeof(wchar_t)];
  CriticalSection lock;
};
LogState g_log;

// A work area on the stack when it fits, else from the allocator.
using WorkArea = ScratchBuffer<char, 1024 * sizeof(wchar_t)>;

// A nonzero errorCode is not written to the log; it only makes the result -1, even while output is
// off.
int AddCore(int errorCode, const wchar_t* text) {
  const int result = errorCode ? -1 : 0;
  if (g_log.outputOff) return result;
  // Has to come before the guard, because Log_Initialize is what creates the lock. After a failed
  // opening each further line tries again.
  if (!g_log.initialised && Log_Initialize() != 0) return -1;
  CriticalSectionGuard guard(&g_log.lock);

  const size_t length = std::wcslen(text);
  // Worst case: 16 units for the time stamp, one per tab, and two per character since every
  // newline may gain a carriage return; the 8 leaves room for the null. Four characters at indent
  // 1 reserve 1 + 24 + 16 = 41 units.
  const size_t units = g_log.indentLevel + 2 * (length + 8) + 16;
  WorkArea area(units * sizeof(wchar_t), __FILE__, __LINE__);
  auto* line = reinterpret_cast<wchar_t*>(area.data());
  if (line) {
    size_t at = 0;
    if (!g_log.lineContinued) {
      at = BaseFunc_WFormatN(line, 16, L"%d:", Time_GetNowMilliSeconds() - g_log.startTime);
      for (int i = 0; i < g_log.indentLevel; ++i) line[at++] = L'\t';
    }
    for (size_t i = 0; i < length; ++i) {
      if (text[i] == L'\n') {
        // One CR LF decides for the whole remainder: in "a\r\nb\nc" the second newline stays a
        // bare LF.
        if (i > 0 && text[i - 1] == L'\r') {
          // The text already uses CR LF: the rest goes unchanged.
          std::memcpy(line + at, text + i, (length - i) * sizeof(wchar_t));
          at += length - i;
          break;
        }
        line[at++] = L'\r';
      }
      line[at++] = text[i];
    }
    line[at] = 0;
    // Text without a final newline leaves the line open, so the next call adds neither stamp nor
    // tabs: "a" and then "b\n" give one line ending in "ab". Empty text on an open line keeps it
    // open.
    g_log.lineContinued = at == 0 || line[at - 1] != L'\n';

    wchar_t path[3072 / sizeof(wchar_t)];
    Log_BuildFilePath(path, sizeof path);
    WorkArea utf8(8 * at + 8, __FILE__, __LINE__);
    if (utf8.data()) {
      // The returned count is taken to include the terminating null, so one byte less is appended.
      int bytes = CharCode_ConvertString(line, -1, CharCode_Utf16LE, utf8.data(), utf8.size(), CharCode_Utf8);
      LogWin_Append(path, utf8.data(), bytes > 1 ? bytes - 1 : 0, line);
    }
  }
  return line ? result : -1;
}

// Converts narrow text of the given format to wide text, then writes it.
int AddConverted(int errorCode, const char* text, CharCodeFormat format) {
  // A narrow byte becomes at most one 2-byte unit, and the 32 bytes hold the terminator: ten ASCII
  // letters reserve 52 bytes and use 22.
  const size_t bytes = 2 * std::strlen(text) + 32;
  WorkArea wide(bytes, __FILE__, __LINE__);
  if (!wide.data()) return -1;
  CharCode_ConvertString(text, -1, format, wide.data(), bytes, CharCode_GetWideFormat());
  return AddCore(errorCode, reinterpret_cast<const wchar_t*>(wide.data()));
}

// Formats into `units` units of format f and ends the line.
void FormatLine(CharCodeFormat f, int wideCall, void* buffer, int units, const void* formatText, va_list arguments) {
  int written = CharCode_FormatStringV(f, wideCall, CharCode_GetNarrowFormat(), CharCode_GetWideFormat(), buffer,
                                       units - 1, formatText, arguments);
  // A failed format is logged as an empty line.
  if (written < 0) written = 0;
  int unit = CharCode_GetUnitSize(f);
  char* end = static_cast<char*>(buffer) + written * unit;
  // The newline goes where the formatted text ends and a null unit follows it. For "abc" in
  // wchar_t that is byte offsets 6 and 8.
  std::memset(end + CharCode_PutChar('\n', f, end, unit), 0, unit);
}

// Formats one line into a buffer of Units units and hands it to add.
template <typename Unit, int Units, typename Add>
int FormatAndAdd(CharCodeFormat f, int wideCall, const Unit* formatText, va_list arguments, Add add) {
  Unit line[Units];
  FormatLine(f, wideCall, line, Units, formatText, arguments);
  return add(line);
}

}  // namespace

int Log_AddUTF16(const wchar_t* text) { return AddCore(0, text); }
int Log_AddWide(const wchar_t* text) {
  AddCore(0, text);
  return 0;
}
int Log_AddText(const char* text) { return AddConverted(0, text, CharCode_GetNarrowFormat()); }
int Log_AddShiftJIS(const char* text) { return AddConverted(0, text, CharCode_ShiftJis); }
// Returns -1 in every case, so a caller can return the call directly; a code of 0 is turned into
// -1 for AddCore.
int Log_AddErrorUTF16(int errorCode, const wchar_t* text) {
  AddCore(errorCode ? errorCode : -1, text);
  return -1;
}
int Log_AddAndFail(const char* text) {
  Log_AddText(text);
  return -1;
}

int Log_FormatUTF16(const wchar_t* formatText, ...) {
  va_list arguments;
  va_start(arguments, formatText);
  int result = FormatAndAdd<wchar_t, 1024>(CharCode_Utf16LE, 1, formatText, arguments, Log_AddUTF16);
  va_end(arguments);
  return result;
}

// Log_AddWide drops the result of AddCore, so this returns 0 even when the line could not be
// written.
int Log_FormatWide(const wchar_t* formatText, ...) {
  va_list arguments;
  va_start(arguments, formatText);
  int result = FormatAndAdd<wchar_t, 2048>(CharCode_GetWideFormat(), 1, formatText, arguments, Log_AddWide);
  va_end(arguments);
  return result;
}

int Log_FormatShiftJIS(const char* formatText, ...) {
  va_list arguments;
  va_start(arguments, formatText);
  int result = FormatAndAdd<char, 2048>(CharCode_ShiftJis, 0, formatText, arguments, Log_AddShiftJIS);
  va_end(arguments);
  return result;
}

int Log_FormatErrorUTF16(int errorCode, const wchar_t* formatText, ...) {
  va_list arguments;
  va_start(arguments, formatText);
  int result = FormatAndAdd<wchar_t, 1024>(CharCode_Utf16LE, 1, formatText, arguments,
                                           [errorCode](const wchar_t* line) { return Log_AddErrorUTF16(errorCode, line); });
  va_end(arguments);
  return result;
}

int Log_Indent() {
  g_log.indentLevel++;
  return 0;
}

int Log_Unindent() {
  if (g_log.indentLevel > 0) g_log.indentLevel--;
  return 0;
}

// While output is off Log_Initialize returns 0 without creating a file; the first line after
// switching it on opens the log.
int Log_SetOutputFlag(int flag) {
  g_log.outputOff = flag == 0;
  return 0;
}

int Log_Initialize() {
  if (g_log.initialised || g_log.outputOff) return 0;
  BaseFunc_WStrCopy(g_log.fileName, L"Log.txt");
  wchar_t path[3072 / sizeof(wchar_t)];
  Log_BuildFilePath(path, sizeof path);
  // The lock is made before the file and deleted again if the file cannot be created, so it exists
  // exactly while initialised is 1 and a retry starts clean.
  CriticalSection_Initialize(&g_log.lock);
  if (LogWin_Create(path) != 0) {
    CriticalSection_Delete(&g_log.lock);
    return -1;
  }
  g_log.indentLevel = 0;
  g_log.lineContinued = 0;
  g_log.startTime = Time_GetNowMilliSeconds();
  g_log.initialised = 1;
  return 0;
}

// The directory is kept, so a log opened later in the same process goes to the same path.
int Log_Terminate() {
  if (g_log.initialised) CriticalSection_Delete(&g_log.lock);
  g_log.initialised = 0;
  return 0;
}

void Log_BuildFilePath(wchar_t* buffer, int bufferBytes) {
  // The directory is fixed at the first path: later directory changes do not move the log.
  if (!g_log.directory[0]) FileStream_GetCurrentDir(g_log.directory, sizeof g_log.directory);
  BaseFunc_WStrCopyS(buffer, bufferBytes, g_log.directory);
  size_t length = std::wcslen(buffer);
  // A separator is added only where none is present, so a drive root does not get two; the length
  // test keeps an empty directory from reading before the buffer.
  if (length && buffer[length - 1] != L'\\' && buffer[length - 1] != L'/') BaseFunc_WStrCatS(buffer, bufferBytes, L"\\");
  BaseFunc_WStrCatS(buffer, bufferBytes, g_log.fileName);
}

void* FileWrite_Open(const wchar_t* path) { return FileWin_WriteOpen(path); }
int FileWrite_Write(void* file, const void* data, size_t bytes, size_t* writtenOut) {
  return FileWin_WriteBytes(file, data, bytes, writtenOut);
}
int FileWrite_Seek(void* file, int64_t offset, int origin) { return FileWin_WriteSeek(file, offset, origin); }
int FileWrite_Close(void* file) { return FileWin_WriteClose(file); }
int FileWrite_Delete(const wchar_t* path) { return FileWin_DeleteFile(path); }
