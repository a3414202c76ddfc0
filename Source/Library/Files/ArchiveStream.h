#pragma once
// The archive-aware set of the stream table: Open tries the plain file and
// the archives in the order the program chose; a file inside an archive is
// read through an ArchiveStream, which unkeys and decodes its stored bytes.
#include <cstddef>
#include <cstdint>

#include "Files/ArchiveTable.h"
#include "Files/File.h"

constexpr int ArchiveStream_MaxOpen = 0x8000;
constexpr FileStreamId ArchiveStream_NumberBits = 0xF0000000u;

// Reading state of one file inside an archive.
struct ArchiveStream {
  ArchiveObject* archive;  // inside its table slot
  ArchiveFileEntry entry;
  uint8_t* decoded;  // the whole file, for LZ- or Huffman-coded files
  uint8_t* coded;    // stored bytes waiting to be decoded
  uint64_t codedSize;
  FileStreamId file;  // this stream's own stream on an archive read from disk
  uint8_t unkeyed;
  uint8_t fileKey[Archive_KeyBytes];
  int32_t endFlag;
  uint64_t position;
  int32_t asynchronous;
  // 0 none; 1 stored bytes are being read and must then be decoded; 2 a read
  // of an uncoded file is under way and must then be unkeyed.
  int32_t pending;
  uint64_t pendingFilePosition;
  uint8_t* pendingDestination;
  uint64_t pendingLength;
  int32_t failed;  // a background read or its decoding failed
};

int ArchiveStream_Initialize(ArchiveStream* stream, ArchiveObject* archive, const void* innerPath, int asynchronous);
// Bytes read.
uint64_t ArchiveStream_Read(ArchiveStream* stream, void* destination, uint64_t bytes);
int ArchiveStream_Seek(ArchiveStream* stream, int64_t offset, int origin);
int64_t ArchiveStream_Tell(ArchiveStream* stream);
// 1 idle, 0 busy, -1 idle after a failed background read.
int ArchiveStream_IdleCheck(ArchiveStream* stream);
int ArchiveStream_Terminate(ArchiveStream* stream);

// The set; its directory slots are the platform ones.
extern const StreamFunctionTable ArchiveSet_Functions;
int ArchiveSet_GetOpenCount();
