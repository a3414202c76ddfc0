#pragma once
// What the device wrappers of both Direct3D back ends share: the release of
// any COM object (the platform's other COM users' too), and the asynchronous-safe form of a wrapper, which hands a
// load thread's call to the main thread (the devices are single-threaded)
// and waits for its result.
#include <unknwn.h>

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "Core/ASyncLoad.h"

inline ULONG IUnknown_Release(IUnknown* object) { return object->Release(); }

// Releases a COM object and clears the pointer; with `release`, through the
// back end's wrapper that counts its objects.
template <typename T>
void ReleaseCom(T*& object) {
  if (object) object->Release();
  object = nullptr;
}
template <typename T>
void ReleaseCom(T*& object, ULONG (*release)(T*)) {
  if (object) release(object);
  object = nullptr;
}

// The wrapper's arguments and the load-thread flag. With the flag 0 it is the
// wrapper itself; else the call runs on the main thread (OnMainThread) while
// the load thread waits, and a request that cannot be queued gives -1.
template <auto Wrapper>
struct MainThreadCall;
template <typename R, typename... A, R (*Wrapper)(A...)>
struct MainThreadCall<Wrapper> {
  static int32_t OnMainThread(MainThreadRequest* request) {
    auto& arguments = *static_cast<std::tuple<A...>*>(request->arguments);
    if constexpr (std::is_void_v<R>) {
      std::apply(Wrapper, arguments);
      return 0;
    } else {
      return static_cast<int32_t>(std::apply(Wrapper, arguments));
    }
  }
  static R AsyncSafe(A... arguments, int fromLoaderThread) {
    if (!fromLoaderThread) return Wrapper(arguments...);
    std::tuple<A...> packed(arguments...);
    MainThreadRequest request{};
    request.function = &OnMainThread;
    request.arguments = &packed;
    const int32_t result = ASyncLoad_RequestMainThreadCall(&request);
    if constexpr (!std::is_void_v<R>) return static_cast<R>(result);
  }
};
