/*
 * Paces video samples against the graph's clock on the streaming thread, while the graph's calls
 * change state from other threads. The input pin forwards its calls to the renderer, where Receive
 * shows a sample, holds it or turns it away. Stop, Pause, Run and SetFlushing change the shared
 * stream state under streamLock_ and then set wake_, which sends a waiting Receive round its loop
 * to judge the sample again. Where both locks are taken, lock_ comes before streamLock_.
 */
#include "Windows/Media/DirectShowRendererWin.h"

// ---- the input pin ----

D_CRendererInputPin::D_CRendererInputPin(D_CBaseVideoRenderer* renderer)
    : D_CBaseInputPin(renderer, L"In"), renderer_(renderer) {}

HRESULT D_CRendererInputPin::CheckMediaType(const AM_MEDIA_TYPE* type) { return renderer_->CheckMediaType(type); }

HRESULT D_CRendererInputPin::CompleteConnect(IPin*) { return renderer_->SetMediaType(&type_); }

HRESULT D_CRendererInputPin::Deliver(IMediaSample* sample) { return renderer_->Receive(sample); }

STDMETHODIMP D_CRendererInputPin::EndOfStream() {
  renderer_->EndOfStream();
  return S_OK;
}

STDMETHODIMP D_CRendererInputPin::BeginFlush() {
  D_CBaseInputPin::BeginFlush();
  renderer_->SetFlushing(true);
  return S_OK;
}

STDMETHODIMP D_CRendererInputPin::EndFlush() {
  renderer_->SetFlushing(false);
  return D_CBaseInputPin::EndFlush();
}

// ---- the renderer ----

D_CBaseVideoRenderer::D_CBaseVideoRenderer(const CLSID& classId)
    : D_CBaseFilter(classId, AM_FILTER_MISC_FLAGS_IS_RENDERER),
      input_(this),
      seeking_(static_cast<IBaseFilter*>(this), &input_) {
  InitializeCriticalSection(&streamLock_);
  wake_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // ready_ and probed_ start signalled, so neither GetState nor WaitProbe blocks before a pause or
  // a probe has reset them.
  ready_ = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  probed_ = CreateEventA(nullptr, TRUE, TRUE, nullptr);
}

D_CBaseVideoRenderer::~D_CBaseVideoRenderer() {
  if (wake_) CloseHandle(wake_);
  if (ready_) CloseHandle(ready_);
  if (probed_) CloseHandle(probed_);
  DeleteCriticalSection(&streamLock_);
}

HRESULT D_CBaseVideoRenderer::QueryFilterInterface(REFIID riid, void** out) {
  if (!IsEqualIID(riid, IID_IMediaSeeking)) return E_NOINTERFACE;
  *out = static_cast<IMediaSeeking*>(&seeking_);
  // The seeking object is a member of the filter, so the reference handed out is counted on the
  // filter.
  AddRef();
  return S_OK;
}

STDMETHODIMP D_CBaseVideoRenderer::Stop() {
  D_CAutoLock hold(&lock_);
  const HRESULT hr = D_CBaseFilter::Stop();
  EnterCriticalSection(&streamLock_);
  streamState_ = State_Stopped;
  endOfStream_ = completionSent_ = prerolled_ = false;
  SetEvent(ready_);
  // Wakes a Receive still holding a sample; it then sees the stopped state and returns S_FALSE.
  SetEvent(wake_);
  LeaveCriticalSection(&streamLock_);
  return hr;
}

STDMETHODIMP D_CBaseVideoRenderer::Pause() {
  D_CAutoLock hold(&lock_);
  // Read before the base call changes it: the branches below depend on the state the pause came
  // from.
  const FILTER_STATE was = State();
  const HRESULT hr = D_CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  EnterCriticalSection(&streamLock_);
  // From a stop the pause waits for its first picture; from a run the
  // picture shown stays (and an unconnected renderer waits for nothing). A
  // pause again goes on waiting for the picture it waits for.
  if (was == State_Stopped && input_.Peer() && !endOfStream_) {
    prerolled_ = false;
    ResetEvent(ready_);
  } else if (was != State_Paused || endOfStream_ || !input_.Peer()) {
    prerolled_ = true;
    SetEvent(ready_);
  }
  streamState_ = State_Paused;
  SetEvent(wake_);
  LeaveCriticalSection(&streamLock_);
  return prerolled_ ? S_OK : S_FALSE;
}

STDMETHODIMP D_CBaseVideoRenderer::Run(REFERENCE_TIME start) {
  D_CAutoLock hold(&lock_);
  const HRESULT hr = D_CBaseFilter::Run(start);
  if (FAILED(hr)) return hr;
  EnterCriticalSection(&streamLock_);
  streamState_ = State_Running;
  streamStart_ = start;
  SetEvent(ready_);
  SetEvent(wake_);
  // The end may have arrived while paused, when it could not be reported; this run reports it.
  const bool complete = TakeCompletion();
  LeaveCriticalSection(&streamLock_);
  if (complete) SendCompletion();
  return S_OK;
}

STDMETHODIMP D_CBaseVideoRenderer::GetState(DWORD milliseconds, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = State();
  if (*state != State_Paused || WaitForSingleObject(ready_, milliseconds) == WAIT_OBJECT_0) return S_OK;
  return VFW_S_STATE_INTERMEDIATE;
}

bool D_CBaseVideoRenderer::TakeCompletion() {
  // Run and EndOfStream both ask, so whichever comes second finds the end due, and completionSent_
  // keeps it to one report per end.
  if (!endOfStream_ || completionSent_ || streamState_ != State_Running) return false;
  completionSent_ = true;
  return true;
}

void D_CBaseVideoRenderer::SendCompletion() {
  NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}

HRESULT D_CBaseVideoRenderer::Receive(IMediaSample* sample) {
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  for (;;) {
    EnterCriticalSection(&streamLock_);
    // Tested again on every pass, since a flush or stop may have come during the wait.
    if (flushing_ || streamState_ == State_Stopped) {
      LeaveCriticalSection(&streamLock_);
      return S_FALSE;
    }
    if (endOfStream_) {
      LeaveCriticalSection(&streamLock_);
      return VFW_E_SAMPLE_REJECTED_EOS;
    }
    bool show = false;
    DWORD waitMs = INFINITE;
    const bool probed = probeCount_ < probeWanted_;
    if (probed) {
      // An untimed sample still counts towards the probe, with -1 as its time.
      probeTimes_[probeCount_++] = timed ? input_.SegmentStart() + start : -1;
      if (probeCount_ == probeWanted_) SetEvent(probed_);
    }
    if (streamState_ == State_Paused) {
      // The first picture of a pause is shown; the rest wait for the run
      // (or are only counted by a probe).
      show = !prerolled_;
      // Claimed under the lock before drawing, so the next sample of this pause does not count as
      // the first.
      prerolled_ = true;
      if (!show && probed) {
        LeaveCriticalSection(&streamLock_);
        return S_OK;
      }
    } else {
      IReferenceClock* clock = Clock();
      REFERENCE_TIME now = 0;
      // Without a stamp or a working clock there is nothing to wait for, so the sample is shown at
      // once, as is a late one.
      if (!timed || !clock || FAILED(clock->GetTime(&now)) || now >= streamStart_ + start) {
        show = true;
      } else {
        // Times are in 100 ns units, 10000 to the millisecond; the extra one rounds up. A sample
        // 25000 units early waits 2 + 1 = 3 ms.
        waitMs = static_cast<DWORD>((streamStart_ + start - now) / 10000 + 1);
      }
    }
    if (show) {
      LeaveCriticalSection(&streamLock_);
      DoRenderSample(sample);
      // Set only after drawing, so a GetState waiting on the pause returns once the picture has
      // been shown.
      SetEvent(ready_);
      return S_OK;
    }
    // Reset under the lock that guards the state: a change made after the unlock sets the event
    // again and is not missed.
    ResetEvent(wake_);
    LeaveCriticalSection(&streamLock_);
    WaitForSingleObject(wake_, waitMs);
  }
}

void D_CBaseVideoRenderer::EndOfStream() {
  EnterCriticalSection(&streamLock_);
  if (flushing_ || streamState_ == State_Stopped) {
    LeaveCriticalSection(&streamLock_);
    return;
  }
  endOfStream_ = true;
  SetEvent(ready_);
  // A stream shorter than the probe must still end WaitProbe.
  SetEvent(probed_);
  const bool complete = TakeCompletion();
  LeaveCriticalSection(&streamLock_);
  if (complete) SendCompletion();
}

void D_CBaseVideoRenderer::SetFlushing(bool flushing) {
  EnterCriticalSection(&streamLock_);
  flushing_ = flushing;
  if (!flushing) {
    // After a seek the stream starts again: its end is to come, and a
    // paused renderer shows the first picture of the new position.
    endOfStream_ = completionSent_ = false;
    if (streamState_ == State_Paused) {
      prerolled_ = false;
      ResetEvent(ready_);
    }
  }
  SetEvent(wake_);
  LeaveCriticalSection(&streamLock_);
}

void D_CBaseVideoRenderer::StartProbe(int count) {
  EnterCriticalSection(&streamLock_);
  // Clamped to the array: 20 becomes 16, and -3 becomes 0, which starts no probe.
  probeWanted_ = count < 0 ? 0 : count > kProbeSamples ? kProbeSamples : count;
  probeCount_ = 0;
  if (probeWanted_ > 0) ResetEvent(probed_);
  LeaveCriticalSection(&streamLock_);
}

bool D_CBaseVideoRenderer::WaitProbe(DWORD milliseconds) {
  return WaitForSingleObject(probed_, milliseconds) == WAIT_OBJECT_0;
}

// Also ends a probe that fell short: with 5 of 16 samples in, the wanted count drops to 5, and
// later paused samples are held again instead of counted.
int D_CBaseVideoRenderer::ProbedTimes(int64_t* times, int max) {
  EnterCriticalSection(&streamLock_);
  const int count = probeCount_ < max ? probeCount_ : max;
  for (int i = 0; i < count; ++i) times[i] = probeTimes_[i];
  // Taken: the samples flow as usual again.
  probeWanted_ = probeCount_;
  LeaveCriticalSection(&streamLock_);
  return count;
}

