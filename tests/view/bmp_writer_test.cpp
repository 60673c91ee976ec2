#include "view/bmp_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/temp_dir.h"

namespace zarp {
namespace {

uint32_t le32(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint32_t le16(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}

TEST(BmpWriter, HeaderAndBottomUpPaddedRows) {
    TempDir dir;
    const int w = 3, h = 2;  // 9 bytes of pixels per row, padded to 12
    // Top row: red, green, blue; bottom row: white, black, 0x123456.
    std::vector<uint32_t> px = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x123456};
    const auto path = dir.path() / "pic.bmp";
    ASSERT_TRUE(writeBmp(path.string(), w, h, px.data()));

    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(b.size(), 54u + 2 * 12);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b, 2), b.size());  // file size
    EXPECT_EQ(le32(b, 10), 54u);      // pixel data offset
    EXPECT_EQ(le32(b, 14), 40u);      // BITMAPINFOHEADER
    EXPECT_EQ(le32(b, 18), 3u);       // width
    EXPECT_EQ(le32(b, 22), 2u);       // positive height = bottom-up
    EXPECT_EQ(le16(b, 26), 1u);       // planes
    EXPECT_EQ(le16(b, 28), 24u);      // bits per pixel
    EXPECT_EQ(le32(b, 30), 0u);       // no compression
    EXPECT_EQ(le32(b, 34), 24u);      // image size

    // First stored row is the bottom one, in B,G,R order.
    const std::vector<unsigned char> bottom = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0x56, 0x34, 0x12, 0, 0, 0};
    const std::vector<unsigned char> top = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + 54, b.begin() + 66), bottom);
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + 66, b.end()), top);
}

TEST(BmpWriter, RefusesEmptyPictureAndUnwritablePath) {
    TempDir dir;
    uint32_t px = 0;
    EXPECT_FALSE(writeBmp((dir.path() / "a.bmp").string(), 1, 0, &px));
    EXPECT_FALSE(writeBmp((dir.path() / "no" / "such" / "b.bmp").string(), 1, 1, &px));
}

}  // namespace
}  // namespace zarp
