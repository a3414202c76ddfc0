#include "InputString.h"

// No key input exists yet.
int InputChar_Initialize() { return 0; }
int InputChar_Terminate() { return 0; }
int KeyInput_ProcessFrame() { return 0; }
