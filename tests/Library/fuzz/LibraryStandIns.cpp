// The core library services for the native fuzzing builds: the allocator on
// malloc (so AddressSanitizer sees every block, and requests above the
// heaps' limit fail as they do there), a silent log, locks and threads on
// the C++ library, memory streams, and the code-page services of the
// platform answering for no code page beyond the library's own.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "Text/Char.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Files/File.h"
#include "Windows/CharWin.h"
#include "Windows/SystemWin.h"

// A size of zero gives null, as does a size above the limit, so callers cannot tell the two apart
// by the result.
void* Memory_Alloc(size_t size, const char*, int) {
  return size && size <= Memory_MaxRequest ? std::malloc(size) : nullptr;
}
void* Memory_AllocZero(size_t size, const char*, int) {
  return size && size <= Memory_MaxRequest ? std::calloc(1, size) : nullptr;
}
// A refused size returns null without touching the old block, which still belongs to the caller.
// Size 0 does not free it.
void* Memory_Realloc(void* pointer, size_t size, const char*, int) {
  return size && size <= Memory_MaxRequest ? std::realloc(pointer, size) : nullptr;
}
void Memory_Free(void* pointer) { std::free(pointer); }
MemoryBuffer Memory_AllocBuffer(uint64_t size, const char* file, int line) {
  // The limit is checked in 64 bits before the cast, so a huge size cannot shrink into a small
  // valid one. An empty buffer still gets one byte and thus a pointer of its own.
  if (size > Memory_MaxRequest) return MemoryBuffer();
  return MemoryBuffer(static_cast<uint8_t*>(Memory_Alloc(size ? static_cast<size_t>(size) : 1, file, line)));
}

int Log_AddUTF16(const wchar_t*) { return 0; }
int Log_FormatUTF16(const wchar_t*, ...) { return 0; }

// ---- locks and threads ----

namespace {

// The mutex lives inside the lock's own bytes and exists only between CriticalSection_Initialize
// and CriticalSection_Delete.
std::recursive_mutex& MutexOf(CriticalSection* lock) { return *reinterpret_cast<std::recursive_mutex*>(lock->systemLock); }
static_assert(sizeof(std::recursive_mutex) <= sizeof(CriticalSection::systemLock), "the mutex fits the lock");

// A library thread: parked until resumed, then runs its function once.
struct NativeThread {
  std::mutex mutex;
  bool resumed = false;
  std::thread thread;
};

}  // namespace

int CriticalSection_Initialize(CriticalSection* lock) {
  // Clearing must come before the mutex is constructed, or it would wipe the new object.
  std::memset(static_cast<void*>(lock), 0, sizeof *lock);
  new (lock->systemLock) std::recursive_mutex;
  return 0;
}
int CriticalSection_Delete(CriticalSection* lock) {
  // Only the destructor runs, since the storage belongs to the caller.
  MutexOf(lock).~recursive_mutex();
  return 0;
}
int CriticalSection_EnterSystemLock(CriticalSection* lock, const char*, int) {
  MutexOf(lock).lock();
  return 0;
}
void CriticalSection_LeaveSystemLock(CriticalSection* lock) { MutexOf(lock).unlock(); }
void CriticalSection_WaitForTurn(CriticalSection*) {}
void CriticalSection_HandOver(CriticalSection*) {}
void CriticalSection_NoteOwnerFile(CriticalSection*, const char*) {}

uint32_t Thread_GetCurrentId() {
  // Setting the lowest bit keeps the id from ever being 0.
  return static_cast<uint32_t>(std::hash<std::thread::id>()(std::this_thread::get_id())) | 1;
}
void Thread_Sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

int Thread_Launch(ThreadRecord* record, ThreadFunction function, void* userData) {
  auto* native = new NativeThread;
  // The record is filled before the thread starts, because the thread reads it later. The record
  // must stay valid until the function has returned.
  record->function = function;
  record->userData = userData;
  record->threadHandle = native;
  native->thread = std::thread([record, native] {
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(native->mutex);
        if (native->resumed) break;
      }
      std::this_thread::yield();
    }
    // Runs after the mutex has been released, so Thread_Resume does not block while the function
    // is working.
    record->function(record, record->userData);
  });
  return 0;
}
int Thread_Resume(ThreadRecord* record) {
  auto* native = static_cast<NativeThread*>(record->threadHandle);
  if (!native) return -1;
  std::lock_guard<std::mutex> hold(native->mutex);
  native->resumed = true;
  return 1;
}
int Thread_Close(ThreadRecord* record) {
  auto* native = static_cast<NativeThread*>(record->threadHandle);
  if (!native) return -1;
  // Waits for the function to return, so the thread must have been resumed before. Clearing the
  // handle makes a second close return -1.
  native->thread.join();
  delete native;
  record->threadHandle = nullptr;
  return 0;
}

// ---- memory streams ----

namespace {

MemoryStream* AsStream(FileStreamId word) { return reinterpret_cast<MemoryStream*>(word); }
int64_t Tell(FileStreamId word) { return AsStream(word)->position; }
int Seek(FileStreamId word, int64_t offset, int origin) {
  MemoryStream* s = AsStream(word);
  const int64_t base = origin == 1 ? s->position : origin == 2 ? s->size : 0;
  // The clamp keeps the position within the data, which the subtraction in Read relies on.
  s->position = static_cast<uint32_t>(File_ClampPosition(base, offset, s->size));
  s->endFlag = 0;
  return 0;
}
size_t Read(void* buffer, size_t size, size_t count, FileStreamId word) {
  MemoryStream* s = AsStream(word);
  if (size == 0) return 0;
  // Only whole items are read. With 7 bytes left, two items of 4 yield one, move the position by 4
  // and set the end flag.
  const size_t whole = (s->size - s->position) / size;
  const size_t n = count < whole ? count : whole;
  if (n) std::memcpy(buffer, static_cast<const uint8_t*>(s->data) + s->position, n * size);
  s->position += static_cast<uint32_t>(n * size);
  if (n < count) s->endFlag = 1;
  return n;
}
// Judged by position and not by the flag, so the end is reported as soon as the last byte has been
// read.
int Eof(FileStreamId word) { return AsStream(word)->position >= AsStream(word)->size ? 1 : 0; }
int Idle(FileStreamId) { return 1; }
int Close(FileStreamId word) {
  // Frees the stream record but not the bytes, which File_CreateMemoryStream only points to and
  // which must outlive the stream.
  std::free(AsStream(word));
  return 0;
}
constexpr StreamFunctionSet kMemorySet = {Tell, Seek, Read, Eof, Idle, Close};

}  // namespace

const StreamFunctionSet* File_GetMemoryStreamFunctions() { return &kMemorySet; }
MemoryStream* File_CreateMemoryStream(const void* bytes, uint32_t size) {
  auto* s = static_cast<MemoryStream*>(std::calloc(1, sizeof(MemoryStream)));
  if (s) {
    s->data = bytes;
    s->size = size;
  }
  return s;
}

// ---- code pages ----

int CharWin_ConvertCodePageText(unsigned int, const char*, uint16_t*) { return 0; }
unsigned int CharWin_GetOemCodePage() { return CharCode_ShiftJis; }
