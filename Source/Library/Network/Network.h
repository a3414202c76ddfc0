#pragma once
// Network sockets: TCP network handles driven by the socket window message.
// Nothing in this program starts networking, so every operation gives its
// not-started result; the handle, its rings and the wire framing are complete
// for a program that does.

// 1 on success, -1 on failure: a pending connection of the listening handle
// becomes a new network handle.
int AcceptNetWork();
// 0, or -1 for a bad, closing, unconnected or failed handle.
int RecvSocket(int handle);
int SendSocket(int handle);
// Deletes, with deleteClosed, the handles the peer closed or that failed,
// then dispatches the pending socket messages.
int Network_ProcessMessages(bool deleteClosed);
// One log line with the socket library's last error; always -1.
int Network_Log(const wchar_t* formatText, ...);
int Network_Terminate();
