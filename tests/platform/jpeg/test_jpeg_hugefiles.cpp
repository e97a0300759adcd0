// JPEG files far larger than their pictures (sparse files of many gigabytes, which cost no disk):
// the decoder refuses them before reading their data, gives up a file of zeros behind a JPEG
// signature after a bounded read, and stops at its next read once decodes are abandoned.
#include "../codecs/CodecStatus.h"
#include "JpegCodec.h"
#include "TBitmap32.h"
#include "TDecodeBudget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Bytes this process has read through system calls so far (holes of sparse files count).
long long BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/jpeghugeXXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// Head, then a hole up to 64 GB.
std::string HugeFile(const std::string& dir, const std::string& name, const std::vector<uint8_t>& head)
{
    const std::string path = dir + "/" + name;
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    }
    EXPECT_EQ(::truncate(path.c_str(), off_t(64) << 30), 0);
    return path;
}

std::vector<uint8_t> SmallJpeg()
{
    TBitmap32 b(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 6), uint8_t(y * 8), 90, 255));
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(Took(JpegEncode(b, 90, out), error)) << error;
    return out;
}

} // namespace

TEST(JpegHugeFiles, AFileFarLargerThanItsPictureIsNotReadToItsEnd)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::vector<uint8_t> head;
        const char* error;
    } cases[] = {
        {"a picture with a long tail", SmallJpeg(), "The file is far larger than its 40 x 30 picture"},
        {"a signature, then nothing", {0xFF, 0xD8}, "The file is far larger than the picture its header declares"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = HugeFile(dir.path, "huge.jpg", c.head);
        for (const bool abandoned : {false, true}) {
            SCOPED_TRACE(abandoned ? "abandoned" : "running");
            TDecodeBudget::Shared().SetAbandoned(abandoned);
            const long long before = BytesReadSoFar();
            ASSERT_GE(before, 0);
            TBitmap32 out;
            std::string error;
            const bool ok = Took(JpegDecodeFile(path, TJpegDecodeOptions{}, out), error);
            const long long read = BytesReadSoFar() - before;
            TDecodeBudget::Shared().SetAbandoned(false);
            EXPECT_FALSE(ok);
            EXPECT_TRUE(out.Empty());
            EXPECT_EQ(error, abandoned ? std::string(DECODE_ABANDONED_ERROR) : std::string(c.error));
            EXPECT_LT(read, abandoned ? (1LL << 20) : (100LL << 20)) << "bytes read";
        }
    }
}
