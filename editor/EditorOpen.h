// The editor's open, done off the window's thread: the whole picture decoded for editing,
// turned upright by its EXIF orientation, the JPEG's metadata read for its saves, and the
// fitted view drawn from it, so that the window only takes the results over.
//
// Threads: DecodeForEditing runs on the editor's image loader's worker (any thread); it touches
// nothing of the window.
#pragma once
#include "JpegMetadata.h"
#include "TBitmap32.h"
#include "TRect.h"
#include "vdImageLoader.h"

#include <QString>

#include <functional>
#include <memory>

struct TEditorOpenRequest {
    QString FileName;
    // The item's format code (imaging's TImageFormat).
    uint8_t Format = 0;
    // Viewer.UseEXIFRotation: a JPEG is turned upright and its saves then reset the orientation.
    bool UseExifRotation = true;
    // The view's client size when the picture is shown fitted, else (0, 0): the fitted view is
    // then drawn here too (a JPEG that is not turned as its rows decode).
    TPoint FitBox{0, 0};
    // Memory the decode may take over when the sizes agree (the picture before); may be null.
    std::shared_ptr<TBitmap32> Reuse;
};

// What the open makes besides the picture.
struct TEditorOpened {
    // The JPEG's metadata (empty for other formats or when it cannot be read).
    TJpegMetadata Metadata;
    // The EXIF orientation that was applied (-1 none).
    int Orientation = -1;
    // The fitted view (the linear resampler over opaque black), drawn when FitBox was given and
    // the picture does not fit as it is; empty otherwise.
    TBitmap32 Fitted;
    // Fitted holds the whole picture's fitted drawing.
    bool FittedDrawn = false;
};

// The picture in Result.Bitmap (its own size, upright, the linear resampler); Failed with the
// decoder's own message otherwise, or with no message when Superseded said so between steps.
[[nodiscard]] TLoadedImage DecodeForEditing(const TEditorOpenRequest& Request, TEditorOpened& Out,
                                            const std::function<bool()>& Superseded = nullptr);
