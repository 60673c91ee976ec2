/*
 * Checks how a neutron mask gets from a BMP file to a pass-or-block answer for a point. Test
 * pictures are written as rows of characters: makeBmp turns them into file bytes, while imageOf
 * builds the decoded form directly, so rotation and placement can be tested without a file. rowsOf
 * turns a decoded image back into characters for comparison. White absorbs and black lets neutrons
 * through, so '.' in a result means blocked. PlaceMask combines picture, angle, pixel size and
 * centre, and passes() then looks points up in the outcome.
 */
#include "physics/neutron_mask.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zarp {
namespace {

// '#' black, '.' white, 'g' grey (128, 128, 128), 'r' red: the picture row by row from the top.
using Rows = std::vector<std::string>;

// BMP numbers are stored low byte first: 0x1234 becomes 34 12.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(v & 0xff);
    b.push_back((v >> 8) & 0xff);
}
// The low half goes first, which keeps the whole number low byte first: -3 is stored as FD FF FF
// FF.
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

struct Rgb {
    uint8_t r, g, b;
};
Rgb colourOf(char c) {
    switch (c) {
        case '.':
            return {255, 255, 255};
        case 'g':
            return {128, 128, 128};
        case 'r':
            return {255, 0, 0};
        default:
            return {0, 0, 0};
    }
}

// A BMP of the rows with the given bits per pixel, stored bottom-up or top-down. The indexed forms
// carry the palette black, white, grey, red.
std::vector<uint8_t> makeBmp(const Rows& rows, int bits, bool topDown) {
    const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    // Each stored row is padded to a multiple of 4 bytes. Nine pixels at 24 bits fill 27 bytes;
    // (216 + 31) / 32 = 7 words gives a stride of 28.
    const uint32_t stride = (static_cast<uint32_t>(w) * bits + 31) / 32 * 4;
    const uint32_t paletteEntries = bits <= 8 ? (bits == 1 ? 2 : 4) : 0;
    // The file header takes 14 bytes and the info header 40, then come 4 bytes per palette entry,
    // so the pixels of a 1-bit file start at 54 + 8 = 62.
    const uint32_t offset = 54 + 4 * paletteEntries;
    std::vector<uint8_t> b{'B', 'M'};
    put32(b, offset + stride * h);
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, static_cast<uint32_t>(w));
    // A negative height is how the format marks rows stored from the top down.
    put32(b, static_cast<uint32_t>(topDown ? -h : h));
    put16(b, 1);
    put16(b, static_cast<uint32_t>(bits));
    put32(b, 0);
    put32(b, stride * h);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, paletteEntries);
    put32(b, 0);
    const char order[] = {'#', '.', 'g', 'r'};
    for (uint32_t k = 0; k < paletteEntries; ++k) {
        const Rgb c = colourOf(order[k]);
        b.insert(b.end(), {c.b, c.g, c.r, 0});
    }
    // Positions in order[] double as palette indices, so the two must stay in step. A 1-bit
    // picture may hold only '#' and '.': 'g' gives 2, which would miss the pixel's own bit.
    auto index = [&](char c) -> uint8_t {
        for (uint8_t k = 0; k < 4; ++k)
            if (order[k] == c) return k;
        return 0;
    };
    for (int stored = 0; stored < h; ++stored) {
        // With three rows stored bottom-up, stored row 0 is picture row 2.
        const std::string& row = rows[topDown ? stored : h - 1 - stored];
        // The zeros serve as row padding and as the blank start the 1-bit case needs, since that
        // case only ORs bits in.
        std::vector<uint8_t> line(stride, 0);
        for (int x = 0; x < w; ++x) {
            const Rgb c = colourOf(row[x]);
            switch (bits) {
                case 1:
                    // The leftmost pixel sits in the highest bit, so the ninth pixel (x = 8) goes
                    // to bit 7 of the second byte.
                    line[x / 8] |= static_cast<uint8_t>(index(row[x]) << (7 - x % 8));
                    break;
                case 8:
                    line[x] = index(row[x]);
                    break;
                case 24:
                    // BMP stores the colour bytes as blue, green, red.
                    line[3 * x] = c.b;
                    line[3 * x + 1] = c.g;
                    line[3 * x + 2] = c.r;
                    break;
            }
        }
        b.insert(b.end(), line.begin(), line.end());
    }
    return b;
}

// Shows only white or not white: a grey or red source pixel that does not absorb comes back as
// '#'.
Rows rowsOf(const MaskImage& m) {
    Rows r;
    for (int32_t y = 0; y < m.height; ++y) {
        std::string s;
        for (int32_t x = 0; x < m.width; ++x) s += m.isWhite(x, y) ? '.' : '#';
        r.push_back(s);
    }
    return r;
}

// The first row sets the width and pixels are appended row by row, so the rows must be non-empty
// and equally long. monochrome keeps its default, which RotateMask accepts.
MaskImage imageOf(const Rows& rows) {
    MaskImage m;
    m.width = static_cast<int32_t>(rows[0].size());
    m.height = static_cast<int32_t>(rows.size());
    for (const auto& r : rows)
        for (char c : r) m.white.push_back(c == '.');
    return m;
}

// ---- decoding -----------------------------------------------------------------------------------

struct BmpCase {
    int bits;
    bool topDown;
};

class MaskBmpVariants : public ::testing::TestWithParam<BmpCase> {};

TEST_P(MaskBmpVariants, DecodeToTheSamePictureWithWhiteAbsorbing) {
    // Nine columns: the 1-bit rows cross a byte, the 24-bit rows need padding.
    const Rows rows{"#..#....#", "##......#", "#.......#"};
    const BmpCase c = GetParam();
    const auto bytes = makeBmp(rows, c.bits, c.topDown);
    const auto d = DecodeMaskBmp(bytes);
    ASSERT_TRUE(d);
    // Even a pure black-and-white picture counts as converted when its file has more than one bit
    // per pixel.
    EXPECT_EQ(d->converted, c.bits != 1);
    EXPECT_EQ(rowsOf(d->image), rows);
}

INSTANTIATE_TEST_SUITE_P(Forms, MaskBmpVariants,
                         ::testing::Values(BmpCase{1, false}, BmpCase{1, true}, BmpCase{8, false},
                                           BmpCase{8, true}, BmpCase{24, false}, BmpCase{24, true}));

TEST(MaskBmp, OnlyExactWhiteAbsorbsAfterConversion) {
    for (int bits : {8, 24}) {
        const auto d = DecodeMaskBmp(makeBmp({".g", "r#"}, bits, false));
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->converted);
        EXPECT_EQ(rowsOf(d->image), (Rows{".#", "##"})) << bits << " bits";
    }
}

// Each damaged copy breaks one thing in an otherwise well-formed file, so a refusal points to one
// check in the decoder. The case number in the failure text is the order of the push_backs,
// starting at 0.
TEST(MaskBmp, CorruptFilesAreRefused) {
    const auto good = makeBmp({"#..#", ".##."}, 24, false);
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({});
    bad.emplace_back(good.begin(), good.begin() + 40);  // header cut
    bad.emplace_back(good.begin(), good.end() - 3);     // pixels cut
    auto notBm = good;
    notBm[0] = 'X';
    bad.push_back(notBm);
    auto rle = good;
    rle[30] = 1;  // run-length compression
    bad.push_back(rle);
    // The bit count is stored at byte 28, and 7 is not a depth that BMP knows.
    auto bits = good;
    bits[28] = 7;
    bad.push_back(bits);
    auto huge = good;
    huge[21] = 0x7f;  // a width of about 2^31 pixels
    bad.push_back(huge);
    auto offset = good;
    offset[13] = 0x40;  // pixel data far beyond the end
    bad.push_back(offset);
    for (size_t k = 0; k < bad.size(); ++k) EXPECT_FALSE(DecodeMaskBmp(bad[k])) << "case " << k;
}

TEST(MaskBmp, LoadMaskReportsAFileItCannotReadAndClearsTheName) {
    TempDir dir;
    const std::string path = (dir.path() / "broken.bmp").string();
    // The signature is right but no valid header follows, so a check of the first two bytes alone
    // would not catch it.
    std::ofstream(path, std::ios::binary) << "BM this is no picture";
    NeutronMask mask;
    MaskSettings st;
    st.MaskFile = "old.bmp";
    bool converted = true;
    std::string message;
    EXPECT_FALSE(LoadMask(mask, st, path, converted, message));
    EXPECT_EQ(message, kMaskLoadFailed);
    EXPECT_FALSE(st.MaskLoaded);
    EXPECT_TRUE(st.MaskFile.empty());
    EXPECT_FALSE(LoadMask(mask, st, (dir.path() / "missing.bmp").string(), converted, message));
    EXPECT_EQ(message, kMaskLoadFailed);
}

TEST(MaskBmp, LoadMaskPlacesThePicture) {
    TempDir dir;
    const std::string path = (dir.path() / "m.bmp").string();
    const auto bytes = makeBmp({"#.", ".."}, 24, false);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadMask reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    NeutronMask mask;
    MaskSettings st;
    st.cbMaskShowType = 0;
    bool converted = false;
    std::string message;
    ASSERT_TRUE(LoadMask(mask, st, path, converted, message));
    EXPECT_TRUE(converted);
    EXPECT_TRUE(st.MaskLoaded);
    EXPECT_EQ(st.MaskFile, path);
    EXPECT_EQ(st.cbMaskShowType, 1);
    // Two pixels at the default pixel size span 200 um around the default centre 0, hence -100 to
    // 100.
    EXPECT_EQ(mask.box.xmin, -100);
    EXPECT_EQ(mask.box.xmax, 100);
    RemoveMask(mask, st);
    EXPECT_FALSE(st.MaskLoaded);
    EXPECT_TRUE(st.MaskFile.empty());
    EXPECT_TRUE(mask.placed.empty());
}

// ---- rotation -------------------------------------------------------------------------------------

// Five by three, no symmetry: a wrong sign or a swapped axis shows.
const Rows kAsymmetric{"#..#.", "##...", "#...."};

// outsideTransparent decides what target pixels with no source pixel become: true makes them
// black, so they pass, and false makes them white, so they absorb.
struct RotationCase {
    double angle;
    bool outsideTransparent;
    Rows expected;  // worked out pixel by pixel from the rotation formula
};

class MaskRotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(MaskRotation, MatchesTheHandWorkedPixels) {
    const RotationCase& c = GetParam();
    MaskImage out;
    ASSERT_TRUE(RotateMask(imageOf(kAsymmetric), c.angle, c.outsideTransparent, out));
    EXPECT_EQ(rowsOf(out), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Angles, MaskRotation,
    ::testing::Values(
        // 90 degrees: 5 x 3 becomes 3 x 5; target (0, 0) reads source column 0, row 2.
        RotationCase{90.0, false, {"###", ".#.", "...", "..#", "..."}},
        RotationCase{90.0, true, {"###", ".#.", "...", "..#", "..."}},
        RotationCase{45.0, false, {"......", "..#...", ".##...", "....##", "......", "......"}},
        RotationCase{45.0, true, {"######", "###.##", "###..#", "#...##", "##....", "###..#"}},
        RotationCase{-30.0, false, {"......", "......", ".##...", ".##...", "..#..."}},
        RotationCase{-30.0, true, {"####.#", "##....", "###...", "###..#", "######"}}));

TEST(MaskRotation, RefusesPicturesOfMoreThanOneBit) {
    MaskImage m = imageOf(kAsymmetric);
    m.monochrome = false;
    MaskImage out;
    EXPECT_FALSE(RotateMask(m, 30.0, false, out));
    // The same refusal has to reach the caller of PlaceMask as a false return with its own
    // message.
    NeutronMask mask;
    mask.image = m;
    MaskSettings st;
    st.eMaskAngle = {"30", 30.0};
    std::string message;
    EXPECT_FALSE(PlaceMask(mask, st, message));
    EXPECT_EQ(message, kMaskNotMonochrome);
}

// The reduction keeps the sign of the angle: -370 gives -10, not 350.
TEST(MaskRotation, AnglesOfWholeTurnsAreReduced) {
    EXPECT_DOUBLE_EQ(ReducedMaskAngle(450.0), 90.0);
    EXPECT_DOUBLE_EQ(ReducedMaskAngle(-370.0), -10.0);
    EXPECT_DOUBLE_EQ(ReducedMaskAngle(359.0), 359.0);
    EXPECT_DOUBLE_EQ(ReducedMaskAngle(720.0), 0.0);
}

// ---- placement and the pixel rule -----------------------------------------------------------------

TEST(MaskPlacement, A390PixelMaskAt100UmCovers19500UmEachWay) {
    const MaskBox b = MaskBoundingBox(390, 390, 0, 0, 100);
    EXPECT_EQ(b.xmin, -19500);
    EXPECT_EQ(b.xmax, 19500);
    EXPECT_EQ(b.ymin, -19500);
    EXPECT_EQ(b.ymax, 19500);
    const MaskBox odd = MaskBoundingBox(3, 5, 1000, -2000, 10);
    EXPECT_EQ(odd.xmin, 1000 - 15);
    EXPECT_EQ(odd.xmax, 1000 + 15);
    EXPECT_EQ(odd.ymin, -2000 - 25);
    EXPECT_EQ(odd.ymax, -2000 + 25);
}

TEST(MaskPlacement, PassesLooksUpThePixelOfThePoint) {
    NeutronMask mask;
    mask.image = imageOf(kAsymmetric);
    MaskSettings st;
    st.iMicronsPerPix = 100;
    st.iMaskX = 1000;
    std::string message;
    ASSERT_TRUE(PlaceMask(mask, st, message));
    // Xmin = 1000 - 250, Ymin = -150; row 0 is the top row of the picture, at Ymin.
    EXPECT_EQ(mask.box.xmin, 750);
    EXPECT_EQ(mask.box.ymin, -150);
    EXPECT_TRUE(mask.passes(750, -150));   // column 0, row 0: black
    EXPECT_FALSE(mask.passes(850, -150));  // column 1, row 0: white
    EXPECT_TRUE(mask.passes(849, -51));    // column 1, row 1: black (0.99 rounds to 1)
    EXPECT_TRUE(mask.passes(800, -150));   // 0.5 rounds to the even column 0
    EXPECT_FALSE(mask.passes(900, -150));  // 1.5 rounds to column 2: white
    // (699 - 750) / 100 = -0.51 rounds to -1. Because columns are rounded to the nearest, the
    // picture reaches about half a pixel beyond Xmin.
    EXPECT_FALSE(mask.passes(699, -150));  // column -1: outside
    // On the right border (X = Xmax) the column is W: outside, blocked, although column 4 of row 0 is
    // white anyway; row 2 column 0 is black, and below the last row is outside again.
    EXPECT_FALSE(mask.passes(mask.box.xmax, -150));
    // (50 + 150) / 100 = 2 is the last row, while Ymax = 150 gives row 3, one past the end.
    EXPECT_TRUE(mask.passes(750, 50));
    EXPECT_FALSE(mask.passes(750, mask.box.ymax));
}

}  // namespace
}  // namespace zarp
