// CreateThumbnail: the synchronous thumbnail creator the workers (and GenerateThumb) run, with
// what it needs (TThumbParams) and what it learns (TThumbResult). Knows nothing of threads or items.
#pragma once
#include "ConfigurationManager.h"
#include "FileQueries.h"
#include "vdFailedDecodes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class TBitmap32;

// What the thumbnail creator needs: a copy of the settings in force.
struct TThumbParams {
    TThumbnailSettings Thumbnail;
    bool UseEXIFRotation = true;
};

// What the creator learnt; handed back by value.
struct TThumbResult {
    bool Ok = false;
    std::unique_ptr<TBitmap32> Thumbnail;
    uint8_t Format = 0;
    bool ExtensionMatches = true;
    bool Animated = false;
    int Width = 0;
    int Height = 0;
    int64_t Size = 0;
    TDateTime Created = 0;
    TDateTime Modified = 0;
    int64_t Hash = 0;
    // The thumbnail encoded as the thumbnail database stores it (JPEG at quality 95).
    QByteArray Jpeg;
    // Why the creator failed (the decoder's words, or what it threw), kept for the log; empty
    // otherwise.
    QString Error;
    // Filled in by a worker: the file it tried; on a failure also the file's stamp read before the
    // decode (Size -1 when it could not be read) and whether the decode was refused memory (then
    // the failure says nothing about the file and is not remembered). TooLarge: refused because
    // the picture needs more than the whole decode budget (Error says so); it is listed as
    // unreadable, but not remembered, as the budget may be larger another time.
    QString FileName;
    TFileStamp Stamp;
    bool Refused = false;
    bool TooLarge = false;
};

// Decodes FileName fitted into the thumbnail box, reads the file's size and times, hashes the
// thumbnail and encodes it for storing. Safe on any thread. False (and no thumbnail, the cause in
// Result.Error) when the file cannot be decoded.
[[nodiscard]] bool CreateThumbnail(const QString& FileName, const TThumbParams& Params, TThumbResult& Result);
