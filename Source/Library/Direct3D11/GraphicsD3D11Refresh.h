#pragma once
// Every cached draw setting of the Direct3D 11 back end sent to the device
// again through its own setters, none skipped: the settings half of a
// restore that keeps the device's objects.

// Vertices still waiting are discarded; the next draw prepares anew. 0, or
// -1 without a device.
int Graphics_D3D11_StateCache_RefreshSettings();
