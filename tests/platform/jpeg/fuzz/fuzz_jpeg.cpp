// libFuzzer entry for the JPEG layer: header reading and decoding at a scale taken from the
// first byte (or chosen from the header's size); a decode either fails with an empty bitmap or
// gives a bounded picture.
#include "JpegCodec.h"

#include "TBitmap32.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int denom = 1 << (data[0] & 3);
    TJpegInfo info;
    (void)JpegReadInfo(data + 1, size - 1, info);
    TBitmap32 out;
    TJpegDecodeOptions options{denom, (data[0] & 4) != 0, {}, {}};
    // Or the scale picked from the header's size, as the thumbnail loader does.
    if (data[0] & 8)
        options.ChooseScale = [denom](int Width, int Height) { return Width > 64 && Height > 64 ? denom : 1; };
    const bool ok = JpegDecode(data + 1, size - 1, options, out).Ok();
    if (ok != !out.Empty() || (ok && int64_t(out.Width()) * out.Height() > JPEG_MAX_OUTPUT_PIXELS))
        std::abort();
    return 0;
}
