// Feeds arbitrary bytes to a photo's metadata path: the first byte picks a JPEG's header segments
// (read, then its EXIF rewritten and all of it put into a small JPEG) or a bare EXIF block. The
// rewrite never grows a block, gives a block that rewrites to itself, and never reads outside.
#include "ExifRewrite.h"
#include "JpegMetadata.h"

#include <cstdlib>
#include <vector>

namespace {

// The smallest start and end of a JPEG the inserter takes.
const std::vector<uint8_t> kJpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xD9};

void CheckRewrite(const uint8_t* Data, size_t Size)
{
    std::vector<uint8_t> Out;
    if (!RewriteExifForSave(Data, Size, 640, 480, Out)) {
        if (!Out.empty())
            std::abort();
        return;
    }
    if (Out.size() > Size || Out.size() > EXIF_MAX_BLOCK)
        std::abort();
    std::vector<uint8_t> Again;
    if (!RewriteExifForSave(Out.data(), Out.size(), 640, 480, Again) || Again != Out)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1) {
        CheckRewrite(data + 1, size - 1);
        return 0;
    }
    TJpegMetadata Metadata;
    if (!ReadJpegMetadata(data + 1, size - 1, Metadata))
        return 0;
    if (!Metadata.Exif.empty())
        CheckRewrite(Metadata.Exif.data(), Metadata.Exif.size());
    std::vector<uint8_t> Out;
    TMetadataKept Kept;
    if (!InsertJpegMetadata(kJpeg, Metadata, 640, 480, Out, Kept))
        std::abort();
    // What was put in reads back the same way.
    TJpegMetadata Back;
    if (!ReadJpegMetadata(Out.data(), Out.size(), Back) || (Kept.Icc && Back.IccProfile != Metadata.IccProfile))
        std::abort();
    return 0;
}
