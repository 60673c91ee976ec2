/*
 * Writes a small picture with writeJpeg and reads it back through a separate libjpeg decoder, so
 * the file is judged by its decoded pixels and not by its bytes. The decoder turns libjpeg's fatal
 * errors into a false return, which makes a broken file fail the test and not end the process. A
 * second test covers input that must be refused without leaving a file behind.
 */
#include "view/jpeg_writer.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <jpeglib.h>

#include "support/temp_dir.h"

namespace zarp {
namespace {

struct Decoded {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<unsigned char> rgb;
};

// mgr has to stay the first member: libjpeg hands back only a pointer to it, and decodeFatal casts
// that pointer to the whole struct to reach jump.
struct DecodeError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void decodeFatal(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<DecodeError*>(cinfo->err)->jump, 1);
}

bool decode(const std::string& path, Decoded& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    jpeg_decompress_struct cinfo;
    DecodeError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    // Set after jpeg_std_error, which fills in the default handler; that default would exit the
    // program.
    err.mgr.error_exit = decodeFatal;
    // The jump target has to be set before the first libjpeg call that can fail. A later error
    // comes back here with 1 and releases the decompressor and the file.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // The output size and component count are settled once jpeg_start_decompress has run, so the
    // buffer is sized here.
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.components = cinfo.output_components;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * out.components);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row =
            out.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * out.components;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return true;
}

TEST(JpegWriter, DecodesBackWithSizeAndColours) {
    TempDir dir;
    const int w = 47, h = 37;  // not multiples of the 8x8 block size
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xFFFFFF);
    // Left half red, bottom rows blue: large flat areas survive compression nearly unchanged.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) px[static_cast<size_t>(y) * w + x] = 0xFF0000;
    // Rows 29 to 36 are painted last and cover the red there too.
    for (int y = h - 8; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = 0x0000FF;
    const std::string path = (dir.path() / "pic.jpg").string();
    ASSERT_TRUE(writeJpeg(path, w, h, px.data()));

    Decoded d;
    ASSERT_TRUE(decode(path, d));
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    ASSERT_EQ(d.components, 3);
    auto at = [&](int x, int y) { return &d.rgb[(static_cast<size_t>(y) * w + x) * 3]; };
    const unsigned char* red = at(5, 5);
    EXPECT_GT(red[0], 220);
    EXPECT_LT(red[1], 40);
    EXPECT_LT(red[2], 40);
    const unsigned char* white = at(40, 5);
    EXPECT_GT(white[0], 220);
    EXPECT_GT(white[1], 220);
    EXPECT_GT(white[2], 220);
    const unsigned char* blue = at(40, h - 3);
    EXPECT_LT(blue[0], 40);
    EXPECT_GT(blue[2], 220);
}

TEST(JpegWriter, RefusesEmptyPictureAndUnwritablePath) {
    TempDir dir;
    uint32_t px = 0;
    EXPECT_FALSE(writeJpeg((dir.path() / "a.jpg").string(), 0, 1, &px));
    EXPECT_FALSE(writeJpeg((dir.path() / "a.jpg").string(), 1, 1, nullptr));
    // Both refusals must come before the file is created.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.jpg"));
    EXPECT_FALSE(writeJpeg((dir.path() / "no" / "such" / "b.jpg").string(), 1, 1, &px));
}

}  // namespace
}  // namespace zarp
