#pragma once
// The model halves of this platform's hardware back ends, by graphics
// selector: none (0), Direct3D 9 (1), Direct3D 11 (2). A null entry draws no
// models. Tests may put a recording half in an entry's place.
struct ModelBackend;

extern const ModelBackend* MV1_BackendsBySelector[3];
