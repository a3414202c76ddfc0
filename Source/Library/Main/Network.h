#pragma once
// Network sockets.

int Network_ProcessMessages(bool deleteClosed);
int Network_Terminate();
