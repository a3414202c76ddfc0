#pragma once
// CPU-side images, the base-image manager and the random-number seed.
#include <cstdint>

// 0, or -1 when the manager is already started.
int BaseImage_InitializeManager();
// 0, or -1 when the manager was not started.
int BaseImage_TerminateManager();

// Seeds the library's random-number generator.
int Random_Seed(uint32_t seed);
