#include "Model/Live2D.h"

// The Cubism core is not loaded yet.
int Live2D_Initialize() { return 0; }
int Live2D_Terminate() { return 0; }
