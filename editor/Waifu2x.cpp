/*
 * Loads the waifu2x converter library at run time and drives it to up-scale a bitmap.
 * TW2xcLibrary::Load opens the shared library and resolves its four entry points. TWaifu2X holds
 * the library through a shared_ptr, so it stays loaded while any converter uses it. LoadModels
 * must succeed before Convert, because it creates the library's converter handle and loads the
 * models into it. Convert checks its input and sizes the result with ResultSize; ConvertSized then
 * packs the pixels into 3-byte rows, calls the library and unpacks its output into a new bitmap.
 */
#include "Waifu2x.h"

#include "TBitmap32.h"

#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <dlfcn.h>
#include <new>
#include <utility>
#include <vector>

std::shared_ptr<TW2xcLibrary> TW2xcLibrary::Load(const QString& FileName, QString* Error)
{
    auto Fail = [&](const QString& Why) {
        if (Error)
            *Error = Why;
        return nullptr;
    };
    if (!QFileInfo(FileName).isFile())
        return Fail(QStringLiteral("%1 is missing.").arg(FileName));
    // RTLD_NOW resolves all of the library's symbols at once, so a library with unresolved
    // dependencies fails here with dlerror's message rather than at a later call. RTLD_LOCAL keeps
    // its symbols out of the global namespace.
    void* H = dlopen(QFile::encodeName(FileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!H)
        return Fail(QString::fromLocal8Bit(dlerror()));
    // Lib owns the handle from here on. Each later Fail drops the last reference, so the
    // destructor closes the library.
    auto Lib = std::shared_ptr<TW2xcLibrary>(new TW2xcLibrary);
    Lib->handle_ = H;
    Lib->Init = reinterpret_cast<TInit>(dlsym(H, "w2xconv_init"));
    Lib->LoadModels = reinterpret_cast<TLoadModels>(dlsym(H, "w2xconv_load_models"));
    Lib->ConvertRgb = reinterpret_cast<TConvertRgb>(dlsym(H, "w2xconv_convert_rgb"));
    Lib->Fini = reinterpret_cast<TFini>(dlsym(H, "w2xconv_fini"));
    QStringList Missing;
    // Every entry point is checked, so the error names all the missing ones at once; two missing
    // give the plural "functions" and both names joined by a comma.
    for (const auto& [Name, Found] : {std::pair{"w2xconv_init", Lib->Init != nullptr},
                                      {"w2xconv_load_models", Lib->LoadModels != nullptr},
                                      {"w2xconv_convert_rgb", Lib->ConvertRgb != nullptr},
                                      {"w2xconv_fini", Lib->Fini != nullptr}})
        if (!Found)
            Missing << QString::fromLatin1(Name);
    if (!Missing.isEmpty())
        return Fail(QStringLiteral("%1 lacks the waifu2x function%2 %3.")
                        .arg(FileName, Missing.size() > 1 ? QStringLiteral("s") : QString(),
                             Missing.join(QStringLiteral(", "))));
    return Lib;
}

TW2xcLibrary::~TW2xcLibrary()
{
    if (handle_)
        dlclose(handle_);
}

TWaifu2X::TWaifu2X(std::shared_ptr<TW2xcLibrary> Library) : lib_(std::move(Library)) {}

TWaifu2X::~TWaifu2X()
{
    // lib_ lives as long as this object, so Fini still points into a loaded library here.
    if (Converter && lib_)
        lib_->Fini(Converter);
}

bool TWaifu2X::LoadModels(const QString& Folder, int GPUMode, QString* Error)
{
    auto Fail = [&](const QString& Why) {
        if (Error)
            *Error = Why;
        return ModelsLoaded = false;
    };
    if (!lib_)
        return Fail(QStringLiteral("The waifu2x library is not loaded."));
    // A converter from an earlier call is released first, so a second call replaces it rather than
    // leaking it.
    if (Converter) {
        lib_->Fini(Converter);
        Converter = nullptr;
    }
    Converter = lib_->Init(GPUMode, 0, 0);
    if (!Converter)
        return Fail(QStringLiteral("The waifu2x library could not start a converter."));
    const int Code = lib_->LoadModels(Converter, Folder.toLocal8Bit().constData());
    // A negative code from the library is a failure; zero or above counts as loaded.
    ModelsLoaded = Code >= 0;
    if (!ModelsLoaded) {
        lib_->Fini(Converter);
        Converter = nullptr;
        return Fail(QStringLiteral("The waifu2x library could not load the models in %1 (error code %2).")
                        .arg(Folder)
                        .arg(Code));
    }
    return ModelsLoaded;
}

void TWaifu2X::ResultSize(int W, int H, double Scale, int64_t& RW, int64_t& RH)
{
    RW = RH = 0;
    if (W <= 0 || H <= 0 || !std::isfinite(Scale) || Scale <= 0)
        return;
    // With 100 x 80 at the default Scale of 1.6, the rounded size is 160 x 128, giving 159 x 127.
    // A rounded side of 1 or less gives 0 x 0. The product is taken in double, so it cannot
    // overflow before the MaxPixels check of 268,435,456.
    const double Fw = std::nearbyint(W * Scale), Fh = std::nearbyint(H * Scale);
    if (Fw - 1 < 1 || Fh - 1 < 1 || (Fw - 1) * (Fh - 1) > double(MaxPixels))
        return;
    RW = int64_t(Fw) - 1;
    RH = int64_t(Fh) - 1;
}

std::unique_ptr<TBitmap32> TWaifu2X::Convert(const TBitmap32* Source, QString* Error) const
{
    auto Fail = [&](const QString& Why) -> std::unique_ptr<TBitmap32> {
        if (Error)
            *Error = Why;
        return nullptr;
    };
    if (!ModelsLoaded || !lib_)
        return Fail(QStringLiteral("The waifu2x models are not loaded."));
    if (!Source || Source->Empty())
        return Fail(QStringLiteral("There is no picture to up-scale."));
    const int W = Source->Width(), H = Source->Height();
    int64_t RW = 0, RH = 0;
    ResultSize(W, H, Scale, RW, RH);
    if (RW <= 0 || RH <= 0)
        return Fail(QStringLiteral("Up-scaling %1 x %2 pixels by %3 gives no picture of 1 to %4 pixels.")
                        .arg(W)
                        .arg(H)
                        .arg(Scale)
                        .arg(MaxPixels));
    // bad_alloc comes from ConvertSized's buffers or result bitmap, and it is turned into a
    // message instead of leaving Convert.
    try {
        return ConvertSized(*Source, RW, RH, Error);
    } catch (const std::bad_alloc&) {
        return Fail(QStringLiteral("There is not enough memory to up-scale %1 x %2 pixels to %3 x %4.")
                        .arg(W)
                        .arg(H)
                        .arg(RW)
                        .arg(RH));
    }
}

std::unique_ptr<TBitmap32> TWaifu2X::ConvertSized(const TBitmap32& Picture, int64_t RW, int64_t RH,
                                                  QString* Error) const
{
    const TBitmap32* Source = &Picture;
    const int W = Source->Width(), H = Source->Height();
    std::vector<unsigned char> Src(size_t(W) * size_t(H) * 3u);
    // Each pixel's low three bytes go out low byte first. The top byte is dropped, so no alpha
    // reaches the library.
    for (int y = 0; y < H; ++y) {
        const TColor32* Row = Source->ScanLine(y);
        unsigned char* D = Src.data() + size_t(y) * size_t(W) * 3u;
        for (int x = 0; x < W; ++x, D += 3) {
            D[0] = uint8_t(Row[x]);
            D[1] = uint8_t(Row[x] >> 8);
            D[2] = uint8_t(Row[x] >> 16);
        }
    }
    // The library may write the full rounded size, one more than the result in each direction:
    // the rows are laid out at that width and there are that many of them, plus spare bytes.
    const size_t Stride = size_t(RW + 1) * 3u;
    std::vector<unsigned char> Dst(Stride * size_t(RH + 1) + 10240u);
    const int R = lib_->ConvertRgb(Converter, Dst.data(), Stride, Src.data(), size_t(W) * 3u, W, H, DenoiseLevel, Scale,
                                   BlockSize);
    if (R < 0) {
        if (Error)
            *Error = QStringLiteral("The waifu2x library's conversion failed with error code %1 (%2 x %3 pixels, "
                                    "scale %4, denoise level %5, block size %6).")
                         .arg(R)
                         .arg(W)
                         .arg(H)
                         .arg(Scale)
                         .arg(DenoiseLevel)
                         .arg(BlockSize);
        return nullptr;
    }
    // Only RW x RH pixels of the library's wider rows are copied, and each row starts Stride bytes
    // after the previous one. The three bytes are passed to Color32 in the reverse of the order
    // they were unpacked in.
    auto Result = std::make_unique<TBitmap32>(int(RW), int(RH));
    for (int64_t y = 0; y < RH; ++y) {
        TColor32* Row = Result->ScanLine(int(y));
        const unsigned char* S = Dst.data() + size_t(y) * Stride;
        for (int64_t x = 0; x < RW; ++x, S += 3)
            Row[x] = Color32(S[2], S[1], S[0]);
    }
    return Result;
}
