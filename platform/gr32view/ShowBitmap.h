// Puts a TBitmap32's pixels on a widget 1:1 through QPainter, shown opaque (the alpha bytes are
// ignored, as a plain blit would): a view of the pixels without a copy when the area is opaque
// already, a copy with the alpha set only when it is not.
#pragma once
#include "TBitmap32.h"

class QPainter;
class QRect;

// Draws the pixels of Area (in bitmap coordinates, clipped to it) at the same place.
void ShowBitmapOpaque(QPainter& Painter, const TBitmap32& Bitmap, const QRect& Area);
