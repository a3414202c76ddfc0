#pragma once
// The per-pixel transparent (layered) window: the picture is handed to the
// system with UpdateLayeredWindow instead of being painted into the client.
struct BASEIMAGE;

// Both layered-window flags of the window state set.
bool Window_IsLayered();
// Puts the image at the client area's top-left of the library window, as
// premultiplied 32-bit pixels with the image's alpha (opaque without one);
// the rest of the window becomes transparent. The window gets the layered
// style when it lacks it. 0, or -1 when the system refused.
int Window_UpdateLayeredFromBackBuffer(const BASEIMAGE* image);
