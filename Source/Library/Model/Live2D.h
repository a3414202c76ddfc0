#pragma once
// The Live2D manager: the handle type of Live2D models, the Cubism core
// library and the Live2D shader pack of the running back end. No game loads
// a Live2D model; without the core library Live2D is simply off.
#include <cstddef>
#include <cstdint>

#include "Core/Handle.h"
#include "Files/ArchiveTable.h"

class D_CubismObject;
struct Live2D_IdTable;

struct Live2DModelHandleEntry {
  HandleHeader header;
  int32_t counters[2];
  float scales[2];
  int32_t mode;
  int32_t selection;
  D_CubismObject* model;  // owned by the handle
};

// One built-in shader pack: Base64 text over an LZ stream of an archive,
// decoded in place the first time it is set up (the flag and the stream's
// size survive a terminate, so a restart decodes it once only).
struct Live2DShaderPack {
  char* text;
  int32_t decoded;
  uint64_t streamSize;
};

struct Live2DState {
  int32_t initialised;
  int32_t direct3D11;  // the back end was Direct3D 11 at start
  Live2D_IdTable* idTable;
  ArchiveObject shaderArchive;
  void* shaderImage;  // the archive's decoded image, owned here
};
extern Live2DState Live2D_State;
extern Live2DShaderPack Live2D_D3D9Pack;
extern Live2DShaderPack Live2D_D3D11Pack;

// 0 on success or when already initialised; -1 after undoing everything.
int Live2D_Initialize();
// Always 0; safe when nothing was started.
int Live2D_Terminate();
int Live2D_DeleteAllModelHandles();
int Live2D_InitializePlatform();
int Live2D_TerminatePlatform();
int Live2D_SetupShaderCode(Live2DShaderPack* pack);
int Live2D_InitModelHandle(HandleHeader* header);
int Live2D_TerminateModelHandle(HandleHeader* header);

// The packs' text, written by the build.
extern char Graphics_Live2D_D3D9PackText[];
extern char Graphics_Live2D_D3D11PackText[];
