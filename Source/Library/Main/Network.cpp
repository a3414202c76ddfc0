#include "Network.h"

// Networking is never started in this program: both have nothing to do.
int Network_ProcessMessages(bool) { return 0; }
int Network_Terminate() { return 0; }
