#include "Model/Model.h"

// No model kinds exist yet.
int MV1_Initialize() { return 0; }
int MV1_Terminate() { return 0; }
