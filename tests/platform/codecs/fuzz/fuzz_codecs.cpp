// libFuzzer entry for one decoder, chosen at build time by FUZZ_DECODER: a decode either fails
// with an empty bitmap or gives a picture inside the size bounds.
#include "BmpCodec.h"
#include "CodecLimits.h"
#include "GifCodec.h"
#include "IcoCodec.h"
#include "PngCodec.h"
#include "TBitmap32.h"
#include "TCodecSource.h"
#include "TiffCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TBitmap32 out;
    bool alpha = false;
    bool ok = false;
    (void)alpha;
#if FUZZ_DECODER == 1
    ok = BmpDecode(data, size, out, alpha).Ok();
#elif FUZZ_DECODER == 2
    ok = IcoDecode(data, size, out, alpha).Ok();
#elif FUZZ_DECODER == 3
    ok = PngDecode(data, size, out, alpha).Ok();
    {
        // The row-by-row reader, reduced by a factor the data picks.
        TCodecSource source(data, size);
        TBitmap32 reduced;
        const int factor = size > 0 ? 1 + data[size - 1] % 8 : 1;
        int w = 0, h = 0;
        const bool reducedOk = PngDecodeReduced(source, factor, reduced, alpha).Ok();
        if (reducedOk != !reduced.Empty() ||
            (reducedOk && (!PngImageSize(source, w, h) || reduced.Width() != (w + factor - 1) / factor ||
                           reduced.Height() != (h + factor - 1) / factor)))
            std::abort();
    }
#elif FUZZ_DECODER == 4
    ok = TiffDecode(data, size, out, alpha).Ok();
#else
    TGifImage gif;
    ok = GifDecode(data, size, false, gif).Ok() && GifFirstFrameOnWhite(gif, out);
#endif
    if (ok != !out.Empty() || (ok && !CodecSizeOk(out.Width(), out.Height())))
        std::abort();
    return 0;
}
