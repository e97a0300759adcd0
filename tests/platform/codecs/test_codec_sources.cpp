// Decoding straight from files: the same pixels as from memory, only the picture's own bytes read
// (a file with a long tail is not read to its end), truncated files refused with a clear error,
// and every decoder stopping with "abandoned" while the budget's abandon switch is set.
#include "CodecStatus.h"
#include "BmpCodec.h"
#include "CodecLimits.h"
#include "GifCodec.h"
#include "PngCodec.h"
#include "TCodecSource.h"
#include "TDecodeBudget.h"
#include "TiffCodec.h"

#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace {

// Channels come from the coordinates and wrap at 256, so neighbouring pixels differ and every
// sample below checks distinct values.
TBitmap32 Picture(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 5), uint8_t(y * 3), uint8_t((x ^ y) * 7)));
    return b;
}

struct Format {
    const char* name;
    std::function<bool(const TBitmap32&, std::vector<uint8_t>&)> encode;
    // Decodes from a source; false with Error on failure.
    std::function<bool(TCodecSource&, TBitmap32&, std::string&)> decode;
    // GIF quantises colours: compare with the decode from memory, not the original.
    bool exact;
};

std::vector<Format> Formats()
{
    // The order matters: PNG is element 0, which the truncation test uses directly. The true
    // passed to GifDecode asks for the first frame only.
    return {
        {"png", [](const TBitmap32& b, std::vector<uint8_t>& o) { std::string e; return Took(PngEncode(b, o), e); },
         [](TCodecSource& s, TBitmap32& out, std::string& e) {
             bool a = false;
             return Took(PngDecode(s, out, a), e);
         },
         true},
        {"tif", [](const TBitmap32& b, std::vector<uint8_t>& o) { std::string e; return Took(TiffEncode(b, o), e); },
         [](TCodecSource& s, TBitmap32& out, std::string& e) {
             bool a = false;
             return Took(TiffDecode(s, out, a), e);
         },
         true},
        {"gif", [](const TBitmap32& b, std::vector<uint8_t>& o) { std::string e; return Took(GifEncode(b, o), e); },
         [](TCodecSource& s, TBitmap32& out, std::string& e) {
             TGifImage gif;
             return Took(GifDecode(s, true, gif), e) && GifFirstFrameOnWhite(gif, out);
         },
         false},
    };
}

class CodecSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep concurrent runs and separate tests out of each other's
        // files.
        dir_ = std::filesystem::temp_directory_path() /
               ("codec-sources-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        // Clearing the shared switch here also covers a test whose ASSERT returned while the
        // switch was still set; otherwise later decodes would stop as abandoned.
        TDecodeBudget::Shared().SetAbandoned(false);
        std::filesystem::remove_all(dir_);
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes, size_t tail = 0)
    {
        const std::string path = (dir_ / name).string();
        // The stream closes when Write returns, so the file is complete before the caller opens
        // it.
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const std::vector<char> junk(tail, '\x5a');
        f.write(junk.data(), std::streamsize(junk.size()));
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(CodecSources, AFileDecodesAsItsBytesDoAndItsTailIsNeverRead)
{
    const TBitmap32 src = Picture(300, 200);
    // 24 MiB of filler after the picture.
    constexpr size_t tail = size_t(24) << 20;
    for (const Format& fmt : Formats()) {
        SCOPED_TRACE(fmt.name);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(fmt.encode(src, bytes));
        TCodecSource memory(bytes.data(), bytes.size());
        TBitmap32 fromMemory;
        std::string error;
        ASSERT_TRUE(fmt.decode(memory, fromMemory, error)) << error;

        // The same picture followed by 24 MB that are no part of it (as a camera file with a
        // long trailer): decoded alike, and read only as far as the picture goes.
        TCodecSource file;
        ASSERT_TRUE(Took(file.Open(Write(std::string("long.") + fmt.name, bytes, tail)), error)) << error;
        EXPECT_EQ(file.Size(), bytes.size() + tail);
        TBitmap32 fromFile;
        ASSERT_TRUE(fmt.decode(file, fromFile, error)) << error;
        ASSERT_EQ(fromFile.Width(), 300);
        ASSERT_EQ(fromFile.Height(), 200);
        // Allows under 1 MiB of read-ahead past the picture, a small fraction of the 24 MiB tail.
        EXPECT_LT(file.BytesRead(), bytes.size() + (size_t(1) << 20));
        for (int y = 0; y < 200; y += 7) {
            for (int x = 0; x < 300; x += 5) {
                ASSERT_EQ(fromFile.Pixel(x, y), fromMemory.Pixel(x, y)) << x << "," << y;
                if (fmt.exact) {
                    ASSERT_EQ(fromFile.Pixel(x, y), src.Pixel(x, y)) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(CodecSources, TruncatedFilesFailWithAClearError)
{
    const TBitmap32 src = Picture(160, 120);
    for (const Format& fmt : Formats()) {
        SCOPED_TRACE(fmt.name);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(fmt.encode(src, bytes));
        // Three quarters, half, and the first 40 bytes of each encoding.
        for (size_t keep : {bytes.size() * 3 / 4, bytes.size() / 2, size_t(40)}) {
            SCOPED_TRACE(keep);
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep));
            TCodecSource file;
            std::string error;
            ASSERT_TRUE(Took(file.Open(Write(std::string("cut.") + fmt.name, cut)), error)) << error;
            TBitmap32 out;
            // Cleared so the check below sees only this decode's message.
            error.clear();
            EXPECT_FALSE(fmt.decode(file, out, error));
            EXPECT_TRUE(out.Empty());
            EXPECT_FALSE(error.empty());
            // A cut file must report its own error, not the abandon one.
            EXPECT_NE(error, DECODE_ABANDONED_ERROR);
        }
    }
    // PNG names the cause.
    std::vector<uint8_t> png;
    ASSERT_TRUE(Formats()[0].encode(src, png));
    png.resize(png.size() / 2);
    TCodecSource file;
    std::string error;
    ASSERT_TRUE(Took(file.Open(Write("half.png", png)), error));
    TBitmap32 out;
    EXPECT_FALSE(Formats()[0].decode(file, out, error));
    EXPECT_EQ(error, "PNG data truncated");
}

TEST_F(CodecSources, APngCutShortSaysSoWhicheverReaderMeetsIt)
{
    // A flat picture packs a thousand to one: its first IDAT bytes are far too few for its size,
    // which is how a file cut short looks before any row is read.
    TBitmap32 flat(2400, 1800);
    flat.Clear(Color32(40, 90, 200));
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(Took(PngEncode(flat, png), error)) << error;
    struct Case {
        const char* what;
        size_t keep;
    };
    // 33 bytes cover the PNG signature and the IHDR chunk, and 8 more the next chunk's length and
    // type; 24 bytes of that chunk's data are then kept.
    const Case cases[] = {
        {"inside the first image data", 33 + 8 + 24},
        {"half", png.size() / 2},
        {"its last bytes", png.size() - 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> cut(png.begin(), png.begin() + std::ptrdiff_t(c.keep));
        const std::string path = Write("cut.png", cut);
        // 1 uses the whole-picture reader, 8 the reduced row reader. Both must give the same
        // message.
        for (int factor : {1, 8}) {
            SCOPED_TRACE(factor);
            TCodecSource file;
            // Reopened for each reader so both start at the beginning of the file.
            ASSERT_TRUE(Took(file.Open(path), error)) << error;
            TBitmap32 out;
            bool alpha = false;
            const TStatus decoded = factor == 1 ? PngDecode(file, out, alpha) : PngDecodeReduced(file, factor, out, alpha);
            ASSERT_FALSE(decoded.Ok());
            EXPECT_EQ(decoded.Error().Message.toStdString(), "PNG data truncated");
            EXPECT_TRUE(out.Empty());
        }
    }
}

TEST_F(CodecSources, MissingAndIrregularFilesAreRefusedAtOpen)
{
    TCodecSource source;
    std::string error;
    EXPECT_FALSE(Took(source.Open((dir_ / "missing.png").string()), error));
    EXPECT_EQ(error, "Cannot open file: No such file or directory");
    error.clear();
    EXPECT_FALSE(Took(source.Open(dir_.string()), error));
    EXPECT_EQ(error, "Not a regular file");
    // A failed open leaves the source with no size.
    EXPECT_EQ(source.Size(), 0u);
}

TEST_F(CodecSources, EveryDecoderStopsAsAbandonedWhileTheSwitchIsSetAndRunsAgainAfter)
{
    const TBitmap32 src = Picture(120, 90);
    auto formats = Formats();
    // BMP joins only this test; its decoder takes the source's memory and length.
    formats.push_back({"bmp", [](const TBitmap32& b, std::vector<uint8_t>& o) { return BmpEncode(b, o); },
                       [](TCodecSource& s, TBitmap32& out, std::string& e) {
                           bool a = false;
                           return Took(BmpDecode(s.Memory(), size_t(s.Size()), out, a), e);
                       },
                       true});
    for (const Format& fmt : formats) {
        SCOPED_TRACE(fmt.name);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(fmt.encode(src, bytes));
        std::string error;
        TBitmap32 out;
        TDecodeBudget::Shared().SetAbandoned(true);
        {
            TCodecSource memory(bytes.data(), bytes.size());
            EXPECT_FALSE(fmt.decode(memory, out, error));
            EXPECT_EQ(error, DECODE_ABANDONED_ERROR);
            EXPECT_TRUE(out.Empty());
        }
        // Cleared again to show the same bytes then decode in full, so the switch leaves nothing
        // behind.
        TDecodeBudget::Shared().SetAbandoned(false);
        TCodecSource memory(bytes.data(), bytes.size());
        EXPECT_TRUE(fmt.decode(memory, out, error)) << error;
        EXPECT_EQ(out.Width(), 120);
    }
}

TEST(DecodeBudgetSwitch, AReservationFailsAtOnceWhileDecodesAreAbandoned)
{
    // A 1000-byte budget whose reservations may wait up to a minute.
    TDecodeBudget budget(1000, std::chrono::milliseconds(60000));
    // Leaves 100 bytes free.
    TDecodeReservation held(900, budget);
    ASSERT_TRUE(held.Held());
    budget.SetAbandoned(true);
    // Would wait a minute for the 900 bytes to come back; the switch refuses it at once.
    TDecodeReservation waiting(500, budget);
    EXPECT_FALSE(waiting.Held());
    // Even a single byte, which would fit, is refused while the switch is on.
    EXPECT_FALSE(TDecodeReservation(1, budget).Held());
    budget.SetAbandoned(false);
    // 50 bytes fit in the 100 still free, because the first reservation still holds its 900.
    EXPECT_TRUE(TDecodeReservation(50, budget).Held());
}

} // namespace
