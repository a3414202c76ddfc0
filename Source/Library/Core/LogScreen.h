#pragma once
// The on-screen log: drawn over every frame by the present while it is
// active, that is while a drawer is set. The library sets none itself.

// Draws into the back screen with the draw settings the present gives it.
using LogScreenDrawer = int (*)();

// Null makes the log inactive.
int LogScreen_SetDrawer(LogScreenDrawer drawer);
int LogScreen_IsActive();
// The drawer's result; 0 while inactive.
int LogScreen_Draw();
