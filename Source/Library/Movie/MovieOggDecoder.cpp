/*
 * Decodes the Theora video of an Ogg stream on a thread of its own and hands the wanted picture
 * out as Y and UV graphs or as an RGB image. Opening reads the headers, indexes the whole stream
 * into a map from display slot to packet, and only then starts the thread. Callers move
 * wantedPacket by a seek or an advance; the thread decodes towards it and keeps pictures in a
 * small stock, from which the fetch takes the matching one. The lock guards what both sides share.
 * A seek must first see the thread held, and closing must see it ended before memory is freed.
 */
#include "Movie/MovieOggDecoder.h"

#include <theora/theora.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Core/Size.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsMovie.h"
#include "Windows/SystemWin.h"

namespace {

// Set by the decode thread under the lock, apart from the first kIdle. Other threads wait for
// kHeld before filing a seek and for kEnded before freeing, and keep off the stock during
// kSeeking.
enum ThreadStateKind : int32_t { kIdle = 0, kDecoding = 1, kSeeking = 2, kEnded = 3, kHeld = 4 };

constexpr int kReadBytes = 4096;
// Rows the index arrays start with and gain at each growth.
constexpr int kGrowRows = 1000;
// A hostile stream's granule positions may jump a display slot count far
// past any real movie; the map is refused beyond this many slots.
constexpr int64_t kMaxTimeFrames = int64_t{1} << 24;

// Packets are numbered from 0 without the headers. A row with firstPacket 10 and packetsOnPage 5
// covers packets 10 to 14.
struct PageEntry {
  int32_t fileOffset;
  int32_t firstPacket;
  int32_t packetsOnPage;
};

// One decoded picture. With valid 0 the planes stay allocated for the next picture of the same
// size. uvPlane holds U and V bytes in turn, so uvStride counts bytes while uvWidth counts pairs.
struct StockEntry {
  int32_t valid;
  int32_t packet;
  uint8_t* yPlane;
  uint8_t* uvPlane;
  int32_t yWidth, yHeight, yStride;
  int32_t uvWidth, uvHeight, uvStride;
};

}  // namespace

struct TheoraDecoder {
  CriticalSection lock;
  bool lockMade;
  // Shared with the decode thread, under `lock`.
  int32_t threadState, holdRequest, endRequest, seekRequest, ready, seekTargetPacket, endOfData;
  ThreadRecord thread;
  StreamFunctionSet functions;
  FileStreamId stream;
  ogg_sync_state sync;
  ogg_page page;
  ogg_stream_state oggStream;
  ogg_packet packet;
  theora_info info;
  theora_comment comment;
  theora_state state;
  // Theora_Close clears the state only when theora_decode_init has succeeded.
  bool stateMade;
  double frameDuration;
  PageEntry* pages;
  int32_t pageCount, pageCapacity;
  // Display slot to packet number. Several slots may name the same packet when the stream skips
  // slots.
  int32_t* timeMap;
  int32_t timeMapCapacity;
  uint8_t* keyFlags;
  int64_t keyCapacity;
  int64_t packetCount;
  int32_t timeFrameCount;
  // wantedPacket is the timeMap row of currentTimeFrame; the two change together under the lock.
  int32_t currentTimeFrame, wantedPacket;
  int64_t decodedPacket;  // the decode thread's alone once it runs
  int32_t headerCount;
  StockEntry* stock;
  int32_t stockCount;
  BASEIMAGE rgbImage;
  // Says that rgbImage shows wantedPacket, so it is cleared on a seek or an advance.
  int32_t rgbValid;
  int32_t surfaceLost;
  int32_t yuvGraphMode;  // 0: the Y and UV graphs may be made; 1: never
  int32_t yGraph, uvGraph;  // -1 none; the graphics core may delete them
  int32_t yuvGraphValid;
};

namespace {

// 0 means the end of the data or no buffer; the callers treat both as the end.
long ReadMore(TheoraDecoder* d) {
  char* buffer = ogg_sync_buffer(&d->sync, kReadBytes);
  if (!buffer) return 0;
  const size_t got = d->functions.Read(buffer, 1, kReadBytes, d->stream);
  ogg_sync_wrote(&d->sync, static_cast<long>(got));
  return static_cast<long>(got);
}

// Both libogg layers still hold bytes from the old position, and without the resets these would be
// joined to the data read after the seek.
void RestartStream(TheoraDecoder* d) {
  ogg_sync_reset(&d->sync);
  ogg_stream_reset(&d->oggStream);
  d->functions.Seek(d->stream, d->pageCount > 0 ? d->pages[0].fileOffset : 0, SEEK_SET);
}

// Works in two phases: find the stream whose first packet is a Theora header, then take packets
// from it until all three headers are in.
int ReadHeaders(TheoraDecoder* d) {
  bool searching = true;
  while (searching) {
    if (ReadMore(d) == 0) break;
    while (searching && ogg_sync_pageout(&d->sync, &d->page) > 0) {
      // Ogg puts the first pages of all its streams ahead of other pages. A Theora stream ends the
      // search as soon as it is found, so coming here means there is none.
      if (!ogg_page_bos(&d->page)) {
        ogg_stream_pagein(&d->oggStream, &d->page);
        searching = false;
        break;
      }
      ogg_stream_state test;
      ogg_stream_init(&test, ogg_page_serialno(&d->page));
      ogg_stream_pagein(&test, &d->page);
      ogg_packet first;
      if (ogg_stream_packetout(&test, &first) > 0 && theora_decode_header(&d->info, &d->comment, &first) == 0) {
        // The copy takes over the buffers of test, so only the other branch clears it.
        d->oggStream = test;
        d->headerCount = 1;
        searching = false;
      } else {
        ogg_stream_clear(&test);
      }
    }
  }
  // A stream never found leaves oggStream zero-filled: libogg takes nothing into it.
  while (d->headerCount > 0 && d->headerCount < 3) {
    int r;
    while (d->headerCount < 3 && (r = ogg_stream_packetout(&d->oggStream, &d->packet)) != 0) {
      // A gap in the data (r below 0) is fatal here, since the decoder cannot be set up without
      // every header.
      if (r < 0 || theora_decode_header(&d->info, &d->comment, &d->packet) != 0) return -1;
      ++d->headerCount;
    }
    if (d->headerCount >= 3) break;
    // Pages already buffered are used up before more is read. Pages of other streams, such as the
    // sound, are refused by libogg for their serial number.
    if (ogg_sync_pageout(&d->sync, &d->page) > 0) ogg_stream_pagein(&d->oggStream, &d->page);
    else if (ReadMore(d) == 0) return -1;
  }
  return d->headerCount ? 1 : -1;
}

// Room for one more row; false when memory is short.
template <typename T, typename Count>
bool Grow(T** array, Count* capacity, int64_t used) {
  // used is the row about to be written: with capacity 1000, row 999 fits and row 1000 makes it
  // grow to 2000.
  if (used < *capacity) return true;
  void* grown = Memory_Realloc(*array, static_cast<size_t>(*capacity + kGrowRows) * sizeof(T), __FILE__, __LINE__);
  // The pointer and capacity stay as they were, so Theora_Close still finds the array.
  if (!grown) return false;
  *array = static_cast<T*>(grown);
  *capacity += kGrowRows;
  return true;
}

// 0 when the whole stream is indexed, -1 for memory or a hostile slot count.
int BuildIndex(TheoraDecoder* d) {
  // offset sums the lengths of all pages taken, those of other streams too, so lastStart is where
  // the latest page begins.
  int64_t offset = 0, lastStart = 0, timeFrame = 0;
  bool newPage = false;
  for (;;) {
    while (ogg_stream_packetout(&d->oggStream, &d->packet) <= 0) {
      if (ogg_sync_pageout(&d->sync, &d->page) > 0) {
        lastStart = offset;
        offset += d->page.header_len + d->page.body_len;
        newPage = true;
        ogg_stream_pagein(&d->oggStream, &d->page);
      } else if (ReadMore(d) == 0) {
        // RestartStream seeks to this row's offset, so from now on it goes back to the head of the
        // file. The headers then come out again, and DecodePackets passes over them uncounted.
        if (d->pageCount > 0) d->pages[0].fileOffset = 0;
        return 0;
      }
    }
    const int key = theora_packet_iskeyframe(&d->packet);
    // Header packets get no number. newPage stays set, so the first row belongs to the page that
    // yields the first data packet.
    if (key < 0) continue;
    // A packet without a granule position has -1 here and takes the slot after the previous
    // packet's.
    if (d->packet.granulepos >= 0) {
      // The frame's own number: its granule time is where the frame ends,
      // which would show every picture one slot late.
      const int64_t slot = theora_granule_frame(&d->state, d->packet.granulepos);
      if (slot < 0 || slot >= kMaxTimeFrames) return -1;
      timeFrame = slot;
    }
    // timeFrame also grows by counting, so it is checked again. The other two limits keep the
    // casts to int32_t below from losing bits.
    if (timeFrame >= kMaxTimeFrames || d->packetCount >= INT32_MAX || offset > INT32_MAX) return -1;
    if (newPage) {
      if (!Grow(&d->pages, &d->pageCapacity, d->pageCount)) return -1;
      d->pages[d->pageCount++] = {static_cast<int32_t>(lastStart), static_cast<int32_t>(d->packetCount), 0};
      newPage = false;
    }
    if (!Grow(&d->keyFlags, &d->keyCapacity, d->packetCount)) return -1;
    d->keyFlags[d->packetCount] = key == 1 ? 1 : 0;
    // Skipped slots are given to the packet that follows them: with 5 slots mapped and packet 5 at
    // slot 7, slots 5, 6 and 7 all name packet 5.
    while (timeFrame >= d->timeFrameCount) {
      if (!Grow(&d->timeMap, &d->timeMapCapacity, d->timeFrameCount)) return -1;
      d->timeMap[d->timeFrameCount++] = static_cast<int32_t>(d->packetCount);
    }
    ++d->packetCount;
    ++timeFrame;
    if (d->pageCount > 0) ++d->pages[d->pageCount - 1].packetsOnPage;
  }
}

// Takes n data packets from decodedPacket on, decoding from the next-to-last
// key frame among them. 1 when the last is a key frame, 0 when not, -1 when
// the stream ends first.
int DecodePackets(TheoraDecoder* d, int64_t n) {
  // Finds the last two key frames in the range. From packet 0 with n = 131 and key frames at 0, 64
  // and 128, beforeLast is 64: packets 0 to 63 are taken but not decoded. With fewer than two key
  // frames it stays -1 and all are decoded. The last key frame is decoded either way, so the final
  // picture is complete.
  int64_t last = -1, beforeLast = -1;
  for (int64_t p = d->decodedPacket; p < d->decodedPacket + n && p < d->packetCount; ++p)
    if (p >= 0 && d->keyFlags[p]) {
      beforeLast = last;
      last = p;
    }
  int key = 0;
  for (int64_t taken = 0; taken < n;) {
    while (ogg_stream_packetout(&d->oggStream, &d->packet) <= 0) {
      if (ogg_sync_pageout(&d->sync, &d->page) > 0) {
        ogg_stream_pagein(&d->oggStream, &d->page);
        continue;
      }
      if (d->functions.Eof(d->stream) || ReadMore(d) == 0) return -1;
    }
    key = theora_packet_iskeyframe(&d->packet);
    if (key < 0) continue;  // the headers again, after a restart
    if (beforeLast < 0 || d->decodedPacket >= beforeLast) theora_decode_packetin(&d->state, &d->packet);
    // Packets passed over do not move the decoder's own position, so it is set from the stream
    // wherever a packet carries one.
    if (d->packet.granulepos >= 0) {
      ogg_int64_t granule = d->packet.granulepos;
      theora_control(&d->state, TH_DECCTL_SET_GRANPOS, &granule, sizeof granule);
    }
    ++d->decodedPacket;
    ++taken;
  }
  return key == 1 ? 1 : 0;
}

// The picture the library holds now, into a free entry (outside the lock).
void StorePicture(TheoraDecoder* d, StockEntry* e) {
  yuv_buffer yuv;
  // Without a picture all sizes become 0, no plane is left, and DecodeStep keeps the entry
  // invalid.
  if (theora_decode_YUVout(&d->state, &yuv) != 0) std::memset(&yuv, 0, sizeof yuv);
  // Planes are reused only when stride, width and height all match; otherwise the copy below could
  // overrun the old block.
  if (e->yStride != yuv.y_stride || e->yWidth != yuv.y_width || e->yHeight != yuv.y_height) {
    Memory_Free(e->yPlane);
    e->yPlane = nullptr;
  }
  if (e->uvStride != 2 * yuv.uv_stride || e->uvWidth != yuv.uv_width || e->uvHeight != yuv.uv_height) {
    Memory_Free(e->uvPlane);
    e->uvPlane = nullptr;
  }
  e->yWidth = yuv.y_width;
  e->yHeight = yuv.y_height;
  e->yStride = yuv.y_stride;
  e->uvWidth = yuv.uv_width;
  e->uvHeight = yuv.uv_height;
  e->uvStride = 2 * yuv.uv_stride;
  // Planes whose sizes pass what a block can hold are left out.
  const auto planeBytes = [](int stride, int height) {
    const int64_t bytes = Size_Mul(stride, height);
    return Size_Fits(bytes, static_cast<int64_t>(Memory_MaxRequest)) ? static_cast<size_t>(bytes) : 0;
  };
  const size_t yBytes = planeBytes(e->yStride, e->yHeight);
  const size_t uvBytes = planeBytes(e->uvStride, e->uvHeight);
  if (!e->yPlane && yBytes) e->yPlane = static_cast<uint8_t*>(Memory_Alloc(yBytes, __FILE__, __LINE__));
  if (!e->uvPlane && uvBytes) e->uvPlane = static_cast<uint8_t*>(Memory_Alloc(uvBytes, __FILE__, __LINE__));
  // Copies whole rows with their padding, so the stride stays valid for the copy.
  if (e->yPlane) std::memcpy(e->yPlane, yuv.y, yBytes);
  if (e->uvPlane)
    for (int r = 0; r < e->uvHeight; ++r) {
      uint8_t* out = e->uvPlane + static_cast<size_t>(r) * e->uvStride;
      const uint8_t* u = yuv.u + static_cast<ptrdiff_t>(r) * yuv.uv_stride;
      const uint8_t* v = yuv.v + static_cast<ptrdiff_t>(r) * yuv.uv_stride;
      // Interleaves the chroma: a row of three samples becomes U0 V0 U1 V1 U2 V2, the order
      // Theora_ConvertToRGB reads.
      for (int k = 0; k < e->uvWidth; ++k) {
        out[2 * k] = u[k];
        out[2 * k + 1] = v[k];
      }
    }
}

// Call with the lock held. The pointer leads into the stock itself, not to a copy.
StockEntry* FindPacket(TheoraDecoder* d, int64_t packet) {
  for (int i = 0; i < d->stockCount; ++i)
    if (d->stock[i].valid && d->stock[i].packet == packet) return &d->stock[i];
  return nullptr;
}

// Entered with the lock held; leaves it.
int ServeSeek(TheoraDecoder* d) {
  // The lock is left during the long decode; this state keeps Theora_FetchFrame waiting meanwhile.
  d->threadState = kSeeking;
  const int64_t target = d->seekTargetPacket;
  CriticalSection_Leave(&d->lock);
  bool covered = false;
  for (int i = 0; i < d->pageCount && !covered; ++i)
    covered = int64_t{d->pages[i].firstPacket} + d->pages[i].packetsOnPage > target;
  // Decoding starts over at the stream's first packet, so the count runs
  // from packet 0 whichever row covers the target.
  if (covered) {
    RestartStream(d);
    d->decodedPacket = 0;
    // Packets count from 0, so reaching packet 5 takes six of them.
    DecodePackets(d, target + 1);
  }
  CriticalSectionGuard locked(&d->lock);
  // The old pictures belong to the position before the seek. The empty stock also gives the next
  // step a free entry for the target.
  for (int i = 0; i < d->stockCount; ++i) d->stock[i].valid = 0;
  // DecodePackets stops at target + 1; from here on decodedPacket names the packet whose picture
  // the decoder holds.
  d->decodedPacket = target;
  d->seekRequest = 0;
  // A target no row covers cannot come from the time map; it gives no picture.
  d->endOfData = covered ? 0 : 1;
  return 0;
}

// 0 to be called again, 2 when the thread must end.
int DecodeStep(TheoraDecoder* d) {
  CriticalSection_Enter(&d->lock, __FILE__, __LINE__);
  // Tested before the hold, so a held thread can still be ended.
  if (d->endRequest) {
    d->threadState = kEnded;
    CriticalSection_Leave(&d->lock);
    return 2;
  }
  if (d->holdRequest) {
    d->threadState = kHeld;
    CriticalSection_Leave(&d->lock);
    // Sleeps outside the lock, so that the thread waiting for kHeld can enter and file its seek.
    Thread_Sleep(1);
    return 0;
  }
  if (d->seekRequest) return ServeSeek(d);
  if (d->ready) {
    const int64_t W = d->wantedPacket, N = d->stockCount, P = d->packetCount;
    const int64_t D = d->decodedPacket;
    if (!d->endOfData)
      for (int i = 0; i < d->stockCount; ++i) {
        StockEntry& e = d->stock[i];
        if (!e.valid) continue;
        const int64_t q = e.packet;
        if (q < W) {
          // Packets before W are kept only as read-ahead for the next pass. With P = 100, N = 5
          // and W = 98 the limit is 3, so packets 0 to 3 stay and packet 50 goes.
          if (!(W + N >= P && q <= W + N - P)) e.valid = 0;
        } else if (q > D && q > W + N) {
          e.valid = 0;
        }
      }
    StockEntry* free = nullptr;
    for (int i = 0; i < d->stockCount && !free; ++i)
      if (!d->stock[i].valid) free = &d->stock[i];
    const bool holdsW = FindPacket(d, W) != nullptr;
    if (!free) {
      // The stock is full. If it lacks W it is emptied, so that the next step has room to decode
      // towards W.
      if (holdsW) d->threadState = kIdle;
      else
        for (int i = 0; i < d->stockCount; ++i) d->stock[i].valid = 0;
    } else {
      d->threadState = kDecoding;
      const bool holdsD = FindPacket(d, D) != nullptr;
      if (holdsD || W > D) {
        // Jumps straight to W when it is ahead and not in stock, else reads one packet ahead. D =
        // 10 and W = 14 give 4; once W is in stock, 1.
        const int64_t advance = !holdsW && W > D ? W - D : 1;
        CriticalSection_Leave(&d->lock);
        if (D + advance < P) {
          if (DecodePackets(d, advance) < 0) {
            CriticalSection_Enter(&d->lock, __FILE__, __LINE__);
            // Lets Theora_FetchFrame give up instead of waiting for a picture that will not come.
            // A later seek to a covered packet clears it.
            d->endOfData = 1;
            CriticalSection_Leave(&d->lock);
            Thread_Sleep(1);
            return 0;
          }
        } else {
          // Reading ahead runs on into the next pass: with P = 100, D = 99 and advance 1, wrapped
          // is 0 and one packet is taken after the restart.
          const int64_t wrapped = D + advance - P;
          RestartStream(d);
          d->decodedPacket = 0;
          DecodePackets(d, wrapped + 1);
          d->decodedPacket = wrapped;
        }
      } else {
        // The decoder already holds a picture not yet in stock, as after a seek, where D equals W;
        // it is stored without decoding.
        CriticalSection_Leave(&d->lock);
      }
      // Written without the lock: the entry is still invalid, so FindPacket does not return it
      // before valid is set below.
      StorePicture(d, free);
      CriticalSection_Enter(&d->lock, __FILE__, __LINE__);
      free->valid = free->yPlane && free->uvPlane ? 1 : 0;  // short of memory: retried later
      free->packet = static_cast<int32_t>(d->decodedPacket);
    }
  }
  const bool idle = d->threadState == kIdle;
  CriticalSection_Leave(&d->lock);
  Thread_Sleep(idle ? 1 : 0);
  return 0;
}

void DecodeThreadProc(ThreadRecord*, void* userData) {
  auto* d = static_cast<TheoraDecoder*>(userData);
  while (DecodeStep(d) != 2) {
  }
}

int StartDecodeThread(TheoraDecoder* d) {
  // Holds the thread from its first step, until Theora_SeekToFrame files the first seek and lifts
  // the hold.
  d->holdRequest = 1;
  d->threadState = kIdle;
  if (Thread_Launch(&d->thread, DecodeThreadProc, d) < 0) {
    Log_AddUTF16(L"Theora ムービーデコード用スレッドの作成に失敗しました\n");
    return -1;
  }
  while (Thread_Resume(&d->thread) != 1) Thread_Sleep(0);
  return 0;
}

template <typename T>
T* AllocRows(int count, const wchar_t* failure) {
  auto* rows = static_cast<T*>(Memory_Alloc(sizeof(T) * count, __FILE__, __LINE__));
  if (!rows) Log_AddUTF16(failure);
  return rows;
}

// Call without holding the lock: the decode thread needs it to change its state. There is no time
// limit.
void WaitForThreadState(TheoraDecoder* d, int32_t wanted, uint32_t sleepMs) {
  for (;;) {
    {
      CriticalSectionGuard locked(&d->lock);
      if (d->threadState == wanted) return;
    }
    Thread_Sleep(sleepMs);
  }
}

bool MakeIndex(TheoraDecoder* d) {
  if (theora_decode_init(&d->state, &d->info) != 0) return false;
  d->stateMade = true;
  // A frame rate of zero gives infinity here, which the isfinite test below refuses.
  d->frameDuration = 1.0 / (static_cast<double>(static_cast<uint32_t>(d->info.fps_numerator)) /
                            static_cast<double>(static_cast<uint32_t>(d->info.fps_denominator)));
  // Indexing starts over at byte 0, so that the page offsets count from the head of the file.
  ogg_sync_reset(&d->sync);
  ogg_stream_reset(&d->oggStream);
  d->functions.Seek(d->stream, 0, SEEK_SET);
  d->pages = AllocRows<PageEntry>(kGrowRows, L"Theora ページ情報格納用メモリの確保に失敗しました\n");
  if (!d->pages) return false;
  d->pageCapacity = kGrowRows;
  d->keyFlags = AllocRows<uint8_t>(kGrowRows, L"Theora キーフレーム情報格納用メモリの確保に失敗しました\n");
  if (!d->keyFlags) return false;
  d->keyCapacity = kGrowRows;
  d->timeMap = AllocRows<int32_t>(
      kGrowRows, L"Theora タイムフレームとデータフレーム対応情報格納用メモリの確保に失敗しました\n");
  if (!d->timeMap) return false;
  d->timeMapCapacity = kGrowRows;
  // A stream without pictures has no frame to show.
  return std::isfinite(d->frameDuration) && BuildIndex(d) >= 0 && d->timeFrameCount != 0;
}

bool MakeStock(TheoraDecoder* d, int stockCount) {
  if (BaseImage_CreateXRGB8(d->info.width, d->info.height, &d->rgbImage) < 0) {
    Log_AddUTF16(L"Theora ムービーデコードフレームストック用画像バッファの確保に失敗しました\n");
    return false;
  }
  // Without at least one entry the thread would have nowhere to put the wanted picture.
  d->stockCount = stockCount > 0 ? stockCount : 1;
  d->stock = static_cast<StockEntry*>(Memory_Alloc(sizeof(StockEntry) * d->stockCount, __FILE__, __LINE__));
  if (!d->stock) {
    Log_AddUTF16(L"Theora ムービーデコードフレームストック用のメモリ確保に失敗しました\n");
    return false;
  }
  // Zeroed rows are invalid and have null planes, which StorePicture and Theora_Close depend on.
  // The thread starts only after this.
  std::memset(d->stock, 0, sizeof(StockEntry) * d->stockCount);
  return StartDecodeThread(d) >= 0;
}

// Theora_Close copes with a half-built decoder, so any failed step of the opening can end here.
TheoraDecoder* Fail(TheoraDecoder* d) {
  Theora_Close(d);
  return nullptr;
}

}  // namespace

TheoraDecoder* Theora_Open(const StreamFunctionSet* functions, FileStreamId stream, int stockCount, int yuvGraphMode,
                           int asyncContext) {
  static const unsigned char kCapture[4] = {0x4F, 0x67, 0x67, 0x53};
  unsigned char head[4] = {};
  // A stream that does not begin with these four bytes is turned down before anything is
  // allocated.
  if (functions->Read(head, 1, 4, stream) != 4 || std::memcmp(head, kCapture, 4) != 0) return nullptr;
  functions->Seek(stream, 0, SEEK_SET);
  auto* d = static_cast<TheoraDecoder*>(Memory_Alloc(sizeof(TheoraDecoder), __FILE__, __LINE__));
  if (!d) {
    Log_AddUTF16(L"Theora ムービーデコード処理用のメモリ確保に失敗しました\n");
    return nullptr;
  }
  // Theora_Close tests the zeroed fields to tell which parts were made.
  std::memset(static_cast<void*>(d), 0, sizeof *d);
  d->lockMade = CriticalSection_Initialize(&d->lock) == 0;
  // Slot 0 maps to packet 0, so a wantedPacket of 0 would make the first seek return at once with
  // the thread still held.
  d->wantedPacket = -1;
  d->currentTimeFrame = -1;
  d->yuvGraphMode = yuvGraphMode;
  d->yGraph = d->uvGraph = -1;
  ogg_sync_init(&d->sync);
  theora_info_init(&d->info);
  theora_comment_init(&d->comment);
  d->functions = *functions;
  d->stream = stream;
  if (!d->lockMade || ReadHeaders(d) < 0) return Fail(d);
  // Fail frees the decoder and its lock: each step leaves the lock first.
  bool made;
  {
    CriticalSectionGuard locked(&d->lock);
    made = MakeIndex(d);
  }
  if (!made) return Fail(d);
  {
    CriticalSectionGuard locked(&d->lock);
    made = MakeStock(d, stockCount);
  }
  if (!made) return Fail(d);
  Theora_SeekToFrame(d, 0);
  {
    CriticalSectionGuard locked(&d->lock);
    d->ready = 1;
  }
  // Waits for the first picture, so the movie opens with its first frame ready in both forms.
  Theora_FetchFrame(d, 1, 1, 1, asyncContext);
  return d;
}

// Ends the thread first, since it uses nearly everything freed below. The stream itself is not
// closed here.
int Theora_Close(TheoraDecoder* d) {
  if (d->thread.threadHandle) {
    {
      CriticalSectionGuard locked(&d->lock);
      d->endRequest = 1;
    }
    WaitForThreadState(d, kEnded, 1);
    Thread_Close(&d->thread);
  }
  // stockCount is set before the stock is allocated, so the pointer is tested too.
  for (int i = 0; d->stock && i < d->stockCount; ++i) {
    Memory_Free(d->stock[i].yPlane);
    Memory_Free(d->stock[i].uvPlane);
  }
  Memory_Free(d->stock);
  // Deleting them also drops their notify hooks into this record.
  for (int32_t* graph : {&d->yGraph, &d->uvGraph})
    if (*graph >= 0) DeleteGraphHandle(*graph);
  Memory_Free(d->pages);
  Memory_Free(d->keyFlags);
  Memory_Free(d->timeMap);
  if (d->rgbImage.Pixels) BaseImage_Release(&d->rgbImage);
  ogg_stream_clear(&d->oggStream);
  if (d->stateMade) theora_clear(&d->state);
  theora_comment_clear(&d->comment);
  theora_info_clear(&d->info);
  ogg_sync_clear(&d->sync);
  if (d->lockMade) CriticalSection_Delete(&d->lock);
  Memory_Free(d);
  return 0;
}

int Theora_GetInfo(const TheoraDecoder* d, TheoraMovieInfo* info) {
  info->frameRate = static_cast<double>(static_cast<uint32_t>(d->info.fps_numerator)) /
                    static_cast<double>(static_cast<uint32_t>(d->info.fps_denominator));
  // Counts display slots, not packets; a stream that skips slots has more of the former.
  info->frameCount = d->timeFrameCount;
  info->width = static_cast<int32_t>(d->info.frame_width);
  info->height = static_cast<int32_t>(d->info.frame_height);
  return 0;
}

int Theora_GetCurrentFrame(const TheoraDecoder* d) { return d->currentTimeFrame; }

int Theora_SeekToFrame(TheoraDecoder* d, int frame) {
  int32_t packet;
  {
    CriticalSectionGuard locked(&d->lock);
    if (frame < 0) frame = 0;
    if (frame >= d->timeFrameCount) frame = d->timeFrameCount - 1;
    packet = d->timeMap[frame];
    // The picture asked for is already the wanted one, so nothing needs decoding.
    if (packet == d->wantedPacket) return 0;
    d->rgbValid = d->yuvGraphValid = 0;
    d->holdRequest = 1;
  }
  // Lets a step in progress finish, so that it cannot store a picture or change endOfData in the
  // middle of the seek.
  WaitForThreadState(d, kHeld, 0);
  CriticalSectionGuard locked(&d->lock);
  d->wantedPacket = packet;
  d->currentTimeFrame = frame;
  d->seekTargetPacket = packet;
  // Filed in the same locked section that lifts the hold, so the thread's next step takes up the
  // seek and not an ordinary decode.
  d->seekRequest = 1;
  d->holdRequest = 0;
  return 0;
}

int Theora_SeekToTime(TheoraDecoder* d, int64_t microSeconds) {
  TheoraMovieInfo info;
  Theora_GetInfo(d, &info);
  // At 25 frames a second a slot lasts 40000 microseconds, so 2000000 gives frame 50. Fractions
  // are cut off.
  const double frame = static_cast<double>(microSeconds) / (1000000.0 / info.frameRate);
  // Limited before the cast, since converting a double outside the range of int is undefined;
  // Theora_SeekToFrame then limits it to the movie.
  return Theora_SeekToFrame(d, frame >= INT32_MAX ? INT32_MAX : frame <= INT32_MIN ? INT32_MIN : static_cast<int>(frame));
}

// Only moves the target, without holding the thread, which catches up in its next steps.
int Theora_AdvanceFrames(TheoraDecoder* d, int n) {
  if (n <= 0) return 0;
  CriticalSectionGuard locked(&d->lock);
  int64_t frame = int64_t{d->currentTimeFrame} + n;
  // Wraps once: of 100 slots, 98 plus 5 gives 3. With n = 205 the result 203 is still too large
  // and becomes 99.
  if (frame >= d->timeFrameCount) frame -= d->timeFrameCount;
  if (frame < 0 || frame >= d->timeFrameCount) frame = d->timeFrameCount - 1;  // n beyond one pass
  d->currentTimeFrame = static_cast<int32_t>(frame);
  d->wantedPacket = d->timeMap[frame];
  d->rgbValid = d->yuvGraphValid = 0;
  return 0;
}

// 1 when something was made, 0 when all asked for was already there or no picture can come.
int Theora_FetchFrame(TheoraDecoder* d, int wantRGB, int wantYUV, int, int asyncContext) {
  const bool rgb = wantRGB && !d->rgbValid;
  // Graphs the graphics core deleted are made again for the same frame.
  const bool yuv = wantYUV && d->yuvGraphMode != 1 && (!d->yuvGraphValid || d->yGraph < 0 || d->uvGraph < 0);
  if (!rgb && !yuv) return 0;
  const StockEntry* entry = nullptr;
  while (!entry) {
    CriticalSection_Enter(&d->lock, __FILE__, __LINE__);
    // A seek not yet taken up still counts: the stock it will clear may hold
    // the wanted packet, whose planes the thread would then overwrite while
    // they are read below.
    while (d->threadState == kSeeking || (d->seekRequest && d->threadState != kEnded)) {
      CriticalSection_Leave(&d->lock);
      Thread_Sleep(1);
      CriticalSection_Enter(&d->lock, __FILE__, __LINE__);
    }
    if (d->threadState == kEnded) {
      CriticalSection_Leave(&d->lock);
      return 0;
    }
    // The entry is read below after the lock is left. That holds because the thread keeps the
    // entry of wantedPacket, so no seek or advance may run alongside this call.
    entry = FindPacket(d, d->wantedPacket);
    const bool ended = d->endOfData != 0;
    CriticalSection_Leave(&d->lock);
    if (entry) break;
    if (ended) return 0;
    Thread_Sleep(0);
  }
  // Below 200 yuvGraphValid stays 0, and later calls asking for YUV look the entry up again.
  if (yuv && d->yuvGraphMode == 0 && GetShaderModelVersion() >= 200) {
    Graphics_Image_UploadMoviePlane(&d->yGraph, 1, entry->yWidth, entry->yHeight, entry->yStride, entry->yPlane,
                                    asyncContext);
    Graphics_Image_UploadMoviePlane(&d->uvGraph, 2, entry->uvWidth, entry->uvHeight, entry->uvStride,
                                    entry->uvPlane, asyncContext);
    d->yuvGraphValid = 1;
  }
  if (rgb) {
    const TheoraPlanes planes = {entry->yPlane,  entry->uvPlane,  entry->yWidth,  entry->yHeight,
                                 entry->yStride, entry->uvWidth, entry->uvHeight, entry->uvStride};
    Theora_ConvertToRGB(planes, &d->rgbImage);
    d->rgbValid = 1;
  }
  return 1;
}

int Theora_GetYGraph(const TheoraDecoder* d) { return d->yGraph; }
int Theora_GetUVGraph(const TheoraDecoder* d) { return d->uvGraph; }

// Converts only when the frame has changed. The image belongs to the decoder and is overwritten by
// later frames; if no picture comes, it keeps its former contents.
BASEIMAGE* Theora_GetBaseImage(TheoraDecoder* d) {
  if (!d->rgbValid) Theora_FetchFrame(d, 1, 0, 0, 0);
  return &d->rgbImage;
}

int Theora_MarkSurfaceLost(TheoraDecoder* d) {
  d->surfaceLost = 1;
  // The device's textures are new and empty, the Y and UV graphs' too.
  d->yuvGraphValid = 0;
  return 0;
}

void Theora_ConvertToRGB(const TheoraPlanes& p, BASEIMAGE* image) {
  // The planes never write past the image, whatever sizes the stream gave.
  const int width = p.yWidth < image->Width ? p.yWidth : image->Width;
  const int height = p.yHeight < image->Height ? p.yHeight : image->Height;
  auto* out = static_cast<uint8_t*>(image->Pixels);
  auto pixel = [&](int x, int y) { return out + static_cast<ptrdiff_t>(y) * image->Pitch + 4 * x; };
  // Bytes go out as blue, green, red and a full alpha.
  auto put = [](uint8_t* o, int r, int g, int b) {
    o[0] = static_cast<uint8_t>(b);
    o[1] = static_cast<uint8_t>(g);
    o[2] = static_cast<uint8_t>(r);
    o[3] = 255;
  };
  // With chroma exactly half the size both ways, one U V pair serves a block of 2 by 2 pixels, so
  // its table lookups are done once for four.
  if (p.yWidth == 2 * p.uvWidth && p.yHeight == 2 * p.uvHeight) {
    const uint8_t* clamp = BaseImage_Clamp();
    const auto& t = BaseImage_YuvTable;
    for (int j = 0; j < height / 2; ++j)
      for (int k = 0; k < width / 2; ++k) {
        const uint8_t* uv = p.uv + static_cast<ptrdiff_t>(j) * p.uvStride + 2 * k;
        const int r = t[BaseImageYuvRedV][uv[1]];
        const int g = t[BaseImageYuvGreenU][uv[0]] + t[BaseImageYuvGreenV][uv[1]];
        const int b = t[BaseImageYuvBlueU][uv[0]];
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            const int x = 2 * k + dx, y = 2 * j + dy;
            const int l = t[BaseImageYuvLuma][p.y[static_cast<ptrdiff_t>(y) * p.yStride + x]];
            // The shift divides the table sums by 16384; the clamp table then brings the result
            // into a byte.
            put(pixel(x, y), clamp[(l + r) >> 14], clamp[(l + g) >> 14], clamp[(l + b) >> 14]);
          }
      }
    return;
  }
  auto limit = [](float v) {
    const int i = static_cast<int>(v);
    return i < 0 ? 0 : i > 255 ? 255 : i;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int row = y / 2;
      const int column = 2 * (x / 2);
      // The chroma is read as 4:2:0 also here; rows past the plane repeat its last.
      const int uvRow = row < p.uvHeight ? row : p.uvHeight - 1;
      // Past the plane's width the last pair repeats: with uvWidth 3, x = 7 asks for pair 3 and
      // gets pair 2, at byte 4.
      const int uvColumn = x / 2 < p.uvWidth ? column : 2 * (p.uvWidth - 1);
      // An empty chroma plane makes one of these negative; the image is then left as it was.
      if (uvRow < 0 || uvColumn < 0) return;
      const uint8_t* uv = p.uv + static_cast<ptrdiff_t>(uvRow) * p.uvStride + uvColumn;
      // Luma runs from 16 to 235: with neutral chroma of 128, 16 gives 0 and 235 gives 219 *
      // 1.164, cut to 254.
      const float L = (p.y[static_cast<ptrdiff_t>(y) * p.yStride + x] - 16) * 1.164f;
      const float u = static_cast<float>(uv[0] - 128), v = static_cast<float>(uv[1] - 128);
      put(pixel(x, y), limit(L + v * 1.596f), limit((L - u * 0.391f) - v * 0.813f), limit(L + u * 2.018f));
    }
}
