// The viewer's own pointer shapes, by screen cursor number: 11 cross (the default), 12 left,
// 13 right, 14 up, 15 down; drawn in code. GUI thread only, after the application object exists.
#pragma once

#include <QCursor>

constexpr int crViewerCross = 11;
constexpr int crViewerLeft = 12;
constexpr int crViewerRight = 13;
constexpr int crViewerUp = 14;
constexpr int crViewerDown = 15;
// No pointer at all.
constexpr int crViewerNone = -1;

// Builds the five shapes once (later calls do nothing).
void LoadViewerCursors();
// The shape of a cursor number; crViewerNone is the blank pointer, unknown numbers the arrow.
[[nodiscard]] QCursor ViewerCursor(int Number);
