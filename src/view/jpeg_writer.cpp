/*
 * Encodes a picture of packed 0xRRGGBB pixels as a JPEG file through libjpeg. writeJpeg checks the
 * input, opens the output and owns the row buffer; encode drives the library one scanline at a
 * time. A fatal library error jumps back into encode, which then returns false, and the file is
 * committed only after a complete encoding.
 */
#include "view/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "core/file_io.h"

namespace zarp {

namespace {

// libjpeg reports fatal errors through a callback that must not return; jump back to the writer.
struct ErrorJump {
    // Must stay the first member: onFatal casts the library's pointer to mgr back to the whole
    // ErrorJump.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void onFatal(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorJump*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Kept out of line so that no C++ object with a destructor lives in the frame that setjmp guards.
bool encode(std::FILE* file, int width, int height, const uint32_t* rgb, int quality, unsigned char* row) {
    jpeg_compress_struct cinfo;
    ErrorJump err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onFatal;
    // setjmp returns 0 when first called, so encoding goes on; after onFatal's longjmp it returns
    // 1 and the clean-up branch runs.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* src = rgb + static_cast<size_t>(cinfo.next_scanline) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            // The library expects separate bytes in the order R, G, B: 0x336699 becomes 0x33,
            // 0x66, 0x99.
            row[3 * x] = static_cast<unsigned char>((src[x] >> 16) & 0xFF);
            row[3 * x + 1] = static_cast<unsigned char>((src[x] >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<unsigned char>(src[x] & 0xFF);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool writeJpeg(const std::string& path, int width, int height, const uint32_t* rgb, int quality) {
    if (width <= 0 || height <= 0 || rgb == nullptr) return false;
    // Out-of-range quality is clamped, not refused: 0 becomes 1 and 150 becomes 100.
    if (quality < 1) quality = 1;
    if (quality > 100) quality = 100;
    SavedFile file;
    std::string why;
    if (!file.open(path, why)) return false;
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    return encode(file.file(), width, height, rgb, quality, row.data()) && file.commit(why);
}

}  // namespace zarp
