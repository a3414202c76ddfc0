#pragma once
// The integer ellipse walk that the software renderer and the hardware back
// ends share, so that their ellipses light the same pixels.
#include <algorithm>
#include <cstdint>

// A circle walk on the major radius whose minor-axis advances are thinned out
// by an accumulator, over one quarter from the end of the major axis (a = M,
// b = 0) towards the end of the minor axis. 64-bit values hold the same
// numbers the 32-bit walk would, and cannot wrap for any 32-bit radius.
struct EllipseWalk {
  struct Move {
    bool moved;        // a or b changed
    bool minorRaised;  // b changed
  };

  EllipseWalk(int64_t majorRadius, int64_t minorRadius)
      : m(minorRadius), threshold(majorRadius * majorRadius / minorRadius),
        A(3 - 2 * majorRadius), B(3 - 4 * majorRadius), a(majorRadius) {}

  Move Step() {
    if (A < 0) {
      SkipIdleMinorMoves();
      const bool raised = Accumulate();
      A += 4 * b + 2;
      B += 4 * b;
      return {raised, raised};
    }
    --a;
    if (B >= 0) {
      A -= 4 * a;
      B += 2 - 4 * a;
      return {true, false};
    }
    const bool raised = Accumulate();
    A += 4 * (b - a) + 2;
    B += 4 * (b - a) + 2;
    return {true, raised};
  }

  int64_t m, threshold, A, B, acc = 0, a, b = 0;

 private:
  bool Accumulate() {
    acc += m;
    if (acc < threshold) return false;
    acc -= threshold;
    ++b;
    return true;
  }

  // A flat ellipse makes up to M * M / m minor moves in a row that change
  // nothing but A, B and acc; all but the last of a run are done at once, so
  // the walk costs about M + m steps instead of M * M / m.
  void SkipIdleMinorMoves() {
    const int64_t untilMajor = (-A + 4 * b + 1) / (4 * b + 2);
    const int64_t untilRaise = (threshold - acc + m - 1) / m;
    const int64_t idle = std::min(untilMajor, untilRaise) - 1;
    A += idle * (4 * b + 2);
    B += idle * 4 * b;
    acc += idle * m;
  }
};
