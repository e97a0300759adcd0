// The libjpeg-turbo layer: scales, colour spaces (grey, Adobe CMYK and YCCK), header reading,
// encoding, and damaged data that must fail without a partial picture.
#include "../codecs/CodecStatus.h"
#include "JpegCodec.h"

#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <jpeglib.h>

namespace {

// A test-side encoder for the colour spaces our encoder does not write (grey, CMYK, YCCK).
// Inputs are always valid here, so libjpeg's default error handler never fires.
std::vector<uint8_t> EncodeRaw(int w, int h, int components, J_COLOR_SPACE in, J_COLOR_SPACE stored,
                               const std::vector<uint8_t>& pixels, bool progressive = false)
{
    // Compresses rows in memory. in tells libjpeg the layout of the given pixels and stored gives
    // the colour space written to the file, so CMYK input can be stored as YCCK. Quality 100 keeps
    // colours close enough for the tolerance checks.
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows this buffer; buffer and size are final only after
    // jpeg_finish_compress, and the buffer is released with free once copied.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    c.in_color_space = in;
    // jpeg_set_defaults reads in_color_space, so it must come after the fields above.
    // jpeg_set_colorspace then replaces the stored space it chose.
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, stored);
    jpeg_set_quality(&c, 100, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // Each packed row is w * components bytes; the const_cast only fits the pointer to the
        // JSAMPROW type.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(c.next_scanline) * size_t(w * components));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// True when each of the four 8-bit channels, alpha included, differs by at most tol.
bool Near(TColor32 a, TColor32 b, int tol)
{
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tol)
            return false;
    return true;
}

// Three flat opaque areas: the left half split into top and bottom colours, the right half a
// third. Samples are taken near corners, away from the edges where JPEG blurs.
TBitmap32 Blocks(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, x < w / 2 ? (y < h / 2 ? 0xFFC03020u : 0xFF2060E0u) : 0xFF10B050u);
    return b;
}

TEST(JpegCodec, EncodeDecodeAtEveryScale)
{
    const TBitmap32 src = Blocks(101, 61);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(Took(JpegEncode(src, 95, bytes), error)) << error;
    TJpegInfo info;
    ASSERT_TRUE(Took(JpegReadInfo(bytes.data(), bytes.size(), info), error));
    EXPECT_EQ(info.Width, 101);
    EXPECT_EQ(info.Height, 61);
    EXPECT_EQ(info.Components, 3);
    EXPECT_FALSE(info.Progressive);
    struct Case {
        int denom, w, h;
    };
    // Scaled sizes round up, for example 101 / 2 = 50.5 gives 51 and 61 / 8 = 7.6 gives 8. Each
    // scale is decoded in both the fast and the precise mode.
    for (const Case& c : {Case{1, 101, 61}, Case{2, 51, 31}, Case{4, 26, 16}, Case{8, 13, 8}}) {
        for (bool fast : {true, false}) {
            TBitmap32 out;
            ASSERT_TRUE(Took(JpegDecode(bytes.data(), bytes.size(), TJpegDecodeOptions{c.denom, fast, {}, {}}, out), error)) << error;
            ASSERT_EQ(out.Width(), c.w) << c.denom;
            ASSERT_EQ(out.Height(), c.h) << c.denom;
            // Pixels one in from the corners stay inside their area at every scale; the tolerance
            // of 12 absorbs lossy compression.
            EXPECT_TRUE(Near(out.Pixel(1, 1), 0xFFC03020u, 12)) << c.denom;
            EXPECT_TRUE(Near(out.Pixel(1, c.h - 2), 0xFF2060E0u, 12)) << c.denom;
            EXPECT_TRUE(Near(out.Pixel(c.w - 2, 1), 0xFF10B050u, 12)) << c.denom;
        }
    }
    TBitmap32 out;
    // A denominator of 3 must be refused, while 1, 2, 4 and 8 work.
    EXPECT_FALSE(Took(JpegDecode(bytes.data(), bytes.size(), TJpegDecodeOptions{3, true, {}, {}}, out), error));
    TBitmap32 empty;
    // An empty bitmap cannot be encoded, and the output vector is left empty rather than holding
    // the earlier bytes.
    EXPECT_FALSE(Took(JpegEncode(empty, 90, bytes), error));
    EXPECT_TRUE(bytes.empty());
}

TEST(JpegCodec, GreyCmykAndYcck)
{
    const int w = 16, h = 16;
    std::vector<uint8_t> grey(size_t(w * h));
    for (int i = 0; i < w * h; ++i)
        grey[size_t(i)] = (i % w) < 8 ? 40 : 220;
    // The left eight columns are dark and the right eight light; grey must come back with equal R,
    // G and B.
    const auto g = EncodeRaw(w, h, 1, JCS_GRAYSCALE, JCS_GRAYSCALE, grey);
    TBitmap32 out;
    std::string error;
    ASSERT_TRUE(Took(JpegDecode(g.data(), g.size(), TJpegDecodeOptions{}, out), error)) << error;
    EXPECT_TRUE(Near(out.Pixel(2, 2), Color32(40, 40, 40), 3));
    EXPECT_TRUE(Near(out.Pixel(13, 2), Color32(220, 220, 220), 3));

    // Adobe CMYK is stored inverted (255 = no ink). Left half: pure red ink-wise (M + Y);
    // right half: 50% grey through K alone.
    std::vector<uint8_t> cmyk(size_t(w * h * 4));
    for (int i = 0; i < w * h; ++i) {
        uint8_t* p = cmyk.data() + size_t(i) * 4;
        if ((i % w) < 8) {
            p[0] = 255;
            p[1] = 0;
            p[2] = 0;
            p[3] = 255;
        } else {
            p[0] = 255;
            p[1] = 255;
            p[2] = 255;
            p[3] = 128;
        }
    }
    // The same inverted CMYK pixels are stored once as CMYK and once as YCCK. Both must decode to
    // the same colours at full and half scale.
    for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        const auto k = EncodeRaw(w, h, 4, JCS_CMYK, stored, cmyk);
        TJpegInfo info;
        ASSERT_TRUE(Took(JpegReadInfo(k.data(), k.size(), info), error));
        EXPECT_EQ(info.Components, 4);
        for (int denom : {1, 2}) {
            ASSERT_TRUE(Took(JpegDecode(k.data(), k.size(), TJpegDecodeOptions{denom, true, {}, {}}, out), error)) << error;
            EXPECT_TRUE(Near(out.Pixel(1, 1), Color32(255, 0, 0), 6)) << stored << " " << std::hex << out.Pixel(1, 1);
            EXPECT_TRUE(Near(out.Pixel(out.Width() - 2, 1), Color32(128, 128, 128), 6))
                << stored << " " << std::hex << out.Pixel(out.Width() - 2, 1);
        }
    }
}

TEST(JpegCodec, DamagedDataFailsWithoutAPicture)
{
    const TBitmap32 src = Blocks(64, 48);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(Took(JpegEncode(src, 90, bytes), error));
    std::vector<std::vector<uint8_t>> bad;
    // First come truncations, from nearly whole down to just the two signature bytes. Then a file
    // that is only start and end markers, then a start marker followed by 498 filler bytes.
    for (size_t keep : {bytes.size() - 2, bytes.size() * 3 / 4, bytes.size() / 2, size_t(200), size_t(20), size_t(2)})
        bad.emplace_back(bytes.begin(), bytes.begin() + ptrdiff_t(keep));
    bad.push_back({0xFF, 0xD8, 0xFF, 0xD9});
    std::vector<uint8_t> noise(500, 0x5A);
    noise[0] = 0xFF;
    noise[1] = 0xD8;
    bad.push_back(noise);
    for (size_t i = 0; i < bad.size(); ++i) {
        // Starting from a 3 x 3 picture shows that a failure also clears what the bitmap held
        // before.
        TBitmap32 out(3, 3);
        EXPECT_FALSE(Took(JpegDecode(bad[i].data(), bad[i].size(), TJpegDecodeOptions{}, out), error)) << i;
        EXPECT_TRUE(out.Empty()) << i;
        EXPECT_FALSE(error.empty()) << i;
    }
    // A marker in the middle of the entropy data: the scan stops early.
    std::vector<uint8_t> early = bytes;
    size_t sos = 0;
    // Finds the first start-of-scan marker. The loop stops once sos is set, and 0 can mean "not
    // found" because offset 0 holds the start-of-image marker.
    for (size_t i = 0; i + 1 < early.size() && !sos; ++i)
        if (early[i] == 0xFF && early[i + 1] == 0xDA)
            sos = i;
    ASSERT_GT(sos, 0u);
    // An end-of-image marker halfway between the scan start and the file end cuts the entropy
    // data. The rows decoded before it must not be returned.
    early.insert(early.begin() + ptrdiff_t((sos + early.size()) / 2), {0xFF, 0xD9});
    TBitmap32 partial;
    EXPECT_FALSE(Took(JpegDecode(early.data(), early.size(), TJpegDecodeOptions{}, partial), error));
    EXPECT_TRUE(partial.Empty());
    TJpegInfo info;
    // bad[4] is the 20-byte cut; it and a null buffer of size 0 must both fail in the header
    // reader.
    EXPECT_FALSE(Took(JpegReadInfo(bad[4].data(), bad[4].size(), info), error));
    EXPECT_FALSE(Took(JpegReadInfo(nullptr, 0, info), error));

    // A header that claims a huge frame is refused before any pixel memory is taken.
    std::vector<uint8_t> huge = bytes;
    // After the baseline frame marker come two length bytes, one precision byte, then two bytes
    // each of height and width, hence offsets 5 to 8. i + 8 < size keeps all four writes inside
    // the buffer.
    for (size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0xFF;
            huge[i + 6] = 0xF0; // height 65520
            huge[i + 7] = 0xFF;
            huge[i + 8] = 0xF0; // width 65520
            break;
        }
    TBitmap32 out;
    EXPECT_FALSE(Took(JpegDecode(huge.data(), huge.size(), TJpegDecodeOptions{}, out), error));
    EXPECT_TRUE(out.Empty());
}

TEST(JpegCodec, ProgressiveWholeOrNothing)
{
    const int w = 40, h = 24;
    std::vector<uint8_t> rgb(size_t(w * h * 3));
    for (int i = 0; i < w * h; ++i) {
        rgb[size_t(i) * 3] = uint8_t((i % w) * 6);
        rgb[size_t(i) * 3 + 1] = 90;
        rgb[size_t(i) * 3 + 2] = uint8_t((i / w) * 10);
    }
    const auto p = EncodeRaw(w, h, 3, JCS_RGB, JCS_YCbCr, rgb, true);
    TJpegInfo info;
    std::string error;
    ASSERT_TRUE(Took(JpegReadInfo(p.data(), p.size(), info), error));
    EXPECT_TRUE(info.Progressive);
    TBitmap32 out;
    for (int denom : {1, 8}) {
        ASSERT_TRUE(Took(JpegDecode(p.data(), p.size(), TJpegDecodeOptions{denom, true, {}, {}}, out), error)) << error;
        // The width rounds up as well: at 1/8, (40 + 7) / 8 = 5.
        EXPECT_EQ(out.Width(), (w + denom - 1) / denom);
    }
    // out holds the 1/8 decode here, whose corner pixel averages an 8 x 8 area, hence the wide
    // tolerance of 40.
    EXPECT_TRUE(Near(out.Pixel(0, 0), Color32(rgb[0], rgb[1], rgb[2]), 40));
    // Cut after the first scans: the early passes alone would give a blurred picture, which
    // must not come back as if it were the file.
    for (size_t keep : {p.size() - 2, p.size() * 2 / 3, p.size() / 3}) {
        EXPECT_FALSE(Took(JpegDecode(p.data(), keep, TJpegDecodeOptions{}, out), error)) << keep;
        EXPECT_TRUE(out.Empty());
    }
}

TEST(JpegCodec, WholeFileReader)
{
    std::vector<uint8_t> data;
    std::string error;
    // A missing path and a folder both fail. The last argument is the largest size accepted.
    EXPECT_FALSE(Took(JpegReadWholeFile("/nonexistent/file.jpg", data, 1000), error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Took(JpegReadWholeFile("/tmp", data, 1000), error));
    char name[] = "/tmp/vireldo_jpeg_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "0123456789", 10), 10);
    close(fd);
    // A file of exactly the limit is read. With a limit one byte short it fails and clears data
    // instead of keeping the ten bytes.
    EXPECT_TRUE(Took(JpegReadWholeFile(name, data, 10), error));
    EXPECT_EQ(data.size(), 10u);
    EXPECT_FALSE(Took(JpegReadWholeFile(name, data, 9), error));
    EXPECT_TRUE(data.empty());
    std::remove(name);
}

} // namespace

// The rows told as done are final at the time they are told (colour converted, CMYK too), come in
// order and end at the height; a decode that then fails says -1 before its picture goes.
TEST(JpegCodec, RowsAreToldAsTheyAreDone)
{
    const int w = 120, h = 90;
    std::vector<uint8_t> rgb(size_t(w * h * 3)), cmyk(size_t(w * h * 4));
    for (int i = 0; i < w * h; ++i) {
        rgb[size_t(i) * 3] = uint8_t((i % w) * 2);
        rgb[size_t(i) * 3 + 1] = uint8_t((i / w) * 2);
        rgb[size_t(i) * 3 + 2] = uint8_t((i * 7) % 251);
        for (int c = 0; c < 4; ++c)
            cmyk[size_t(i) * 4 + size_t(c)] = uint8_t((i % w) * (c + 1) + (i / w));
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"baseline", EncodeRaw(w, h, 3, JCS_RGB, JCS_YCbCr, rgb)},
        {"progressive", EncodeRaw(w, h, 3, JCS_RGB, JCS_YCbCr, rgb, true)},
        {"CMYK", EncodeRaw(w, h, 4, JCS_CMYK, JCS_CMYK, cmyk)},
    };
    for (const Case& c : cases) {
        TBitmap32 out;
        std::vector<TColor32> seen(size_t(w * h));
        std::vector<int> told;
        TJpegDecodeOptions options;
        // Each report copies only the rows new since the previous one into seen. If a later pass
        // changed a reported row, seen would differ from the final bitmap. An ASSERT failing here
        // returns from this lambda call only, but the failure is still recorded.
        options.RowsDone = [&](int rows) {
            ASSERT_EQ(out.Width(), w);
            const int from = told.empty() ? 0 : told.back();
            told.push_back(rows);
            // Reported counts must rise strictly from one call to the next.
            ASSERT_GT(rows, from);
            std::copy_n(out.ScanLine(from), size_t(w) * size_t(rows - from), seen.data() + size_t(from) * size_t(w));
        };
        std::string error;
        ASSERT_TRUE(Took(JpegDecode(c.file.data(), c.file.size(), options, out), error)) << c.what << " " << error;
        ASSERT_FALSE(told.empty()) << c.what;
        EXPECT_EQ(told.back(), h) << c.what;
        // Every pixel as first reported must equal the finished picture.
        EXPECT_TRUE(std::equal(seen.begin(), seen.end(), out.Bits())) << c.what;
    }
    // Cut short: some rows come, then -1, and no picture.
    const std::vector<uint8_t> whole = EncodeRaw(w, h, 3, JCS_RGB, JCS_YCbCr, rgb);
    // Two thirds of a baseline file give some rows before the data runs out.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(whole.size() * 2 / 3));
    TBitmap32 out;
    std::vector<int> told;
    TJpegDecodeOptions options;
    options.RowsDone = [&](int rows) {
        if (rows < 0) {
            // The failure must be reported while the partial picture still exists; the bitmap is
            // emptied only after the -1.
            EXPECT_EQ(out.Width(), w); // still there when told
        }
        told.push_back(rows);
    };
    std::string error;
    EXPECT_FALSE(Took(JpegDecode(cut.data(), cut.size(), options, out), error));
    EXPECT_TRUE(out.Empty());
    ASSERT_GE(told.size(), 2u);
    // A positive count comes first, so rows were reported before the failure.
    EXPECT_GT(told.front(), 0);
    EXPECT_EQ(told.back(), -1);
}

TEST(JpegCodec, AFileThatCannotBeDecodedFailsWithItsDetectorsWords)
{
    std::vector<uint8_t> whole;
    std::string error;
    ASSERT_TRUE(Took(JpegEncode(Blocks(320, 240), 90, whole), error)) << error;
    char folder[] = "/tmp/vireldo_jpeg_dir_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    // Writes a file into the temporary folder and returns its path. A failed open is recorded, but
    // the path is still returned.
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            std::fclose(f);
        }
        return path;
    };
    std::vector<uint8_t> notJpeg(whole);
    // Only the first byte changes, so the message quotes 0x50 followed by the unchanged second
    // byte.
    notJpeg[0] = 'P';
    struct Case {
        const char* what;
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"missing", dir + "/missing.jpg", "Cannot open file: No such file or directory"},
        {"a folder", dir, "Not a regular file"},
        {"cut short", write("cut.jpg", std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(whole.size() / 2))),
         "Premature end of JPEG file"},
        {"not a JPEG", write("not.jpg", notJpeg), "Not a JPEG file: starts with 0x50 0xd8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap32 out;
        const TStatus decoded = JpegDecodeFile(c.path, TJpegDecodeOptions{2, true, {}, {}}, out);
        ASSERT_FALSE(decoded.Ok());
        EXPECT_EQ(decoded.Error().Message.toStdString(), c.message);
        EXPECT_TRUE(out.Empty());
        TJpegInfo info;
        const TStatus header = JpegReadInfoFile(c.path, info);
        // Of these files only the cut one has an intact header, so its header read alone succeeds.
        EXPECT_EQ(header.Ok(), std::string(c.what) == "cut short");
    }
    std::filesystem::remove_all(dir);
}
