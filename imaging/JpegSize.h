// A JPEG file's pixel size from its headers, without decoding the picture.
#pragma once
#include "TRect.h"

class QString;

// Size := the frame's width and height, (0, 0) when the file is missing or no JPEG;
// the result tells which.
bool GetJpegSize(const QString& FileName, TPoint& Size);
