/*
 * Drives the ring buffer through reserve, write and read, with sizes chosen so the data crosses
 * the end of the storage. Writing has no call of its own: a user reserves room, stores the bytes
 * and then advances the write position and stored count itself, as Write does here. Byte sequences
 * that count upwards show whether order survives wrapping and growing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "Core/RingBuffer.h"

namespace {

// Writes bytes the way the buffer's users do: into the free space at the
// write position, wrapping at the end of the storage.
void Write(RingBuffer* buffer, const std::vector<uint8_t>& bytes) {
  // Reserving comes first because it may replace the storage and move both positions.
  ASSERT_EQ(RingBuffer_Reserve(buffer, static_cast<int>(bytes.size())), 0);
  for (uint8_t byte : bytes) {
    buffer->storage[buffer->writePosition] = byte;
    buffer->writePosition = (buffer->writePosition + 1) % buffer->capacity;
  }
  buffer->stored += static_cast<int32_t>(bytes.size());
}

// Values wrap at 256, so the byte at index 900 of a run from 0 is 900 % 256 = 132.
std::vector<uint8_t> Sequence(int count, int first) {
  std::vector<uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), static_cast<uint8_t>(first));
  return bytes;
}

TEST(RingBuffer, GrowsByHalfWhatItHoldsPlusTheNeedAndUnwraps) {
  RingBuffer buffer;
  RingBuffer_Initialize(&buffer);
  ASSERT_EQ(RingBuffer_Reserve(&buffer, 10), 0);
  // With nothing stored: 0 * 3 / 2 + 10 + 1000.
  EXPECT_EQ(buffer.capacity, 1010);

  // 200 bytes stored across the end of the 1,010-byte storage, 900 more needed.
  Write(&buffer, Sequence(1000, 0));
  std::vector<uint8_t> out(900);
  ASSERT_EQ(RingBuffer_Read(&buffer, out.data(), 900, 0), 0);
  Write(&buffer, Sequence(100, 50));
  // Writing resumed at 1000: 10 bytes fill the storage to 1010 and the other 90 start again at 0.
  ASSERT_EQ(buffer.writePosition, 90);
  ASSERT_EQ(RingBuffer_Reserve(&buffer, 900), 0);
  EXPECT_EQ(buffer.capacity, 200 * 3 / 2 + 900 + 1000);
  EXPECT_EQ(buffer.readPosition, 0);
  EXPECT_EQ(buffer.writePosition, 200);
  std::vector<uint8_t> expected = Sequence(100, 900 % 256);
  std::vector<uint8_t> tail = Sequence(100, 50);
  expected.insert(expected.end(), tail.begin(), tail.end());
  // Growing copies the two pieces into one run from index 0, oldest byte first.
  EXPECT_EQ(std::vector<uint8_t>(buffer.storage, buffer.storage + 200), expected);
  RingBuffer_Terminate(&buffer);
}

TEST(RingBuffer, ReadsInOrderAcrossTheWrap) {
  RingBuffer buffer;
  RingBuffer_Initialize(&buffer);
  Write(&buffer, Sequence(10, 0));
  Write(&buffer, Sequence(1000, 10));  // fills the 1,010-byte storage exactly
  std::vector<uint8_t> out(900);
  ASSERT_EQ(RingBuffer_Read(&buffer, out.data(), 900, 0), 0);
  Write(&buffer, Sequence(50, 200));  // wraps at the end of the storage
  EXPECT_EQ(buffer.capacity, 1010);

  std::vector<uint8_t> peeked(160), read(160);
  // A last argument of 1 peeks: the bytes stay stored, so the next read returns the same ones.
  ASSERT_EQ(RingBuffer_Read(&buffer, peeked.data(), 160, 1), 0);
  ASSERT_EQ(RingBuffer_Read(&buffer, read.data(), 160, 0), 0);
  EXPECT_EQ(peeked, read);
  std::vector<uint8_t> expected = Sequence(110, 900 % 256);
  std::vector<uint8_t> tail = Sequence(50, 200);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(read, expected);
  // Stored tells empty from full, since the two positions are equal in both cases.
  EXPECT_EQ(buffer.stored, 0);
  EXPECT_EQ(RingBuffer_Read(&buffer, read.data(), 1, 0), -1);
  RingBuffer_Terminate(&buffer);
}

TEST(RingBuffer, KeepsWhatItHeldWhenGrowingFails) {
  RingBuffer buffer;
  RingBuffer_Initialize(&buffer);
  Write(&buffer, Sequence(20, 1));
  // Added to the 20 bytes held, this need exceeds a signed 32-bit int.
  EXPECT_EQ(RingBuffer_Reserve(&buffer, 0x7FFFFFFF), -1);
  std::vector<uint8_t> out(20);
  ASSERT_EQ(RingBuffer_Read(&buffer, out.data(), 20, 0), 0);
  EXPECT_EQ(out, Sequence(20, 1));
  RingBuffer_Terminate(&buffer);
}

}  // namespace
