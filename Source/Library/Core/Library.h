#pragma once
// The library's start and end: every module in its fixed order, with the
// platform's own steps (Windows/LibraryWin.h) at their places in it. The
// public entries around these bodies take the API lock.

// 0 started, -1 the start failed and ended what it had started. 0 at once
// while started.
int Library_InitializeCore();
// Ends every module in reverse order and closes the log. 0 at once while
// not started.
int Library_TerminateCore();
