#pragma once
// The input of strings, in one include: key-input handles, their drawing,
// the input character ring and the IME.
#include "Input/IME.h"
#include "Input/InputChar.h"
#include "Input/KeyInput.h"
#include "Input/KeyInputDraw.h"
