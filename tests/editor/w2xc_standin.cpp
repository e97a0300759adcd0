// A stand-in for the waifu2x-converter-cpp library, with its four C entry points, for the tests
// of the run-time loader. Its converter scales by nearest neighbour and writes the FULL rounded
// size (Round(W x Scale) x Round(H x Scale)) at the stride it is given, which is more than the
// caller's result: a buffer sized only for the result would overflow. A model folder "loads"
// when it holds a file named "model.json"; when it also holds "convert-fails" every conversion
// fails with -3. Every write is checked against the stride given. Built with
// W2XC_STANDIN_PARTIAL it lacks w2xconv_convert_rgb and w2xconv_fini (a library of another
// version).
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
struct TConverter {
    bool Models = false;
    bool Fails = false;
    int Calls = 0;
};

bool Exists(const std::string& Path)
{
    FILE* F = std::fopen(Path.c_str(), "rb");
    if (!F)
        return false;
    std::fclose(F);
    return true;
}
} // namespace

extern "C" {

void* w2xconv_init(int, int, int) { return new TConverter; }

int w2xconv_load_models(void* Conv, const char* Folder)
{
    if (!Exists(std::string(Folder) + "model.json"))
        return -1;
    static_cast<TConverter*>(Conv)->Models = true;
    static_cast<TConverter*>(Conv)->Fails = Exists(std::string(Folder) + "convert-fails");
    return 0;
}

#ifndef W2XC_STANDIN_PARTIAL

int w2xconv_convert_rgb(void* Conv, unsigned char* Dst, size_t DstStride, const unsigned char* Src, size_t SrcStride,
                        int W, int H, int Denoise, double Scale, int BlockSize)
{
    auto* C = static_cast<TConverter*>(Conv);
    if (!C || !C->Models || Scale <= 0 || Denoise < 0 || Denoise > 2 || (BlockSize != 512 && BlockSize != 1024))
        return -1;
    if (C->Fails)
        return -3;
    ++C->Calls;
    const long Ow = std::lround(W * Scale), Oh = std::lround(H * Scale);
    if (DstStride < size_t(Ow) * 3)
        return -1;
    for (long y = 0; y < Oh; ++y)
        for (long x = 0; x < Ow; ++x) {
            const long Sx = std::min<long>(long(x / Scale), W - 1), Sy = std::min<long>(long(y / Scale), H - 1);
            const unsigned char* S = Src + size_t(Sy) * SrcStride + size_t(Sx) * 3;
            unsigned char* D = Dst + size_t(y) * DstStride + size_t(x) * 3;
            D[0] = S[0];
            D[1] = S[1];
            D[2] = S[2];
        }
    return 0;
}

void w2xconv_fini(void* Conv) { delete static_cast<TConverter*>(Conv); }
#endif
}
