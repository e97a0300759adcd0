/*
 * Decodes one file fitted into the thumbnail box, then fills a TThumbResult with the decoder's
 * format facts, the file's size and times, a difference hash and a JPEG copy; it returns false
 * only when the decode fails or yields no pixels.
 */
#include "vdThumbCreator.h"

#include "DifferenceHash.h"
#include "FittedLoading.h"
#include "ImageFiles.h"
#include "JpegCodec.h"
#include "TBitmap32.h"

#include <exception>
#include <string>
#include <vector>

namespace {

// The quality the thumbnail database keeps its JPEGs at.
constexpr uint8_t kThumbJpegQuality = 95;

} // namespace

bool CreateThumbnail(const QString& FileName, const TThumbParams& Params, TThumbResult& Result)
{
    // Reset first so a reused result keeps nothing from an earlier file.
    Result = TThumbResult{};
    int width = Params.Thumbnail.BoxWidth();
    int height = Params.Thumbnail.BoxHeight();
    TFittedImageInfo info;
    std::unique_ptr<TBitmap32> bitmap;
    if (const TStatus loaded = LoadImageFitted(FileName, bitmap, &info, Params.Thumbnail.Resampler, width, height, 0,
                                               0, Params.Thumbnail.Sharpen, Params.UseEXIFRotation);
        !loaded) {
        Result.Error = loaded.Error().FullText();
        return false;
    }
    // An empty decode fails without setting Error.
    if (!bitmap || bitmap->Empty())
        return false;
    Result.Format = info.Format;
    Result.ExtensionMatches = info.ExtensionMatches;
    Result.Animated = info.Animated;
    // A zero or negative decoded size falls back to the box, e.g. width 0 with a 200-wide box
    // reports 200.
    Result.Width = info.Width > 0 ? info.Width : width;
    Result.Height = info.Height > 0 ? info.Height : height;
    // Unreadable file facts still leave the thumbnail usable, with size and both times zero.
    if (!GetFileSizeAndTimes(FileName, Result.Size, Result.Created, Result.Modified)) {
        Result.Size = 0;
        Result.Created = Result.Modified = 0;
    }
    Result.Hash = ComputeDHash(bitmap.get());
    // Left empty when the encode fails: the save encodes it then.
    try {
        std::vector<uint8_t> jpeg;
        if (JpegEncode(*bitmap, kThumbJpegQuality, jpeg))
            Result.Jpeg = QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
    } catch (const std::exception&) {
        Result.Jpeg.clear();
    }
    // Moved last, after hashing and encoding have read the bitmap.
    Result.Thumbnail = std::move(bitmap);
    Result.Ok = true;
    return true;
}
