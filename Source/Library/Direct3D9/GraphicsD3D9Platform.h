#pragma once
// The Direct3D 9 back end's platform functions that the graphics core
// reaches through its dispatchers. So far: the shader constant upload.
#include "Direct3D9/GraphicsD3D9Shader.h"

// Sends count registers of a bank from `values`, or, with none, as the
// effective layers hold them (zero where no layer does), and records them as
// sent. Sent to the device only while the built-in shaders are usable.
// -1 without a device or for registers outside the bank; 0 for a bank
// outside 0-5.
int Graphics_D3D9_ShaderConstBank_Upload(D3D9ShaderConstBankSet* set, int bank, int first, const void* values,
                                         int count);
