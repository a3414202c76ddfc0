#pragma once
// What both hardware back ends do with an unpacked shader pack.
struct D3D11ShaderCode;

// Many of a pack's entries are the same code: the records are pointed at
// one copy of each distinct entry in a block of their own, and the unpacked
// block is freed. Returns the block that now holds the code (freed with
// Memory_Free); where that block cannot be had, the unpacked one stays.
void* Graphics_KeepDistinctShaderEntries(void* unpacked, D3D11ShaderCode* records, int count);
