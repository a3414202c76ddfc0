// A stand-in for the Cubism core library: it exports the entry points the
// Live2D manager looks up (each variant's .def leaves some out) and does
// nothing. Built with REFUSE_LOAD it is a library that will not load.
#include <windows.h>

#define LIVE2D_CORE_ENTRIES(X)                                                                                    \
  X(csmGetVersion) X(csmGetLatestMocVersion) X(csmGetMocVersion) X(csmGetLogFunction) X(csmSetLogFunction)      \
  X(csmReviveMocInPlace) X(csmGetSizeofModel) X(csmInitializeModelInPlace) X(csmUpdateModel)                    \
  X(csmReadCanvasInfo) X(csmGetParameterCount) X(csmGetParameterIds) X(csmGetParameterMinimumValues)           \
  X(csmGetParameterMaximumValues) X(csmGetParameterDefaultValues) X(csmGetParameterValues) X(csmGetPartCount) \
  X(csmGetPartIds) X(csmGetPartOpacities) X(csmGetPartParentPartIndices) X(csmGetDrawableCount)              \
  X(csmGetDrawableIds) X(csmGetDrawableConstantFlags) X(csmGetDrawableDynamicFlags)                           \
  X(csmGetDrawableTextureIndices) X(csmGetDrawableDrawOrders) X(csmGetDrawableRenderOrders)                   \
  X(csmGetDrawableOpacities) X(csmGetDrawableMaskCounts) X(csmGetDrawableMasks) X(csmGetDrawableVertexCounts) \
  X(csmGetDrawableVertexPositions) X(csmGetDrawableVertexUvs) X(csmGetDrawableIndexCounts)                    \
  X(csmGetDrawableIndices) X(csmResetDrawableDynamicFlags)

#define DEFINE_ENTRY(name) \
  extern "C" int name() { return 0; }
LIVE2D_CORE_ENTRIES(DEFINE_ENTRY)

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
#ifdef REFUSE_LOAD
  return reason != DLL_PROCESS_ATTACH;
#else
  (void)reason;
  return TRUE;
#endif
}
