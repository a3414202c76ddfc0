#pragma once
// A video renderer on the library's DirectShow base layer: one input pin,
// each sample shown when the graph's clock reaches its time, a pause that
// shows the first picture and then holds the stream, the end of the stream
// reported to the graph, and the graph's seeking passed upstream.
//
// The streaming thread waits for a sample's time holding no lock, woken by
// every state change and flush: the graph's calls on the main thread never
// wait for it, and its waits never keep the graph from stopping.
#include "Windows/Media/DirectShowBaseWin.h"

class D_CBaseVideoRenderer;

class D_CRendererInputPin : public D_CBaseInputPin {
 public:
  explicit D_CRendererInputPin(D_CBaseVideoRenderer* renderer);
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  // Hands the connected type to the renderer.
  HRESULT CompleteConnect(IPin* peer) override;
  HRESULT Deliver(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

 private:
  D_CBaseVideoRenderer* renderer_;
};

class D_CBaseVideoRenderer : public D_CBaseFilter {
 public:
  explicit D_CBaseVideoRenderer(const CLSID& classId);
  ~D_CBaseVideoRenderer() override;

  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  // Paused, the state stays intermediate until the first picture or the end
  // of the stream has arrived (waiting at most `milliseconds`).
  STDMETHODIMP GetState(DWORD milliseconds, FILTER_STATE* state) override;
  int PinCount() override { return 1; }
  D_CBasePin* PinAt(int index) override { return index == 0 ? &input_ : nullptr; }
  HRESULT QueryFilterInterface(REFIID riid, void** out) override;

  // Paused from a stop, the stream's first `count` samples come (the first
  // shown, the rest only counted, at most kProbeSamples) and their media
  // times are kept; WaitProbe waits for them, or the end of the stream.
  static constexpr int kProbeSamples = 16;
  void StartProbe(int count);
  bool WaitProbe(DWORD milliseconds);
  // The probe's media times (segment start + stamp), in arrival order.
  int ProbedTimes(int64_t* times, int max);

  // S_OK for a type the renderer shows.
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) = 0;
  // The type the input is connected with.
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
  // Shows one sample (streaming thread).
  virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;

 private:
  friend class D_CRendererInputPin;
  HRESULT Receive(IMediaSample* sample);
  void EndOfStream();
  void SetFlushing(bool flushing);
  // Under streamLock_: EC_COMPLETE is due (the end reached while running).
  bool TakeCompletion();
  void SendCompletion();

  D_CRendererInputPin input_;
  D_CSeekingPassThrough seeking_;
  // The streaming side's view of the state, under streamLock_.
  CRITICAL_SECTION streamLock_;
  FILTER_STATE streamState_ = State_Stopped;
  REFERENCE_TIME streamStart_ = 0;
  bool flushing_ = false;
  bool endOfStream_ = false;
  bool completionSent_ = false;
  bool prerolled_ = false;
  int probeWanted_ = 0, probeCount_ = 0;
  int64_t probeTimes_[kProbeSamples] = {};
  HANDLE probed_;  // manual reset: set once the probe has its samples
  HANDLE wake_;   // manual reset: set at every change the streaming side waits for
  HANDLE ready_;  // manual reset: set while the state is not intermediate
};
