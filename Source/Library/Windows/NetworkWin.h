#pragma once
// Sockets over Winsock; their events arrive as window messages.
#include <windows.h>

// The window message that carries socket events, and the window
// procedure's handler of it.
constexpr UINT Network_SocketMessage = 0x505;
LRESULT Network_HandleSocketMessage(HWND window, UINT message, WPARAM socket, LPARAM lParam);
