// The item form of the fitted loader: loads a picture fitted into a box and records what the
// loader learnt (format, animation, extension check, pixel size) in a catalogue item. Safe on any
// thread as long as the item is not shared.
#pragma once
#include "ImageFiles.h"

#include <QString>
#include <memory>

class TBitmap32;
class TImageItem;

// LoadImageFitted of FittedLoading.h (imaging/); on success Item (when set) gets Format, Animated,
// ExtensionMatches, Width and Height. On failure the item is left as it was and the error is the
// fitted loader's.
[[nodiscard]] TStatus LoadImageFitted(const QString& FileName, std::unique_ptr<TBitmap32>& Bitmap, TImageItem* Item,
                                      TResamplerKind Resampler, int& Width, int& Height, int KnownWidth,
                                      int KnownHeight, bool Sharpen, bool UseEXIFRotation);
