/*
 * Defines the selector-indexed table through which the Direct3D model halves are reached.
 */
#include "Windows/ModelBackendsWin.h"

#include "Direct3D11/ModelD3D11.h"
#include "Direct3D9/ModelD3D9.h"
#include "Model/ModelPlatform.h"

const ModelBackend* MV1_BackendsBySelector[3] = {nullptr, &MV1_D3D9_Backend, &MV1_D3D11_Backend};
