#pragma once

// Reloads the windows' images, the graphics cache and the icons: mode 0 after a device
// reset (the same handles), 1 after a screen-mode change (new handles).
void RestorePresentationGraphics(int mode);
