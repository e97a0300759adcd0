// FloorJpegDecode: the decode a thumbnail load is measured against -- a JPEG in memory decoded
// whole by libjpeg to BGRA at full size. Shared by decodefloor and thumbcreate so both time the
// same work.
#pragma once

// jpeglib.h needs size_t and FILE declared first.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace floorjpeg {

struct TErrorJump {
    jpeg_error_mgr Mgr;
    jmp_buf Jump;
};

inline void OnError(j_common_ptr Info) { longjmp(reinterpret_cast<TErrorJump*>(Info->err)->Jump, 1); }

// False when libjpeg refused the data.
inline bool Decode(const unsigned char* Data, size_t Size, std::vector<unsigned char>& Pixels)
{
    jpeg_decompress_struct info;
    TErrorJump error;
    info.err = jpeg_std_error(&error.Mgr);
    error.Mgr.error_exit = OnError;
    if (setjmp(error.Jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, Data, (unsigned long)Size);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * 4;
    Pixels.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = Pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace floorjpeg
