#include "Windows/ModelBackendsWin.h"

#include "Model/ModelPlatform.h"

const ModelBackend* MV1_BackendsBySelector[3] = {nullptr, nullptr, nullptr};
