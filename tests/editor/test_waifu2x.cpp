// The waifu2x loader against the stand-in library the tests build: a missing, foreign or
// incomplete library and why, models that load or not, a failed conversion and why, the result
// size (one less than the rounded scaled size), a destination buffer big enough for what the
// library writes, and scales that are refused.
#include "Blend32.h"
#include "TBitmap32.h"
#include "Waifu2x.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString StandIn() { return QString::fromUtf8(W2XC_STANDIN_PATH); }

QString ModelFolder(QTemporaryDir& Tmp)
{
    const QString F = Tmp.filePath("models") + "/";
    QDir().mkpath(F);
    QFile M(F + "model.json");
    EXPECT_TRUE(M.open(QIODevice::WriteOnly));
    return F;
}

// Each library that cannot serve says why: missing, not a shared object (the system loader's
// words), or without some of the functions (named).
TEST(Waifu2x, MissingOrForeignLibraryIsNotOfferedAndSaysWhy)
{
    QTemporaryDir Tmp;
    QFile Junk(Tmp.filePath("junk.so"));
    ASSERT_TRUE(Junk.open(QIODevice::WriteOnly));
    // Longer than an ELF header, so that the loader reads one and refuses it.
    Junk.write("not a library" + QByteArray(256, ' '));
    Junk.close();
    struct Case {
        QString file;
        QStringList says;
    };
    const Case cases[] = {
        {Tmp.filePath("libw2xc.so"), {Tmp.filePath("libw2xc.so"), "missing"}},
        {Tmp.filePath("junk.so"), {Tmp.filePath("junk.so"), "invalid ELF header"}},
        {QString::fromUtf8(W2XC_PARTIAL_PATH),
         {QString::fromUtf8(W2XC_PARTIAL_PATH), "lacks the waifu2x functions w2xconv_convert_rgb, w2xconv_fini."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QString Error;
        EXPECT_EQ(TW2xcLibrary::Load(c.file, &Error), nullptr);
        for (const QString& Part : c.says)
            EXPECT_TRUE(Error.contains(Part)) << Error.toStdString();
    }
}

TEST(Waifu2x, ModelsMustLoadBeforeAnythingConverts)
{
    auto Lib = TW2xcLibrary::Load(StandIn());
    ASSERT_NE(Lib, nullptr);
    TWaifu2X W(Lib);
    TBitmap32 Source(10, 10);
    EXPECT_EQ(W.Convert(&Source), nullptr);
    QString Error;
    EXPECT_EQ(W.Convert(&Source, &Error), nullptr);
    EXPECT_EQ(Error, "The waifu2x models are not loaded.");
    QTemporaryDir Tmp;
    EXPECT_FALSE(W.LoadModels(Tmp.path() + "/", 1, &Error));
    EXPECT_FALSE(W.ModelsLoaded);
    EXPECT_EQ(Error, "The waifu2x library could not load the models in " + Tmp.path() + "/ (error code -1).");
    EXPECT_TRUE(W.LoadModels(ModelFolder(Tmp), 1));
    EXPECT_TRUE(W.ModelsLoaded);
}

// The library's own failure gives no picture, and its code with what was asked.
TEST(Waifu2x, AFailedConversionSaysWhatTheLibraryReturned)
{
    auto Lib = TW2xcLibrary::Load(StandIn());
    ASSERT_NE(Lib, nullptr);
    TWaifu2X W(Lib);
    QTemporaryDir Tmp;
    const QString Models = ModelFolder(Tmp);
    QFile Fails(Models + "convert-fails");
    ASSERT_TRUE(Fails.open(QIODevice::WriteOnly));
    Fails.close();
    ASSERT_TRUE(W.LoadModels(Models, 1));
    W.Scale = 2.0;
    W.BlockSize = 512;
    TBitmap32 Source(40, 30);
    QString Error;
    EXPECT_EQ(W.Convert(&Source, &Error), nullptr);
    EXPECT_EQ(Error, "The waifu2x library's conversion failed with error code -3 (40 x 30 pixels, scale 2, denoise "
                     "level 0, block size 512).");
    // A scale that gives no picture is refused before the library is asked.
    W.Scale = 0.01;
    EXPECT_EQ(W.Convert(&Source, &Error), nullptr);
    EXPECT_EQ(Error, "Up-scaling 40 x 30 pixels by 0.01 gives no picture of 1 to 268435456 pixels.");
}

TEST(Waifu2x, ResultIsOneLessThanTheRoundedScaledSizeWithThePixelsTheLibraryWrote)
{
    auto Lib = TW2xcLibrary::Load(StandIn());
    ASSERT_NE(Lib, nullptr);
    TWaifu2X W(Lib);
    QTemporaryDir Tmp;
    ASSERT_TRUE(W.LoadModels(ModelFolder(Tmp), 1));
    TBitmap32 Source(1000, 800);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1000; ++x)
            Source.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), uint8_t(x ^ y), 17));
    W.Scale = 2.0;
    W.BlockSize = 512;
    auto Result = W.Convert(&Source);
    ASSERT_NE(Result, nullptr);
    EXPECT_EQ(Result->Width(), 1999);
    EXPECT_EQ(Result->Height(), 1599);
    // Nearest neighbour at 2x: pixel (2x+1, 2y+1) comes from (x, y); alpha is opaque.
    for (auto [x, y] : {std::pair{0, 0}, {499, 399}, {998, 798}, {123, 456}})
        EXPECT_EQ(Result->Pixel(2 * x + 1, 2 * y + 1), SetAlpha(Source.Pixel(x, y), 255)) << x << "," << y;
}

TEST(Waifu2x, ScalesAtOrBelowZeroAndHugeResultsAreRefused)
{
    auto Lib = TW2xcLibrary::Load(StandIn());
    ASSERT_NE(Lib, nullptr);
    TWaifu2X W(Lib);
    QTemporaryDir Tmp;
    ASSERT_TRUE(W.LoadModels(ModelFolder(Tmp), 1));
    W.BlockSize = 512;
    TBitmap32 Source(40, 30);
    for (double S : {0.0, -1.0, std::nan(""), 1e9}) {
        W.Scale = S;
        EXPECT_EQ(W.Convert(&Source), nullptr) << S;
    }
    int64_t Rw = 0, Rh = 0;
    TWaifu2X::ResultSize(60000, 60000, 300.0, Rw, Rh);
    EXPECT_EQ(Rw, 0);
    TWaifu2X::ResultSize(1000, 800, 1.6, Rw, Rh);
    EXPECT_EQ(Rw, 1599);
    EXPECT_EQ(Rh, 1279);
    // The library itself refusing (a block size it does not take) gives no picture.
    W.Scale = 2.0;
    W.BlockSize = 7;
    EXPECT_EQ(W.Convert(&Source), nullptr);
}

} // namespace
