#pragma once
// The platform sound decoders.

int SoundConv_InitializePlatform();
int SoundConv_TerminatePlatform();
