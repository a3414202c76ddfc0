#pragma once
// The network state and handle record, shared by the platform code and by
// whatever starts networking.
#include <cstdint>

#include "Core/Handle.h"
#include "Core/RingBuffer.h"
#include "Windows/SystemWin.h"

constexpr int HandleType_Network = 10;
// Largest packet a peer may announce; a bigger length fails the handle
// instead of growing the receive ring without bound.
constexpr int32_t Network_PacketLimit = 16 * 1024 * 1024;
constexpr uintptr_t Network_NoSocket = ~uintptr_t{0};

struct NetworkEntry {
  HandleHeader header;
  int32_t closing;  // socket events only set the pending flags meanwhile
  int32_t valid;
  int32_t ipv6;
  int32_t error;
  int32_t connected;
  int32_t closedByPeer;
  int32_t connectFinished;
  int32_t packetMode;
  int32_t autoDelete;
  uintptr_t socket;  // Network_NoSocket when none is open
  int32_t receiveMissing;
  RingBuffer receiveRing;
  int32_t receivePacketSize;
  int32_t receiveCompleteBytes;
  RingBuffer sendRing;
  int32_t sendPacketRemaining;
  int32_t sendHeaderRemaining;
  uint8_t peerIPv4[4];
  uint16_t peerIPv6[8];
  uint16_t peerPort;
  int32_t pendingRead;
  int32_t pendingWrite;
};

// Cleared as a whole at the end, so both switches are kept as "off" flags.
struct NetworkState {
  int32_t listenHandle;
  int32_t started;
  void* window;
  void* workBuffers[2];
  int32_t packetModeOff;
  int32_t autoDeleteOff;
  void* lookupThread;
  volatile int32_t lookupEndRequest;
  volatile int32_t lookupEnded;
  int32_t receiving;
  int32_t sending;
};

extern NetworkState Network_State;

// The network lock, held through a CriticalSectionGuard.
CriticalSection* Network_Lock();

// The terminate callback of the network handle type: closes the socket and
// frees both rings.
int Network_TerminateHandle(HandleHeader* header);
int Network_LastSocketError();
