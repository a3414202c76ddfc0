/*
 * Defines one dispatcher per routed operation; each looks up the back end anew on every call, so
 * nothing is cached when the selector changes.
 */
#include "Model/ModelPlatform.h"

#include <cstdint>

#include "Graphics/GraphicsDispatch.h"
#include "Windows/ModelBackendsWin.h"

namespace {

const ModelBackend* SelectedBackend() {
  // As unsigned, a selector of -1 becomes 4294967295, so one comparison bounds both ends.
  const auto selector = static_cast<uint32_t>(GraphicsBackendSelector);
  return selector < 3 ? MV1_BackendsBySelector[selector] : nullptr;
}

}  // namespace

#define ZAZUZ_MODEL_DISPATCHER(operation, parameters, arguments)             \
  int MV1_##operation##_Platform parameters {                                \
    const ModelBackend* backend = SelectedBackend();                         \
    return backend && backend->operation ? backend->operation arguments : 0; \
  }
ZAZUZ_MODEL_ROUTED_OPERATIONS(ZAZUZ_MODEL_DISPATCHER)
#undef ZAZUZ_MODEL_DISPATCHER
