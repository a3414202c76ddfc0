// The socket message of the window procedure.
#include "Main/Windows/WindowInternal.h"

// Networking never starts in this program: no handle has the socket.
LRESULT Network_HandleSocketMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
