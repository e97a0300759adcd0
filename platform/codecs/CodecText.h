// Inside the codecs: each decoder and encoder writes its message into a string as it goes; the
// public entry points (PngCodec.h and the others) hand that message on in a TStatus. Not for use
// outside this folder.
#pragma once
#include "vdError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBitmap32;
class TCodecSource;
class TDecodeReservation;
struct TGifImage;

namespace CodecText {

bool PngDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, std::string& Error,
               TDecodeReservation* Keep = nullptr);
bool PngDecode(TCodecSource& Source, TBitmap32& Out, bool& HasAlpha, std::string& Error,
               TDecodeReservation* Keep = nullptr);
bool PngEncode(const TBitmap32& Bitmap, std::vector<uint8_t>& Out, std::string& Error);
bool BmpDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, std::string& Error,
               TDecodeReservation* Keep = nullptr);
bool BmpDecode(TCodecSource& Source, TBitmap32& Out, bool& HasAlpha, std::string& Error,
               TDecodeReservation* Keep = nullptr);
bool BmpDecodeIconDib(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, std::string& Error,
                      TDecodeReservation* Keep = nullptr);
bool TiffDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, std::string& Error,
                TDecodeReservation* Keep = nullptr);
bool TiffDecode(TCodecSource& Source, TBitmap32& Out, bool& HasAlpha, std::string& Error,
                TDecodeReservation* Keep = nullptr);
bool TiffEncode(const TBitmap32& Bitmap, std::vector<uint8_t>& Out, std::string& Error);
bool IcoDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, std::string& Error,
               TDecodeReservation* Keep = nullptr);
bool GifDecode(const uint8_t* Data, size_t Size, bool FirstFrameOnly, TGifImage& Gif, std::string& Error);
bool GifDecode(TCodecSource& Source, bool FirstFrameOnly, TGifImage& Gif, std::string& Error);
bool GifEncode(const TBitmap32& Bitmap, std::vector<uint8_t>& Out, std::string& Error);

// Ok, or the codec's message as the error's (a plain one when the codec gave none).
inline TStatus Status(bool Ok, const std::string& Error)
{
    if (Ok)
        return {};
    return TError{QString::fromStdString(Error.empty() ? "The picture data cannot be read" : Error), {}, {}};
}

} // namespace CodecText
