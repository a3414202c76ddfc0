#pragma once
// The Sound handle's record: a decoded sound's buffers and shared wave data,
// or a stream's ring buffer and the files it decodes; the record's start and
// end, and the lists a handle joins.
#include <cstdint>

#include "Core/Handle.h"
#include "Sound/SoundBuffer.h"
#include "Sound/SoundConvert.h"
#include "Windows/SystemWin.h"

constexpr int kMaxBuffers = 10;
constexpr int kMaxStreamData = 3;
// A stream's write cursor before its first fill.
constexpr int32_t kNotFilled = -800;

struct SoundStreamData {
  int32_t loopCount;  // low byte 255: repeat forever from the loop-back point
  int32_t createType;
  void* fileImage;
  int64_t imageSize;
  const StreamFunctionSet* functions;
  FileStreamId stream;
  MemoryStream* memoryStream;
  int64_t loopBackPoint;
  int64_t loopEnd;  // -1 none
  SoundConvContext decoder;
  int32_t ownsFile;  // the file stream was opened for this handle
};

struct SoundEntry {
  HandleHeader header;
  HandleListNode node3D;
  int32_t is3D;
  int32_t inCycleList;
  HandleListNode cycleNode;
  int32_t inPlayList;
  HandleListNode playNode;
  int32_t inAutoDeleteList;
  HandleListNode autoDeleteNode;
  int32_t keep;
  int32_t bufferCount;
  int32_t pauseSeen[kMaxBuffers];
  int32_t pausedPlaying[kMaxBuffers];
  SoundBuf buffers[kMaxBuffers];
  SoundWaveFormat format;
  int32_t isStream;
  int32_t streamPlayType;
  // Stream fields.
  int32_t bufferOwner;
  int32_t borrowerCount;
  int32_t currentUser;
  int32_t deletePending;
  int32_t ringSize;
  int32_t writeCursor;  // -800: not yet filled
  int32_t validEnd;
  SoundStreamData data[kMaxStreamData];
  int32_t dataCount;
  int32_t currentData;
  int32_t repeatCounter;
  int64_t decodePosition;
  int32_t fileStreaming;
  int64_t totalSamples;
  int64_t playPosition;
  int32_t lastCursor;
  uint8_t active, endOfData, turnPending, lastFileEnded;
  int64_t positionAfterTurn;
  int32_t stopAtEnd;
  int32_t endOffset, endCursor;
  int32_t turnOffset;
  HandleListNode streamNode;
  int32_t inStreamList;
  // Decoded sounds.
  int32_t waveDataSize;
  void* waveData;
  int32_t* waveDataRefs;
  int32_t lastPlayed;
  int32_t reverbFlag;
  unsigned char reverbParams[56];
  int32_t volume[8];
  int32_t volume255[8];
  int32_t pan;
  int32_t frequency;
  float position3D[3];
  float radius3D;
  float velocity3D[3];
  int32_t rateScaleFlag;
  float rateScale;
  void* queuedImage;  // the caller's file image, copied for a queued load
};

// The entry of a Sound handle once its queued loads are done, or null.
SoundEntry* Sound_EntryOf(int handle);
// The ring a stream plays from: its own, or the one of the stream it borrows.
SoundBuf* Sound_StreamBuffer(SoundEntry* e);
// The decoded sound's play target: the last-played buffer; null without a valid one.
SoundBuf* Sound_LastPlayed(SoundEntry* e);
// Joins or leaves one of the module's lists under its lock; flag says whether it is in.
void Sound_ListInsert(HandleListNode* list, HandleListNode* node, int32_t* flag, int handle, void* owner, CriticalSection* lock);
void Sound_ListRemove(HandleListNode* node, int32_t* flag, CriticalSection* lock);

// The handle manager's record hooks.
int Sound_InitEntry(HandleHeader* header);
int Sound_TerminateEntry(HandleHeader* header);
void Sound_DumpEntry(HandleHeader* header);

// Ends the sound's buffers and lets go of its wave data, which is freed with
// its last sharer.
void Sound_ReleaseBuffersAndWaveData(SoundEntry* e);
// count decoded buffers (copies of source's when given) or one stream ring.
int Sound_CreateBuffers(const SoundWaveFormat& format, uint32_t size, int stream, int count, SoundEntry* e,
                        SoundEntry* source);
// Copies the wave data into every buffer.
int Sound_FillBuffersFromPcm(SoundEntry* e);
// The handle's volume, pan and frequency onto a buffer about to play.
void Sound_ApplyHandleSettings(SoundEntry* e, SoundBuf* b);

int Sound_CreateHandle(int is3D, int keep);
int Sound_DeleteAllHandles();
int Sound_Duplicate(int handle, int bufferCount);
