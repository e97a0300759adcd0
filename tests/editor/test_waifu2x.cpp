// The waifu2x loader against the stand-in library the tests build: a missing or incomplete
// library, models that load or not, the result size (one less than the rounded scaled size), a
// destination buffer big enough for what the library writes, and scales that are refused.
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

TEST(Waifu2x, MissingOrForeignLibraryIsNotOffered)
{
    QTemporaryDir Tmp;
    QString Error;
    EXPECT_EQ(TW2xcLibrary::Load(Tmp.filePath("libw2xc.so"), &Error), nullptr);
    EXPECT_TRUE(Error.contains("missing"));
    QFile Junk(Tmp.filePath("junk.so"));
    ASSERT_TRUE(Junk.open(QIODevice::WriteOnly));
    Junk.write("not a library");
    Junk.close();
    EXPECT_EQ(TW2xcLibrary::Load(Tmp.filePath("junk.so"), &Error), nullptr);
    EXPECT_FALSE(Error.isEmpty());
}

TEST(Waifu2x, ModelsMustLoadBeforeAnythingConverts)
{
    auto Lib = TW2xcLibrary::Load(StandIn());
    ASSERT_NE(Lib, nullptr);
    TWaifu2X W(Lib);
    TBitmap32 Source(10, 10);
    EXPECT_EQ(W.Convert(&Source), nullptr);
    QTemporaryDir Tmp;
    EXPECT_FALSE(W.LoadModels(Tmp.path() + "/", 1));
    EXPECT_FALSE(W.ModelsLoaded);
    EXPECT_TRUE(W.LoadModels(ModelFolder(Tmp), 1));
    EXPECT_TRUE(W.ModelsLoaded);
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
