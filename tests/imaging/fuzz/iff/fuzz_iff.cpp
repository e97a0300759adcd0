// Feeds arbitrary bytes to the IFF decoder: it must decode or refuse, never touch memory it
// does not own, never hang.
#include "AmigaIFFImage.h"
#include "TBitmap32.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TAmigaIFFImage image;
    image.Data.assign(reinterpret_cast<const char*>(data), size);
    if (!image.Parse())
        return 0;
    auto bitmap = image.GetBitmap();
    // Touch every pixel so a short bitmap shows up under the sanitizer.
    uint32_t sum = 0;
    for (int y = 0; y < bitmap->Height(); ++y)
        for (int x = 0; x < bitmap->Width(); ++x)
            sum += bitmap->Pixel(x, y);
    return sum == 0x12345678 ? 0 : 0;
}
