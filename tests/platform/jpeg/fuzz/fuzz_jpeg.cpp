// libFuzzer entry for the JPEG layer: header reading and decoding at a scale taken from the
// first byte; a decode either fails with an empty bitmap or gives a bounded picture.
#include "JpegCodec.h"

#include "TBitmap32.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int denom = 1 << (data[0] & 3);
    TJpegInfo info;
    std::string error;
    (void)JpegReadInfo(data + 1, size - 1, info, error);
    TBitmap32 out;
    const bool ok = JpegDecode(data + 1, size - 1, TJpegDecodeOptions{denom, (data[0] & 4) != 0, {}}, out, error);
    if (ok != !out.Empty() || (ok && int64_t(out.Width()) * out.Height() > JPEG_MAX_OUTPUT_PIXELS))
        std::abort();
    return 0;
}
