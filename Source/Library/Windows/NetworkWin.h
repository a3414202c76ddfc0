#pragma once
// Sockets over Winsock; their events arrive as window messages.
#include <windows.h>

// The window procedure's handler of Network_SocketMessage.
LRESULT Network_HandleSocketMessage(HWND window, UINT message, WPARAM socket, LPARAM lParam);
