// The image views' own pointer shapes, by screen cursor number: 1 the open hand (a picture that
// can be dragged), 2 the grabbing hand (a drag under way), 3 the magnifier. GUI thread only,
// after the application object exists.
#pragma once

#include <QCursor>

constexpr int crHand1 = 1;
constexpr int crHand2 = 2;
constexpr int crMagnifier = 3;

// Builds the three shapes once (later calls do nothing).
void LoadImageViewCursors();
// The shape of a cursor number; unknown numbers give the arrow.
[[nodiscard]] QCursor ImageViewCursor(int Number);
