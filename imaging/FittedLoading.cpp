#include "FittedLoading.h"
#include "FileNameCodec.h"
#include "NativeFile.h"

#include "AmigaIFFImage.h"
#include "GifCodec.h"
#include "JpegCodec.h"
#include "PngCodec.h"
#include "TCodecSource.h"
#include "TBitmap32.h"
#include "TDecodeBudget.h"
#include "TDecodeReservation.h"
#include "ConvolutionKernels.h"
#include "ByteReaders.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>

namespace {

constexpr qint64 EXIF_SCAN_BYTES = 65536;

bool ExtensionMatchesFormat(const QString& FileName, TImageFormat Format)
{
    const int slash = FileName.lastIndexOf(QLatin1Char('/'));
    const int dot = FileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return false;
    const QString e = FileName.mid(dot).toLower();
    switch (Format) {
    case ifBMP:
        return e == QLatin1String(".bmp");
    case ifGIF:
        return e == QLatin1String(".gif");
    case ifIFF:
        return e == QLatin1String(".iff");
    case ifJPEG:
        return e == QLatin1String(".jpg") || e == QLatin1String(".jpeg");
    case ifPNG:
        return e == QLatin1String(".png");
    case ifTIFF:
        return e == QLatin1String(".tif") || e == QLatin1String(".tiff");
    case ifICO:
        return e == QLatin1String(".ico");
    default:
        return false;
    }
}

bool SwapsAxes(TExifOrientation o) { return o >= 5 && o <= 8; }

// A regular file opened for its size and first bytes with plain system calls: a folder load opens
// every file of the folder, and Qt's file layer spends six more calls on each. A Qt resource
// (":/...") is read through QFile.
class TFileHead {
public:
    explicit TFileHead(const QString& FileName)
    {
        if (FileName.startsWith(QLatin1Char(':'))) {
            if (OpenForRead(file_, FileName, QIODevice::Unbuffered))
                size_ = file_.size();
            else
                error_ = QStringLiteral("Cannot open file");
            return;
        }
        // O_NONBLOCK keeps a FIFO or device from hanging the open; the fstat refuses them.
        fd_ = ::open(NativePath(FileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) {
            error_ = QStringLiteral("Cannot open file: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            error_ = QStringLiteral("Not a regular file");
            return;
        }
        size_ = qint64(st.st_size);
    }
    ~TFileHead()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFileHead(const TFileHead&) = delete;
    TFileHead& operator=(const TFileHead&) = delete;

    bool IsOpen() const { return fd_ >= 0 || file_.isOpen(); }
    // Why the file is not open.
    const QString& Error() const { return error_; }
    qint64 Size() const { return size_; }
    // Up to Count more bytes: fewer at the end of the file or after a read error.
    QByteArray Read(qint64 Count)
    {
        if (fd_ < 0)
            return file_.read(Count);
        QByteArray bytes(std::max<qint64>(Count, 0), Qt::Uninitialized);
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd_, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        bytes.truncate(done);
        position_ += done;
        return bytes;
    }
    bool AtEnd() const { return fd_ >= 0 ? position_ >= size_ : file_.atEnd(); }

private:
    int fd_ = -1;
    QFile file_;
    qint64 size_ = 0;
    qint64 position_ = 0;
    QString error_;
};

TStatus Failure(const char* Message) { return TError{QString::fromLatin1(Message), {}, {}}; }

// A JPEG file decoded from the file itself (read in pieces, never whole) at 1/denom.
TStatus DecodeJpegFile(const QString& fileName, int denom, bool fast, std::unique_ptr<TBitmap32>& temp,
                       TDecodeReservation& keep)
{
    TJpegDecodeOptions options;
    options.ScaleDenom = denom;
    options.Fast = fast;
    temp = std::make_unique<TBitmap32>();
    return JpegDecodeFile(NativePath(fileName), options, *temp, &keep);
}

// Decodes the picture into Temp from the file: JPEG, PNG, TIFF and GIF read in pieces as their
// decoders go (Head holds a JPEG's first 64 KiB, and the whole file when HeadIsFile); an IFF from
// Data, the whole file; BMP and ICO whole by their reader. ImageSize is set where the decode knows
// the image's size better than Temp does (JPEGs decoded at a reduced scale). Keep holds Temp's
// share of the decode budget. Fails with the decoder's words.
TStatus DecodeFitted(const QString& fileName, const QByteArray& head, bool headIsFile, const QByteArray& data,
                  TImageFormat format, TFittedImageInfo* info, const TPoint& box, int knownWidth, int knownHeight,
                  bool useExif, std::unique_ptr<TBitmap32>& temp, TPoint& imageSize, TDecodeReservation& keep)
{
    const size_t size = size_t(data.size());
    switch (format) {
    case ifGIF: {
        bool animated = false;
        temp = std::make_unique<TBitmap32>();
        if (TStatus decoded = DecodeImageFile(fileName, ifGIF, *temp, &keep, &animated); !decoded)
            return decoded;
        if (info)
            info->Animated = animated;
        return {};
    }
    case ifIFF: {
        TAmigaIFFImage iff;
        iff.Data.assign(data.constData(), size);
        iff.DataSize = int64_t(size);
        if (!iff.Parse())
            return Failure("IFF data damaged");
        iff.Render(temp);
        if (!temp || temp->Empty())
            return Failure("IFF data damaged");
        return {};
    }
    case ifJPEG: {
        bool fromHeader = false;
        if ((knownWidth == 0 || knownHeight == 0) && JpegSupported) {
            // The decoder picks its DCT scale from the size in the header it reads anyway. A file
            // the head holds whole is decoded from there, without opening it again.
            TJpegDecodeOptions options;
            options.Fast = true;
            options.ChooseScale = [&](int imageWidth, int imageHeight) {
                imageSize = TPoint{imageWidth, imageHeight};
                TPoint wanted{imageWidth, imageHeight};
                if (box.X >= 1 && box.Y >= 1 && (box.X < imageWidth || box.Y < imageHeight))
                    FitSize(TPoint{imageWidth, imageHeight}, box, 0, wanted);
                return JpegScaleDenominator(wanted.X, wanted.Y, imageWidth, imageHeight, 100);
            };
            temp = std::make_unique<TBitmap32>();
            TStatus decoded =
                headIsFile ? JpegDecode(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size()),
                                        options, *temp, &keep)
                           : JpegDecodeFile(NativePath(fileName), options, *temp, &keep);
            if (!decoded)
                return decoded;
            fromHeader = true;
        } else if (knownWidth != 0 && knownHeight != 0) {
            TPoint wanted{knownWidth, knownHeight};
            if (box.X >= 1 && box.Y >= 1 && (box.X < knownWidth || box.Y < knownHeight))
                FitSize(TPoint{knownWidth, knownHeight}, box, 0, wanted);
            int w = wanted.X, h = wanted.Y;
            if (JpegSupported) {
                // No full-size retry when the scaled decode fails: it would fail the same way, after
                // taking the whole picture's memory (a header claiming 16000 x 16000 asks 1 GB).
                if (TStatus decoded = DecodeJpegFile(
                        fileName, JpegScaleDenominator(w, h, knownWidth, knownHeight, 100), true, temp, keep);
                    !decoded)
                    return decoded;
                w = temp->Width();
                h = temp->Height();
            } else if (TStatus decoded = DecodeJpegFile(fileName, 1, false, temp, keep); !decoded) {
                return decoded;
            }
            imageSize = TPoint{w, h};
        } else if (TStatus decoded = DecodeJpegFile(fileName, 1, false, temp, keep); !decoded) {
            return decoded;
        }
        if (temp && !temp->Empty() && useExif) {
            const TExifOrientation o = ReadExifOrientation(head);
            ApplyOrientation(*temp, o);
            if (fromHeader && SwapsAxes(o))
                std::swap(imageSize.X, imageSize.Y);
        }
        return {};
    }
    case ifPNG: {
        // Reduced as its rows come in when the box is much smaller than the picture, so a huge
        // PNG never takes its whole size in memory: the reduced picture keeps twice the fitted
        // size for the resampler.
        TCodecSource source;
        int w = 0, h = 0;
        if (TStatus opened = source.Open(NativePath(fileName)); !opened)
            return opened;
        int factor = 1;
        if (box.X >= 1 && box.Y >= 1 && PngImageSize(source, w, h) && (w > box.X || h > box.Y)) {
            const TPoint fitted = FitSize(TPoint{w, h}, box, 0);
            factor = std::max(1, std::min(w / std::max(2 * fitted.X, 1), h / std::max(2 * fitted.Y, 1)));
        }
        if (factor == 1) {
            temp = std::make_unique<TBitmap32>();
            return DecodeImageFile(fileName, format, *temp, &keep);
        }
        bool hasAlpha = false;
        temp = std::make_unique<TBitmap32>();
        if (TStatus decoded = PngDecodeReduced(source, factor, *temp, hasAlpha, &keep); !decoded)
            return decoded;
        if (hasAlpha)
            MarkTransparency(*temp);
        imageSize = TPoint{w, h};
        return {};
    }
    case ifBMP:
    case ifTIFF:
    case ifICO:
        temp = std::make_unique<TBitmap32>();
        return DecodeImageFile(fileName, format, *temp, &keep);
    default:
        return Failure("Not a picture this program reads");
    }
}

} // namespace

void FitSize(const TPoint& Size, const TPoint& Box, int MaxMultiple, TPoint& Result)
{
    if (MaxMultiple <= 0) {
        if (Size.X <= Box.X && Size.Y <= Box.Y) {
            Result = Size;
            return;
        }
    } else if (MaxMultiple >= 2) {
        for (int m = MaxMultiple; m >= 1; --m) {
            if (int64_t(Size.X) * m <= Box.X && int64_t(Size.Y) * m <= Box.Y) {
                Result = TPoint{Size.X * m, Size.Y * m};
                return;
            }
        }
    }
    float rx, ry;
    if (Size.X < 1 || Size.Y < 1) {
        rx = float(Box.X);
        ry = float(Box.Y);
    } else {
        rx = float(Box.X) / float(Size.X);
        ry = float(Box.Y) / float(Size.Y);
    }
    if (rx >= ry)
        Result = TPoint{int(std::nearbyint(double(Size.X) * double(ry))), Box.Y};
    else
        Result = TPoint{Box.X, int(std::nearbyint(double(Size.Y) * double(rx)))};
}

TPoint FitSize(const TPoint& Size, const TPoint& Box, int MaxMultiple)
{
    TPoint r;
    FitSize(Size, Box, MaxMultiple, r);
    return r;
}

TExifOrientation ReadExifOrientation(const QByteArray& Head)
{
    const TByteString data(Head.constData(), size_t(std::min<qsizetype>(Head.size(), EXIF_SCAN_BYTES)));
    const int64_t len = int64_t(data.size());
    int64_t pos = 1;
    if (ReadWordBE(data, pos) != 0xFFD8)
        return -2;
    while (pos <= len) {
        const uint16_t marker = ReadWordBE(data, pos);
        if (marker == 0xFFE1) {
            // APP1 also carries XMP and other data: only an "Exif\0\0" segment is read, and the
            // scan goes on after the segment when it holds no orientation.
            const int64_t lengthPos = pos;
            const int64_t segmentEnd = lengthPos + ReadWordBE(data, pos);
            TByteString signature;
            ReadCountedString(data, pos, 6, -1, signature);
            if (signature != TByteString("Exif\0\0", 6)) {
                pos = segmentEnd;
                continue;
            }
            const int64_t tiffStart = pos;
            const bool le = ReadByteAt(data, pos) == 'I' && ReadByteAt(data, pos) == 'I';
            pos = tiffStart + 4; // byte order and 42
            const uint32_t ifdOffset = ReadDWord(data, pos, le);
            int64_t dir = tiffStart + int64_t(ifdOffset);
            const uint16_t count = ReadWord(data, dir, le);
            const int64_t firstEntry = dir;
            for (int i = 0; i < count; ++i) {
                int64_t entry = firstEntry + int64_t(i) * 12;
                if (entry > len)
                    break;
                if (ReadWord(data, entry, le) == 274) {
                    int64_t value = firstEntry + int64_t(i) * 12 + 8;
                    return ReadWord(data, value, le);
                }
            }
            pos = std::max(segmentEnd, lengthPos + 2);
        } else if ((marker >> 8) == 0xFF) {
            const int64_t lengthPos = pos;
            const uint16_t length = ReadWordBE(data, pos);
            pos = lengthPos + length;
        } else {
            break;
        }
    }
    return -1;
}

void ApplyOrientation(TBitmap32& Bitmap, TExifOrientation Orientation)
{
    switch (Orientation) {
    case 2:
        Bitmap.FlipHorz();
        break;
    case 3:
        Bitmap.Rotate180();
        break;
    case 4:
        Bitmap.FlipVert();
        break;
    case 5:
        Bitmap.FlipHorz();
        Bitmap.Rotate270();
        break;
    case 6:
        Bitmap.Rotate90();
        break;
    case 7:
        Bitmap.FlipHorz();
        Bitmap.Rotate90();
        break;
    case 8:
        Bitmap.Rotate270();
        break;
    default:
        break;
    }
}

TExifOrientation ApplyExifOrientationFromStream(QIODevice* Stream, TBitmap32* Bitmap)
{
    if (!Stream || !Stream->isReadable() || !Stream->seek(0))
        return -1;
    const QByteArray head = Stream->read(EXIF_SCAN_BYTES);
    const TExifOrientation o = ReadExifOrientation(head);
    if (Bitmap && !Bitmap->Empty())
        ApplyOrientation(*Bitmap, o);
    return o;
}

TExifOrientation ApplyExifOrientation(const QString& FileName, TBitmap32* Bitmap)
{
    if (!Bitmap || Bitmap->Empty() || FileName.isEmpty())
        return -1;
    QFile file;
    if (!OpenForRead(file, FileName))
        return -1;
    return ApplyExifOrientationFromStream(&file, Bitmap);
}

TStatus LoadImageFitted(const QString& FileName, std::unique_ptr<TBitmap32>& Bitmap, TFittedImageInfo* Info,
                        TResamplerKind Resampler, int& Width, int& Height, int KnownWidth, int KnownHeight,
                        bool Sharpen, bool UseEXIFRotation)
{
    if (FileName.isEmpty())
        return Failure("No file name");
    QByteArray head, data;
    bool headIsFile = false;
    TImageFormat format = ifUnknown;
    {
        TFileHead file(FileName);
        if (!file.IsOpen())
            return TError{file.Error(), {}, {}};
        const qint64 fileSize = file.Size();
        if (fileSize < 100)
            return Failure("The file is too short to hold a picture");
        // The type comes from the first bytes before anything else is read: a video clip or any
        // other file costs only this read.
        head = file.Read(16);
        format = ProbeImageBytes(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size()));
        if (format == ifUnknown)
            return Failure("Not a picture this program reads");
        // Pictures are decoded from the file in pieces (a JPEG's header and EXIF data read from
        // the head); only an IFF is read whole, its bytes from the decode budget. No more is asked
        // than the file holds: a read reserves all it is asked for.
        if (format == ifJPEG) {
            head += file.Read(std::min(fileSize, EXIF_SCAN_BYTES) - head.size());
            headIsFile = head.size() == fileSize && file.AtEnd();
        }
    }
    TDecodeReservation fileBytes;
    if (format == ifIFF)
        if (TStatus read = ReadImageFileBytes(FileName, data, fileBytes); !read)
            return read;
    if (Info) {
        Info->Format = format;
        Info->ExtensionMatches = ExtensionMatchesFormat(FileName, format);
    }
    const TPoint box{Width, Height};
    std::unique_ptr<TBitmap32> temp;
    TDecodeReservation tempBytes;
    TPoint imageSize{0, 0};
    TStatus decoded;
    try {
        decoded = DecodeFitted(FileName, head, headIsFile, data, format, Info, box, KnownWidth, KnownHeight,
                               UseEXIFRotation, temp, imageSize, tempBytes);
    } catch (const std::exception& e) {
        decoded = TError{QString::fromLocal8Bit(e.what()), {}, {}};
    }
    if (!decoded) {
        if (Info)
            Info->Abandoned = TDecodeBudget::Shared().Abandoned();
        return decoded;
    }
    data.clear();
    fileBytes.Reset();
    if (!temp || temp->Empty())
        return Failure("The picture is empty");
    if (imageSize.X == 0 && imageSize.Y == 0)
        imageSize = TPoint{temp->Width(), temp->Height()};
    if (Info) {
        Info->Width = imageSize.X;
        Info->Height = imageSize.Y;
    }
    const TPoint tempSize{temp->Width(), temp->Height()};
    TPoint out = box.X >= 1 && box.Y >= 1 ? FitSize(tempSize, box, 0) : tempSize;
    // A very thin picture keeps at least one pixel across instead of fitting to nothing.
    if (tempSize.X >= 1 && tempSize.Y >= 1)
        out = TPoint{std::max(out.X, 1), std::max(out.Y, 1)};
    if (out.X < 1 || out.Y < 1)
        return Failure("The picture is empty");
    try {
        if (!Bitmap)
            Bitmap = std::make_unique<TBitmap32>();
        // The stretch below covers every pixel; a transparent picture is blended onto black.
        Bitmap->SetSizeForOverwrite(out.X, out.Y);
        if (temp->DrawMode == TDrawMode::dmBlend)
            Bitmap->Clear(clBlack32);
        if (tempSize.X > out.X || tempSize.Y > out.Y)
            SetBitmapResampler(temp.get(), Resampler);
        else
            Sharpen = false;
        Bitmap->StretchDraw(Bitmap->BoundsRect(), *temp);
        temp.reset();
        tempBytes.Reset();
        if (Sharpen)
            ConvolveBitmap(*Bitmap, ConvolutionKernels[KERNEL_SHARPEN]);
        Bitmap->Changed();
    } catch (const std::exception& e) {
        return TError{QString::fromLocal8Bit(e.what()), {}, {}};
    }
    Width = imageSize.X;
    Height = imageSize.Y;
    return {};
}

std::unique_ptr<TBitmap32> CreateCenteredBitmap(const QString& FileName, TFittedImageInfo* Info, int Width, int Height,
                                                bool Stretch, TColor32 Background, bool UseEXIFRotation)
{
    if (FileName.isEmpty())
        return nullptr;
    auto result = std::make_unique<TBitmap32>(std::max(0, Width), std::max(0, Height));
    result->Clear(Background);
    std::unique_ptr<TBitmap32> picture;
    int w = Width, h = Height;
    if (!LoadImageFitted(FileName, picture, Info, 4, w, h, 0, 0, false, UseEXIFRotation).Ok() || !picture)
        return result;
    if (Stretch) {
        SetBitmapResampler(picture.get(), 4);
        const TPoint fitted = FitSize(TPoint{picture->Width(), picture->Height()}, TPoint{Width, Height}, 1);
        const int left = Width / 2 - fitted.X / 2, top = Height / 2 - fitted.Y / 2;
        result->StretchDraw(TRect{left, top, left + fitted.X, top + fitted.Y}, *picture);
    } else {
        result->Draw(Width / 2 - picture->Width() / 2, Height / 2 - picture->Height() / 2, *picture);
    }
    return result;
}
