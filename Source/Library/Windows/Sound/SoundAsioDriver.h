/*
 * Lays out the structures and the virtual table through which a host and an ASIO driver call each
 * other. The host queries, sets up and starts the driver through IAsio; the driver then calls back
 * through AsioCallbacks to have its buffers filled.
 */
#pragma once
// The ASIO driver interface as the drivers implement it: COM's three
// entries, then the driver's own, called with the compiler's member
// convention. Shared by the output and the tests' stand-in driver.
#include <windows.h>

#include <unknwn.h>

using AsioError = long;
using AsioBool = long;
using AsioSampleRate = double;

struct AsioChannelInfo {
  long channel;
  AsioBool isInput;
  AsioBool isActive;
  long channelGroup;
  long type;
  char name[32];
};

// The caller names the channel and createBuffers fills in the two halves of its double buffer; the
// index given to bufferSwitch picks the half.
struct AsioBufferInfo {
  AsioBool isInput;
  long channelNumber;
  void* buffers[2];
};

struct AsioCallbacks {
  void (*bufferSwitch)(long index, AsioBool directProcess);
  void (*sampleRateDidChange)(AsioSampleRate rate);
  long (*asioMessage)(long selector, long value, void* message, double* opt);
  void* (*bufferSwitchTimeInfo)(void* time, long index, AsioBool directProcess);
};

// Calls reach the driver by position in the virtual table, so the order and signatures must stay:
// one entry moved or dropped would send every later call to the wrong function.
struct IAsio : public IUnknown {
  virtual AsioBool init(void* window) = 0;
  virtual void getDriverName(char* name) = 0;
  virtual long getDriverVersion() = 0;
  virtual void getErrorMessage(char* text) = 0;
  virtual AsioError start() = 0;
  virtual AsioError stop() = 0;
  virtual AsioError getChannels(long* inputs, long* outputs) = 0;
  virtual AsioError getLatencies(long* input, long* output) = 0;
  virtual AsioError getBufferSize(long* minimum, long* maximum, long* preferred, long* granularity) = 0;
  virtual AsioError canSampleRate(AsioSampleRate rate) = 0;
  virtual AsioError getSampleRate(AsioSampleRate* rate) = 0;
  virtual AsioError setSampleRate(AsioSampleRate rate) = 0;
  virtual AsioError getClockSources(void* clocks, long* count) = 0;
  virtual AsioError setClockSource(long reference) = 0;
  virtual AsioError getSamplePosition(void* position, void* stamp) = 0;
  virtual AsioError getChannelInfo(AsioChannelInfo* info) = 0;
  virtual AsioError createBuffers(AsioBufferInfo* infos, long channels, long bufferSize, AsioCallbacks* callbacks) = 0;
  virtual AsioError disposeBuffers() = 0;
  virtual AsioError controlPanel() = 0;
  virtual AsioError future(long selector, void* option) = 0;
  virtual AsioError outputReady() = 0;
};
