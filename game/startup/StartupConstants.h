#pragma once

// Values the start-up and the system keys share with the library's window.

// The game's icon in the executable's resources.
constexpr int kGameIconResource = 100;
// The library's window styles: the normal frame (resizable, with a caption)
// and the frameless one.
constexpr int kNormalWindowStyle = 7;
constexpr int kFramelessWindowStyle = 2;
