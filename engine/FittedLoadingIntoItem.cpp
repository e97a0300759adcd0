/*
 * Runs the fitted loader with a local info record and returns its error unchanged on failure. Only
 * on success are the format, animation flag, extension check and pixel size copied into the item.
 */
#include "FittedLoadingIntoItem.h"

#include "FittedLoading.h"
#include "vdImageItem.h"

TStatus LoadImageFitted(const QString& FileName, std::unique_ptr<TBitmap32>& Bitmap, TImageItem* Item,
                        TResamplerKind Resampler, int& Width, int& Height, int KnownWidth, int KnownHeight,
                        bool Sharpen, bool UseEXIFRotation)
{
    TFittedImageInfo info;
    if (TStatus loaded = LoadImageFitted(FileName, Bitmap, &info, Resampler, Width, Height, KnownWidth, KnownHeight,
                                         Sharpen, UseEXIFRotation);
        !loaded)
        return loaded;
    // A null item skips the copy.
    if (Item) {
        Item->Format = info.Format;
        Item->Animated = info.Animated;
        Item->ExtensionMatches = info.ExtensionMatches;
        Item->Width = info.Width;
        Item->Height = info.Height;
    }
    return {};
}
