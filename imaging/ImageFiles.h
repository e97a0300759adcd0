// Entry points for image files: format and resampler codes, type detection by extension and by
// first bytes, loading any supported file into a TBitmap32 at full size, saving by extension and
// the scaled JPEG decoder. Plain functions, safe on any thread (each call on its own bitmap and
// stream); a returned bitmap belongs to the caller. Loaders never throw for bad or missing files:
// they report failure by a failed TResult/TStatus whose message is the decoder's or the system's
// own words.
#pragma once
#include "vdError.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

class QByteArray;
class QIODevice;
class TBitmap32;
class TDecodeReservation;

// Format codes, stored in the catalogue and passed to scripts.
using TImageFormat = uint8_t;
constexpr TImageFormat ifUnknown = 0;
constexpr TImageFormat ifBMP = 1;
constexpr TImageFormat ifGIF = 2;
constexpr TImageFormat ifIFF = 3;
constexpr TImageFormat ifJPEG = 4;
constexpr TImageFormat ifPNG = 5;
constexpr TImageFormat ifTIFF = 6;
constexpr TImageFormat ifICO = 7;

// Resampler codes of every resampler setting: 0 nearest, 1 draft, 2 linear, 3 cosine, 4 Lanczos.
using TResamplerKind = uint8_t;

// libjpeg-turbo is usable. Set by InitJpegSupport before workers start, cleared by
// DoneJpegSupport after they stopped; tests clear it to exercise the "library absent" paths.
extern bool JpegSupported;

// The format a file name's extension (or an extension starting with ".") stands for.
[[nodiscard]] TImageFormat ImageTypeFromExt(const QString& FileNameOrExt);
// The format's extension with its dot; empty for 0 and codes above 7.
void ImageTypeToExt(TImageFormat Format, QString& Ext);
// The format by the file's first bytes alone: one read of at most 16 bytes and nothing more, so a
// folder of video clips costs only that. 0 for a missing, unreadable, short or unknown file. The
// signatures are those the loaders accept: JPEG, PNG, "GIF8", "BM", "II"/"MM" (TIFF), "FORM"
// (IFF) and the icon header.
[[nodiscard]] TImageFormat ProbeImageFile(const QString& FileName);
// The same over bytes already read (at least 4 for most formats).
[[nodiscard]] TImageFormat ProbeImageBytes(const uint8_t* Head, size_t Size);
// Reads a whole file for a decoder that needs all of it; the bytes come from the shared decode
// budget and stay reserved in Memory. Fails for a missing or irregular file ("Cannot open file: "
// and the reason), a read error, or a file larger than the budget can hold; Data is then empty.
[[nodiscard]] TStatus ReadImageFileBytes(const QString& FileName, QByteArray& Data, TDecodeReservation& Memory);

// The format by the file's first four bytes (0 for a missing or short file); ExtMatches tells
// whether the extension fits the content (JPEG: any ".jp*"; always True for TIFF, IFF, ICO, 0).
[[nodiscard]] TImageFormat DetectImageType(const QString& FileName, bool& ExtMatches);

// The whole picture as 32-bit ARGB; Format 0 detects it. GIF: the first frame on opaque white.
// JPEG needs JpegSupported. Fails when the file is missing, unsupported or damaged, the decoder's
// own message as the error's. A JPEG is decoded into Reuse when given (its memory serves again
// when the sizes agree); Reuse is used up either way. A successful result is never null.
[[nodiscard]] TResult<std::unique_ptr<TBitmap32>> LoadImageFile(const QString& FileName, TImageFormat Format,
                                                                std::unique_ptr<TBitmap32> Reuse = nullptr);

// Writes the bitmap in the format of the file name's extension (BMP, JPEG at quality 100, PNG,
// GIF, TIFF) through a temp file in the same folder renamed over the target, so a failed save
// leaves an existing file as it was. Fails for a null or empty bitmap, IFF, ICO, other extensions
// and any write failure, the encoder's or the system's words as the error's message.
[[nodiscard]] TStatus SaveImageFile(const TBitmap32* Bitmap, const QString& FileName);
// 24-bit JPEG at Quality (1..100), written as SaveImageFile writes.
[[nodiscard]] TStatus SaveJpegFile(const TBitmap32& Bitmap, const QString& FileName, uint8_t Quality);
// 24-bit JPEG at Quality appended to Stream at its position; False for an empty bitmap or a
// write failure.
[[nodiscard]] bool SaveJpegToStream(const TBitmap32& Bitmap, QIODevice& Stream, uint8_t Quality);
// Writes by the MIME type "image/" + the lower-case extension ("jpg" read as "jpeg", "tif" as
// "tiff"): PNG, GIF, TIFF, BMP and JPEG (quality 75) have encoders; False for any other type,
// an empty bitmap or a write failure. Written as SaveImageFile writes, failing as it fails.
[[nodiscard]] TStatus SaveBitmapGdiPlus(const TBitmap32& Bitmap, const QString& FileName);

// Attaches the resampler of code Kind (0..4) to the bitmap; other codes leave it as it is.
void SetBitmapResampler(TBitmap32* Bitmap, TResamplerKind Kind);

// Decoders for BMP/DIB (also a bare DIB without file header), PNG, TIFF, ICO, GIF (first frame on
// white) and JPEG from the stream's current position. The first bytes are looked at before the
// rest is read: a stream that is no picture costs only that look. A null Bitmap is created (and
// dropped again on failure); a passed bitmap is resized. Pictures with transparent pixels get
// dmBlend. Fails for an unreadable stream, data that is no picture this program reads, data the
// decode budget cannot hold, or the decoder's own complaint, in its words.
[[nodiscard]] TStatus LoadBitmapFromStream(std::unique_ptr<TBitmap32>& Bitmap, QIODevice* Stream);
// The same from a file (PNG, TIFF, GIF and BMP read in pieces); a file that cannot be opened fails
// with "Cannot open file: " and the system's reason.
[[nodiscard]] TStatus LoadBitmapFile(std::unique_ptr<TBitmap32>& Bitmap, const QString& FileName);
[[nodiscard]] TStatus LoadBitmapFromResource(std::unique_ptr<TBitmap32>& Bitmap, QIODevice* Stream);

// Loads libjpeg-turbo support (linked in, so this only sets JpegSupported) / clears it.
void InitJpegSupport();
void DoneJpegSupport();

// JPEG decode at a DCT scale of 1/1, 1/2, 1/4 or 1/8 from the stream's position. Width x Height
// is the wanted size, ImageWidth x ImageHeight the full size when known (0 otherwise); Percent
// (1..100) accepts a scale slightly below the wanted pixel count. On success Width and Height are
// the decoded size. Fails (a null Bitmap stays null) when JpegSupported is off; fails with the
// bitmap dropped when the stream cannot be read or decoded, libjpeg's words as the error's.
[[nodiscard]] TStatus LoadJpegScaled(std::unique_ptr<TBitmap32>& Bitmap, QIODevice& Stream, int& Width, int& Height,
                                     int ImageWidth, int ImageHeight, int Percent);
// The same from a file, read in pieces as the decode goes (never whole); fails with the bitmap
// dropped when it cannot be read or decoded, the decoder's or the system's words as the error's.
[[nodiscard]] TStatus LoadJpegScaledFile(std::unique_ptr<TBitmap32>& Bitmap, const QString& FileName, int& Width,
                                         int& Height, int ImageWidth, int ImageHeight, int Percent);
// The DCT scale denominator (1, 2, 4 or 8) that LoadJpegScaled picks for these sizes.
[[nodiscard]] int JpegScaleDenominator(int Width, int Height, int ImageWidth, int ImageHeight, int Percent);

// --- Decoding from bytes already in memory, shared by the full-size and the fitted loaders.

// Any format the stream loaders read (BMP/DIB, PNG, TIFF, ICO, GIF first frame on white, JPEG
// at full quality), chosen by the first bytes. Out is emptied on failure, which carries the
// decoder's own message ("Not a picture this program reads" for bytes no decoder takes); pictures
// with transparent pixels get dmBlend. With Keep, the picture's share of the decode budget passes
// to the caller on success.
[[nodiscard]] TStatus DecodeImageBytes(const uint8_t* Data, size_t Size, TBitmap32& Out,
                                       TDecodeReservation* Keep = nullptr);
// A file's picture decoded from the file itself: PNG, TIFF, GIF (first frame on white), JPEG
// (full quality) and uncompressed BMP are read in pieces as their decoder goes, never whole;
// other BMP/DIB layouts, uncompressed tiled TIFF and ICO whole,
// their bytes from the decode budget. Format 0 probes the first bytes. Out is emptied on failure
// (also when decodes were abandoned); pictures with transparent pixels get dmBlend. Keep as for
// DecodeImageBytes; Animated tells whether a GIF has more than one frame. A failure carries the
// decoder's own message (or the system's, for a file that cannot be opened).
[[nodiscard]] TStatus DecodeImageFile(const QString& FileName, TImageFormat Format, TBitmap32& Out,
                                      TDecodeReservation* Keep = nullptr, bool* Animated = nullptr);
// Sets dmBlend when a pixel of every second row and column is not opaque.
void MarkTransparency(TBitmap32& Bitmap);
// LoadJpegScaled over bytes in memory.
[[nodiscard]] TStatus DecodeJpegScaledBytes(const uint8_t* Data, size_t Size, std::unique_ptr<TBitmap32>& Bitmap,
                                            int& Width, int& Height, int ImageWidth, int ImageHeight, int Percent);
