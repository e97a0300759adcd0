/*
 * Decodes pictures into TBitmap32, recognises formats from their first bytes or from file
 * extensions, and encodes bitmaps back into files. Loads from memory or a stream first reserve the
 * bytes from the shared decode budget and read them whole; DecodeImageBytes then picks the codec
 * from the leading bytes. File loads of PNG, TIFF, GIF and BMP instead let the codec read the file
 * through a TCodecSource. Failures carry the codec's own message where it gave one and a plain
 * sentence where it did not, and the output bitmap is emptied on every decode failure. The scaled
 * JPEG loaders refuse to work until InitJpegSupport has set JpegSupported, and saving picks an
 * encoder from the file name's extension.
 */
#include "ImageFiles.h"
#include "FileNameCodec.h"
#include "FileOperations.h"
#include "FileQueries.h"
#include "NativeFile.h"

#include "BmpCodec.h"
#include "GifCodec.h"
#include "IcoCodec.h"
#include "JpegCodec.h"
#include "PngCodec.h"
#include "TBitmap32.h"
#include "TCodecSource.h"
#include "TCustomResampler.h"
#include "TDecodeBudget.h"
#include "TDecodeReservation.h"
#include "TiffCodec.h"
#include "CodecLimits.h"
#include "ByteReaders.h"
#include "AmigaIFFImage.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>

// Read by the scaled JPEG loaders, which refuse while it is false; in this file only
// InitJpegSupport and DoneJpegSupport change it.
bool JpegSupported = false;

namespace {

// Files larger than this are not read into memory for decoding.
constexpr qint64 MAX_IMAGE_FILE_BYTES = qint64(1) << 31;

// True only when at least len bytes are present and they match; memcmp compares by length, so
// signatures with embedded zero bytes such as "\0\0\1\0" work.
bool StartsWith(const uint8_t* d, size_t n, const char* sig, size_t len)
{
    return n >= len && std::memcmp(d, sig, len) == 0;
}

// Little-endian: bytes 28 00 00 00 give 40. The caller must guarantee four readable bytes.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The lower-cased extension without its dot; empty when there is none.
QString LowerExtension(const QString& FileName)
{
    // A dot before the last slash belongs to a directory, so "dir.x/file" has no extension; only
    // '/' counts as a separator. "a/b.PNG" gives "png", and "name." gives an empty string.
    const int slash = FileName.lastIndexOf(QLatin1Char('/'));
    const int dot = FileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return QString();
    return FileName.mid(dot + 1).toLower();
}

// The first bytes of a picture some stream decoder reads (DecodeImageBytes' choice).
bool DecodableHead(const uint8_t* d, size_t n)
{
    // The four-byte minimum makes Le32 and the d[1] test in range; these are the same signatures
    // DecodeImageBytes dispatches on, so a stream passing here reaches some decoder.
    if (n < 4)
        return false;
    const uint32_t first = Le32(d);
    return first == 40 || first == 12 || StartsWith(d, n, "BM", 2) || StartsWith(d, n, "\x89PNG", 4) ||
           StartsWith(d, n, "II", 2) || StartsWith(d, n, "MM", 2) || StartsWith(d, n, "\0\0\1\0", 4) ||
           StartsWith(d, n, "GIF8", 4) || (d[0] == 0xFF && d[1] == 0xD8);
}

// A failure whose message is the detector's own words.
TError Failure(const QString& Message) { return TError{Message, {}, {}}; }

// Why the decode budget refused more bytes: decodes were abandoned, or there is no room.
TError BudgetFailure()
{
    // Abandoned decodes take priority in the message, because a refused reservation is then a
    // result of the shutdown and not of the picture's size.
    return Failure(
        QString::fromLatin1(TDecodeBudget::Shared().Abandoned() ? DECODE_ABANDONED_ERROR : CODEC_BUDGET_ERROR));
}

// The rest of the stream, its bytes reserved from the decode budget first (in pieces when the
// stream does not know its size).
TStatus ReadStreamRest(QIODevice* Stream, QByteArray& Data, TDecodeReservation& Memory)
{
    if (!Stream || !Stream->isReadable())
        return Failure(QStringLiteral("The stream cannot be read"));
    // A stream of known size has its whole remaining size reserved before a byte is read. Above 2
    // GiB it is refused outright, with no reservation taken.
    if (!Stream->isSequential()) {
        const qint64 avail = std::max<qint64>(0, Stream->size() - Stream->pos());
        if (avail > MAX_IMAGE_FILE_BYTES)
            return Failure(QString::fromLatin1(CODEC_BUDGET_ERROR));
        Memory = TDecodeReservation(avail);
        if (!Memory.Held())
            return BudgetFailure();
        // In pieces, so that a shutdown does not wait for a large file.
        constexpr qint64 piece = qint64(4) << 20;
        Data.clear();
        Data.reserve(avail);
        // Example: 10 MiB remaining are read as 4, 4 and 2 MiB, checking for abandonment between
        // pieces. An empty read ends the loop with success and fewer bytes, so callers that need
        // the whole file must compare sizes, as ReadImageFileBytes does.
        while (Data.size() < avail) {
            if (TDecodeBudget::Shared().Abandoned())
                return Failure(QString::fromLatin1(DECODE_ABANDONED_ERROR));
            const QByteArray more = Stream->read(std::min(piece, avail - Data.size()));
            if (more.isEmpty())
                break;
            Data += more;
        }
        return {};
    }
    // A sequential stream has no size: the reservation starts at zero and grows by 1 MiB before
    // every read, the final empty read included, so the budget always covers the bytes held plus
    // one more piece.
    constexpr qint64 piece = 1 << 20;
    Data.clear();
    Memory = TDecodeReservation(0);
    for (;;) {
        if (TDecodeBudget::Shared().Abandoned() || !Memory.Grow(piece))
            return BudgetFailure();
        // Checked after growing and before reading, so Data can pass the 2 GiB limit by up to one
        // piece before the next turn refuses it.
        if (Data.size() > MAX_IMAGE_FILE_BYTES)
            return Failure(QString::fromLatin1(CODEC_BUDGET_ERROR));
        const QByteArray more = Stream->read(piece);
        if (more.isEmpty())
            return {};
        Data += more;
    }
}

// A codec's status as the flag and message the JPEG calls beside it give.
bool Took(const TStatus& Status, std::string& Error)
{
    // The message is written only on failure; on success Error keeps whatever it held.
    if (!Status)
        Error = Status.Error().Message.toStdString();
    return Status.Ok();
}

// The GIF's first frame on white, or the reason it could not be drawn: the screen was checked
// by the decoder already, so only the decode budget can refuse it.
bool FirstFrameOnWhite(const TGifImage& Gif, TBitmap32& Out, TDecodeReservation* Keep, std::string& Error)
{
    // Only the budget can refuse here, so the message depends solely on whether decodes were
    // abandoned.
    if (GifFirstFrameOnWhite(Gif, Out, Keep))
        return true;
    Error = TDecodeBudget::Shared().Abandoned() ? DECODE_ABANDONED_ERROR : CODEC_BUDGET_ERROR;
    return false;
}

// The decoder's words as a failure; a decoder that gave none did not know the data.
TError DecodeFailure(const std::string& Error)
{
    return Failure(QString::fromStdString(Error.empty() ? "Not a picture this program reads" : Error));
}

// The encoder's message, or a plain one when it gave none.
TError EncodeFailure(const std::string& Error)
{
    return Failure(QString::fromStdString(Error.empty() ? "The picture could not be encoded" : Error));
}

TStatus WriteFileSafely(const QString& FileName, const std::vector<uint8_t>& Bytes)
{
    // An empty name or an empty encoding is refused before the file is touched.
    if (FileName.isEmpty() || Bytes.empty())
        return Failure(QStringLiteral("Nothing to write"));
    return SaveFileBytes(FileName, reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
}

// The MIME rule of the savers: "image/" + the extension, "jpg" read as "jpeg", "tif" as "tiff".
QString SaverMime(const QString& FileName)
{
    // Any extension yields a MIME type, for example "x.Webp" gives "image/webp"; EncodeByMime then
    // rejects types it has no encoder for.
    QString ext = LowerExtension(FileName);
    if (ext.isEmpty())
        return QString();
    if (ext == QLatin1String("jpg"))
        ext = QStringLiteral("jpeg");
    else if (ext == QLatin1String("tif"))
        ext = QStringLiteral("tiff");
    return QStringLiteral("image/") + ext;
}

bool EncodeByMime(const TBitmap32& Bitmap, const QString& Mime, std::vector<uint8_t>& Out, std::string& Error)
{
    // BmpEncode gives only a flag and no message, so a BMP failure leaves Error empty and
    // EncodeFailure supplies the plain sentence. JPEG is encoded here at quality 75.
    if (Mime == QLatin1String("image/png"))
        return Took(PngEncode(Bitmap, Out), Error);
    if (Mime == QLatin1String("image/gif"))
        return Took(GifEncode(Bitmap, Out), Error);
    if (Mime == QLatin1String("image/tiff"))
        return Took(TiffEncode(Bitmap, Out), Error);
    if (Mime == QLatin1String("image/bmp"))
        return BmpEncode(Bitmap, Out);
    if (Mime == QLatin1String("image/jpeg"))
        return Took(JpegEncode(Bitmap, 75, Out), Error);
    Error = "No encoder for " + Mime.toStdString();
    return false;
}

} // namespace

// --- Decoding by content (shared with the fitted loader).

void MarkTransparency(TBitmap32& Bitmap)
{
    // Only every second pixel of every second row is sampled, so a 3x3 bitmap tests (0,0), (2,0),
    // (0,2) and (2,2); translucency found only on odd rows or columns leaves the draw mode
    // unchanged. The first sample whose top byte, the alpha, is below 255 switches to blending; an
    // opaque result never switches the mode back.
    const int w = Bitmap.Width(), h = Bitmap.Height();
    for (int y = 0; y < h; y += 2) {
        const TColor32* row = Bitmap.ScanLine(y);
        for (int x = 0; x < w; x += 2)
            if ((row[x] >> 24) != 255) {
                Bitmap.DrawMode = TDrawMode::dmBlend;
                return;
            }
    }
}

TStatus DecodeImageBytes(const uint8_t* Data, size_t Size, TBitmap32& Out, TDecodeReservation* Keep)
{
    // Null data or fewer than four bytes fail with the plain message because error is still empty.
    // The branches are tested in order, BMP first, and data matching none leaves ok false, which
    // gives the same plain message.
    std::string error;
    bool hasAlpha = false;
    bool ok = false;
    if (!Data || Size < 4) {
        Out.SetSize(0, 0);
        return DecodeFailure(error);
    }
    const uint32_t first = Le32(Data);
    try {
        if (first == 40 || first == 12 || StartsWith(Data, Size, "BM", 2)) {
            ok = Took(BmpDecode(Data, Size, Out, hasAlpha, Keep), error);
        } else if (StartsWith(Data, Size, "\x89PNG", 4)) {
            ok = Took(PngDecode(Data, Size, Out, hasAlpha, Keep), error);
        } else if (StartsWith(Data, Size, "II", 2) || StartsWith(Data, Size, "MM", 2)) {
            ok = Took(TiffDecode(Data, Size, Out, hasAlpha, Keep), error);
        } else if (StartsWith(Data, Size, "\0\0\1\0", 4)) {
            ok = Took(IcoDecode(Data, Size, Out, hasAlpha, Keep), error);
        } else if (StartsWith(Data, Size, "GIF8", 4)) {
            TGifImage gif;
            // The GIF counts as decoded only when its first frame could also be drawn on white
            // into Out; hasAlpha stays false for GIF and JPEG, so those results are never marked
            // as transparent.
            ok = Took(GifDecode(Data, Size, true, gif), error) && FirstFrameOnWhite(gif, Out, Keep, error);
        } else if (Data[0] == 0xFF && Data[1] == 0xD8) {
            // Full-quality decode; this is the road that does not depend on JpegSupported.
            TJpegDecodeOptions options;
            options.Fast = false;
            ok = Took(JpegDecode(Data, Size, options, Out, Keep), error);
        }
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    // A decoder that reports success but leaves the bitmap empty is treated as a failure too.
    if (!ok || Out.Empty()) {
        Out.SetSize(0, 0);
        return DecodeFailure(error);
    }
    if (hasAlpha)
        MarkTransparency(Out);
    return {};
}

// Width and Height go in as the wanted size and come out as the decoded size. A missing bitmap is
// created; on failure the bitmap is dropped, even one the caller supplied, and Width and Height
// are left as they came in.
TStatus DecodeJpegScaledBytes(const uint8_t* Data, size_t Size, std::unique_ptr<TBitmap32>& Bitmap, int& Width,
                              int& Height, int ImageWidth, int ImageHeight, int Percent)
{
    if (!JpegSupported)
        return Failure(QStringLiteral("JPEG support is not loaded"));
    if (!Bitmap)
        Bitmap = std::make_unique<TBitmap32>();
    TJpegDecodeOptions options;
    options.ScaleDenom = JpegScaleDenominator(Width, Height, ImageWidth, ImageHeight, Percent);
    options.Fast = true;
    std::string error;
    bool ok = false;
    try {
        ok = Took(JpegDecode(Data, Size, options, *Bitmap), error);
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    if (!ok) {
        Bitmap.reset();
        return DecodeFailure(error);
    }
    Width = Bitmap->Width();
    Height = Bitmap->Height();
    return {};
}

TStatus DecodeImageFile(const QString& FileName, TImageFormat Format, TBitmap32& Out, TDecodeReservation* Keep,
                        bool* Animated)
{
    // Emptied first, so every early return leaves Out empty. Formats outside the branches below,
    // IFF for one, reach the end with ok false and fail with the plain message.
    Out.SetSize(0, 0);
    if (FileName.isEmpty())
        return Failure(QStringLiteral("No file name"));
    if (Format == ifUnknown)
        Format = ProbeImageFile(FileName);
    std::string error;
    bool hasAlpha = false;
    bool ok = false;
    // The decoder's own words reach the caller.
    auto failed = [&] {
        Out.SetSize(0, 0);
        return TStatus(DecodeFailure(error));
    };
    try {
        if (Format == ifPNG || Format == ifTIFF || Format == ifGIF || Format == ifBMP) {
            TCodecSource source;
            if (!Took(source.Open(NativePath(FileName)), error))
                return failed();
            if (Format == ifPNG) {
                ok = Took(PngDecode(source, Out, hasAlpha, Keep), error);
            } else if (Format == ifBMP) {
                ok = Took(BmpDecode(source, Out, hasAlpha, Keep), error);
            } else if (Format == ifTIFF) {
                ok = Took(TiffDecode(source, Out, hasAlpha, Keep), error);
            } else {
                TGifImage gif;
                ok = Took(GifDecode(source, true, gif), error) && FirstFrameOnWhite(gif, Out, Keep, error);
                // Animated is written only when the GIF's first frame was drawn; on failure the
                // caller's value stays as it was.
                if (ok && Animated)
                    *Animated = gif.FrameCount > 1;
            }
        } else if (Format == ifJPEG) {
            TJpegDecodeOptions options;
            options.Fast = false;
            ok = Took(JpegDecodeFile(NativePath(FileName), options, Out, Keep), error);
        } else if (Format == ifICO) {
            // The icon reader works on the bytes in memory, taken from the budget.
            QByteArray data;
            TDecodeReservation fileBytes;
            // fileBytes stays in scope until DecodeImageBytes returns, so the file's bytes remain
            // counted against the budget for the whole decode.
            if (TStatus read = ReadImageFileBytes(FileName, data, fileBytes); !read)
                return read;
            // With the icon reader's own words; DecodeImageBytes marks the transparency itself.
            return DecodeImageBytes(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), Out, Keep);
        }
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    if (!ok || Out.Empty())
        return failed();
    if (hasAlpha)
        MarkTransparency(Out);
    return {};
}

// --- Types and names.

TImageFormat ImageTypeFromExt(const QString& FileNameOrExt)
{
    // Accepts either ".ext" or a file name. A bare "png" without its dot has no extension by
    // LowerExtension's rule and gives ifUnknown; any extension beginning "ham" maps to IFF.
    if (FileNameOrExt.isEmpty())
        return ifUnknown;
    QString ext;
    if (FileNameOrExt.startsWith(QLatin1Char('.')))
        ext = FileNameOrExt.mid(1).toLower();
    else
        ext = LowerExtension(FileNameOrExt);
    if (ext == QLatin1String("png"))
        return ifPNG;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return ifJPEG;
    if (ext == QLatin1String("gif"))
        return ifGIF;
    if (ext == QLatin1String("bmp"))
        return ifBMP;
    if (ext == QLatin1String("iff"))
        return ifIFF;
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
        return ifTIFF;
    if (ext == QLatin1String("ico"))
        return ifICO;
    if (ext.startsWith(QLatin1String("ham")))
        return ifIFF;
    return ifUnknown;
}

void ImageTypeToExt(TImageFormat Format, QString& Ext)
{
    // Indexed by the format's numeric value, so this table depends on the enum's order; values
    // from 8 on give an empty string.
    static const char* const exts[8] = {"", ".bmp", ".gif", ".iff", ".jpg", ".png", ".tif", ".ico"};
    Ext = Format < 8 ? QString::fromLatin1(exts[Format]) : QString();
}

TImageFormat ProbeImageBytes(const uint8_t* Head, size_t Size)
{
    // Two bytes suffice for the two-byte signatures; the four-byte ones additionally need four,
    // which StartsWith checks.
    if (!Head || Size < 2)
        return ifUnknown;
    if (StartsWith(Head, Size, "II", 2) || StartsWith(Head, Size, "MM", 2))
        return ifTIFF;
    if (StartsWith(Head, Size, "BM", 2))
        return ifBMP;
    if (Head[0] == 0xFF && Head[1] == 0xD8)
        return ifJPEG;
    if (StartsWith(Head, Size, "\0\0\1\0", 4))
        return ifICO;
    if (StartsWith(Head, Size, "GIF8", 4))
        return ifGIF;
    if (StartsWith(Head, Size, "\x89PNG", 4))
        return ifPNG;
    if (StartsWith(Head, Size, "FORM", 4))
        return ifIFF;
    return ifUnknown;
}

TImageFormat ProbeImageFile(const QString& FileName)
{
    if (FileName.isEmpty())
        return ifUnknown;
    QFile file;
    if (!OpenForRead(file, FileName, QIODevice::Unbuffered))
        return ifUnknown;
    char head[16];
    // Up to 16 bytes are read; a file that cannot be opened or is empty gives ifUnknown.
    const qint64 n = file.read(head, sizeof head);
    return n > 0 ? ProbeImageBytes(reinterpret_cast<const uint8_t*>(head), size_t(n)) : ifUnknown;
}

TStatus ReadImageFileBytes(const QString& FileName, QByteArray& Data, TDecodeReservation& Memory)
{
    Data.clear();
    Memory.Reset();
    if (FileName.isEmpty())
        return Failure(QStringLiteral("No file name"));
    QFile file;
    // errno is cleared so that a failed open with errno still zero is reported as not being a
    // regular file rather than with a stale error.
    errno = 0;
    if (!OpenForRead(file, FileName, QIODevice::Unbuffered))
        return Failure(QStringLiteral("Cannot open file: ") + (errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                                                          : QStringLiteral("Not a regular file")));
    TStatus read = ReadStreamRest(&file, Data, Memory);
    // A short read, or a file that grew or shrank while being read, turns the success into a
    // failure.
    if (read && Data.size() != file.size())
        read = Failure(QStringLiteral("File read error: ") +
                       (file.error() != QFileDevice::NoError ? file.errorString()
                                                             : QStringLiteral("the file changed while it was read")));
    // On any failure both outputs are cleared, so the caller holds neither bytes nor a
    // reservation.
    if (!read) {
        Data.clear();
        Memory.Reset();
    }
    return read;
}

TImageFormat DetectImageType(const QString& FileName, bool& ExtMatches)
{
    TByteString head;
    try {
        // Only four bytes are read; a read that throws leaves the head empty, and the result is
        // then ifUnknown.
        ReadFileHead(FileName, 4, head);
    } catch (const std::exception&) {
        head.clear();
    }
    const QString ext = LowerExtension(FileName);
    const QString dotExt = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    // Extensions are judged only for JPEG, PNG, GIF and BMP; for TIFF, IFF, ICO and unknown
    // content ExtMatches stays true. JPEG accepts any extension beginning ".jp", so ".jpg",
    // ".jpeg" and ".jpe" all match.
    ExtMatches = true;
    const auto* d = reinterpret_cast<const uint8_t*>(head.data());
    const size_t n = head.size();
    if (n >= 2 && d[0] == 0xFF && d[1] == 0xD8) {
        ExtMatches = dotExt.startsWith(QLatin1String(".jp"));
        return ifJPEG;
    }
    if (StartsWith(d, n, "\x89PNG", 4)) {
        ExtMatches = dotExt == QLatin1String(".png");
        return ifPNG;
    }
    if (StartsWith(d, n, "GIF8", 4)) {
        ExtMatches = dotExt == QLatin1String(".gif");
        return ifGIF;
    }
    if (StartsWith(d, n, "BM", 2)) {
        ExtMatches = dotExt == QLatin1String(".bmp");
        return ifBMP;
    }
    if (StartsWith(d, n, "II", 2) || StartsWith(d, n, "MM", 2))
        return ifTIFF;
    if (StartsWith(d, n, "FORM", 4))
        return ifIFF;
    if (StartsWith(d, n, "\0\0\1\0", 4))
        return ifICO;
    return ifUnknown;
}

// --- Loading.

TStatus LoadBitmapFromStream(std::unique_ptr<TBitmap32>& Bitmap, QIODevice* Stream)
{
    if (!Stream || !Stream->isReadable())
        return Failure(QStringLiteral("The stream cannot be read"));
    // Peek leaves the bytes in the stream, and an unknown head is refused before anything is read
    // into memory or reserved.
    const QByteArray head = Stream->peek(16);
    if (!DecodableHead(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size())))
        return Failure(QStringLiteral("Not a picture this program reads"));
    QByteArray data;
    TDecodeReservation fileBytes;
    if (TStatus read = ReadStreamRest(Stream, data, fileBytes); !read)
        return read;
    // Only a bitmap created here is dropped on failure; a caller's bitmap stays, emptied by
    // DecodeImageBytes.
    const bool created = !Bitmap;
    if (created)
        Bitmap = std::make_unique<TBitmap32>();
    TStatus decoded =
        DecodeImageBytes(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), *Bitmap);
    if (!decoded && created)
        Bitmap.reset();
    return decoded;
}

TStatus LoadBitmapFile(std::unique_ptr<TBitmap32>& Bitmap, const QString& FileName)
{
    if (FileName.isEmpty())
        return Failure(QStringLiteral("No file name"));
    // Streaming formats decode straight from the file. Every other file goes through
    // LoadBitmapFromStream, whose head check refuses IFF because "FORM" is not among its
    // signatures.
    const TImageFormat format = ProbeImageFile(FileName);
    if (format == ifPNG || format == ifTIFF || format == ifGIF || format == ifBMP) {
        const bool created = !Bitmap;
        if (created)
            Bitmap = std::make_unique<TBitmap32>();
        TStatus decoded = DecodeImageFile(FileName, format, *Bitmap);
        if (!decoded && created)
            Bitmap.reset();
        return decoded;
    }
    QFile file;
    errno = 0;
    if (!OpenForRead(file, FileName))
        return Failure(QStringLiteral("Cannot open file: ") + (errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                                                          : QStringLiteral("Not a regular file")));
    return LoadBitmapFromStream(Bitmap, &file);
}

TStatus LoadBitmapFromResource(std::unique_ptr<TBitmap32>& Bitmap, QIODevice* Stream)
{
    return LoadBitmapFromStream(Bitmap, Stream);
}

TResult<std::unique_ptr<TBitmap32>> LoadImageFile(const QString& FileName, TImageFormat Format,
                                                  std::unique_ptr<TBitmap32> Reuse)
{
    // The extension check's outcome is discarded; only the detected type matters here.
    if (Format == ifUnknown) {
        bool matches = false;
        Format = DetectImageType(FileName, matches);
    }
    // Unknown content in a file that exists falls to the default branch with the plain message
    // instead.
    if (Format == ifUnknown && !IsFile(FileName))
        return Failure(QStringLiteral("The file cannot be opened"));
    std::unique_ptr<TBitmap32> bitmap;
    switch (Format) {
    case ifBMP:
    case ifPNG:
    case ifTIFF:
    case ifICO:
    case ifGIF: {
        // By content: the format of the first bytes decides, whatever the caller thought.
        const TImageFormat content = ProbeImageFile(FileName);
        bitmap = std::make_unique<TBitmap32>();
        if (const TStatus decoded = DecodeImageFile(FileName, content == ifUnknown ? Format : content, *bitmap);
            !decoded)
            return decoded.Error();
        return bitmap;
    }
    case ifIFF:
        try {
            TAmigaIFFImage image;
            if (const TStatus loaded = image.LoadFromFile(FileName); !loaded)
                return loaded.Error();
            bitmap = image.GetBitmap();
            if (!bitmap)
                return Failure(QStringLiteral("IFF data damaged"));
            return bitmap;
        } catch (const std::exception& e) {
            return Failure(QString::fromLocal8Bit(e.what()));
        }
    case ifJPEG: {
        int w = 0, h = 0;
        // Reuse is taken only on this path; on every other path it is dropped when the function
        // returns.
        bitmap = std::move(Reuse);
        // Zero image sizes make JpegScaleDenominator return 1, so this loads the full size; it
        // still fails while JpegSupported is false.
        if (const TStatus decoded = LoadJpegScaledFile(bitmap, FileName, w, h, 0, 0, 100); !decoded)
            return decoded.Error();
        return bitmap;
    }
    default:
        return Failure(QStringLiteral("Not a picture this program reads"));
    }
}

// --- Saving.

TStatus SaveBitmapGdiPlus(const TBitmap32& Bitmap, const QString& FileName)
{
    // Checks run from cheapest to dearest: the name, then the bitmap, then the encoding, and the
    // file is written only when the encoding succeeded.
    const QString mime = SaverMime(FileName);
    if (mime.isEmpty())
        return Failure(QStringLiteral("The file name has no picture extension"));
    if (Bitmap.Empty())
        return Failure(QStringLiteral("The picture is empty"));
    std::vector<uint8_t> bytes;
    std::string error;
    try {
        if (!EncodeByMime(Bitmap, mime, bytes, error))
            return EncodeFailure(error);
    } catch (const std::exception& e) {
        return Failure(QString::fromLocal8Bit(e.what()));
    }
    return WriteFileSafely(FileName, bytes);
}

bool SaveJpegToStream(const TBitmap32& Bitmap, QIODevice& Stream, uint8_t Quality)
{
    std::vector<uint8_t> bytes;
    std::string error;
    try {
        if (!Took(JpegEncode(Bitmap, Quality, bytes), error))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    // True only when every byte went out in this one write call.
    return Stream.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
}

TStatus SaveJpegFile(const TBitmap32& Bitmap, const QString& FileName, uint8_t Quality)
{
    std::vector<uint8_t> bytes;
    std::string error;
    try {
        if (!Took(JpegEncode(Bitmap, Quality, bytes), error))
            return EncodeFailure(error);
    } catch (const std::exception& e) {
        return Failure(QString::fromLocal8Bit(e.what()));
    }
    return WriteFileSafely(FileName, bytes);
}

TStatus SaveImageFile(const TBitmap32* Bitmap, const QString& FileName)
{
    // The extension alone decides; ICO, IFF and unknown extensions are refused, and JPEG is
    // written at quality 100.
    if (!Bitmap || Bitmap->Empty())
        return Failure(QStringLiteral("The picture is empty"));
    switch (ImageTypeFromExt(FileName)) {
    case ifBMP: {
        std::vector<uint8_t> bytes;
        if (!BmpEncode(*Bitmap, bytes))
            return Failure(QStringLiteral("The picture could not be encoded"));
        return WriteFileSafely(FileName, bytes);
    }
    case ifGIF:
    case ifTIFF:
    case ifPNG:
        return SaveBitmapGdiPlus(*Bitmap, FileName);
    case ifJPEG:
        return SaveJpegFile(*Bitmap, FileName, 100);
    default:
        return Failure(QStringLiteral("Pictures cannot be saved in this format"));
    }
}

void SetBitmapResampler(TBitmap32* Bitmap, TResamplerKind Kind)
{
    // Codes above 4 are ignored, and the bitmap keeps its current resampler when MakeResampler
    // gives none.
    if (!Bitmap || Kind > 4)
        return;
    auto resampler = MakeResampler(TResamplerCode(Kind));
    if (resampler)
        Bitmap->SetResampler(std::move(resampler));
}

// --- JPEG.

void InitJpegSupport() { JpegSupported = true; }
void DoneJpegSupport() { JpegSupported = false; }

int JpegScaleDenominator(int Width, int Height, int ImageWidth, int ImageHeight, int Percent)
{
    int s = 1;
    if (ImageWidth <= 0 || ImageHeight <= 0)
        return 1;
    // Each halving is taken only while the wanted size fits the image at that scale. Example: an
    // image 4000x3000 wanted at 900x600 passes the half test, fails the quarter test (900 is not
    // above 1000, 600 not above 750) and passes the eighth test (900 above 500), so s is 4 and the
    // decode is 1000x750.
    if (Width != 0 && Height != 0 && Width <= ImageWidth / 2 && Height <= ImageHeight / 2) {
        if (Width > ImageWidth / 4 || Height > ImageHeight / 4)
            s = 2;
        else if (Width > ImageWidth / 8 || Height > ImageHeight / 8)
            s = 4;
        else
            s = 8;
    }
    // Below 100 percent one more halving is taken when the smaller picture still has as many
    // pixels as Percent of the wanted area. Continuing the example at 25 percent: p = 500*375 =
    // 187500 and t = 135000, so s becomes 8; at 50 percent t = 270000 and s stays 4. A zero wanted
    // size gives t = 0, so any Percent below 100 yields 2.
    if (s < 8 && Percent < 100) {
        const int64_t p = int64_t(ImageWidth / (2 * s)) * int64_t(ImageHeight / (2 * s));
        const double t = std::nearbyint(double(Width) * double(Height) * double(Percent) / 100.0);
        if (double(p) >= t)
            s *= 2;
    }
    return s;
}

TStatus LoadJpegScaled(std::unique_ptr<TBitmap32>& Bitmap, QIODevice& Stream, int& Width, int& Height, int ImageWidth,
                       int ImageHeight, int Percent)
{
    if (!JpegSupported)
        return Failure(QStringLiteral("JPEG support is not loaded"));
    QByteArray data;
    TDecodeReservation streamBytes;
    // The stream's bytes stay reserved until the decode below has returned; a failed read drops
    // the caller's bitmap.
    if (TStatus read = ReadStreamRest(&Stream, data, streamBytes); !read) {
        Bitmap.reset();
        return read;
    }
    return DecodeJpegScaledBytes(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), Bitmap, Width,
                                 Height, ImageWidth, ImageHeight, Percent);
}

TStatus LoadJpegScaledFile(std::unique_ptr<TBitmap32>& Bitmap, const QString& FileName, int& Width, int& Height,
                           int ImageWidth, int ImageHeight, int Percent)
{
    // Both refusals drop the caller's bitmap; the empty name is reported first when both apply.
    if (!JpegSupported || FileName.isEmpty()) {
        Bitmap.reset();
        return Failure(QString::fromLatin1(FileName.isEmpty() ? "No file name" : "JPEG support is not loaded"));
    }
    TJpegDecodeOptions options;
    options.ScaleDenom = JpegScaleDenominator(Width, Height, ImageWidth, ImageHeight, Percent);
    options.Fast = true;
    std::string error;
    // The caller's bitmap is moved into the local pointer, so after a decode failure Bitmap is
    // left null and the bitmap is dropped with the local.
    auto bitmap = Bitmap ? std::move(Bitmap) : std::make_unique<TBitmap32>();
    bool ok = false;
    try {
        ok = Took(JpegDecodeFile(NativePath(FileName), options, *bitmap), error);
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    if (!ok)
        return Failure(QString::fromStdString(error.empty() ? "JPEG data damaged" : error));
    Width = bitmap->Width();
    Height = bitmap->Height();
    Bitmap = std::move(bitmap);
    return {};
}
