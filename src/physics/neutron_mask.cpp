/*
 * Turns a BMP picture into a two-valued mask and places it on the detector, scaled in microns and
 * rotated if asked. LoadMask decodes the file into mask.image, then PlaceMask derives mask.placed
 * and its box from that image and the settings. Placing does not alter mask.image, so PlaceMask
 * can run again after a change of angle, scale or position without adding up rotations. The
 * decoder marks a pixel 1 only when it is pure white.
 */
#include "physics/neutron_mask.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "core/numeric.h"

namespace zarp {

namespace {

// BMP numbers are stored low byte first, and joining the bytes by hand gives the same result on
// any machine. The caller must have checked that at + 1 lies inside b.
uint32_t le16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8;
}
uint32_t le32(std::span<const uint8_t> b, size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

// Larger pictures than this are no mask anyone draws; the bound keeps a forged header from asking
// for gigabytes.
constexpr int64_t kMaxMaskPixels = int64_t{1} << 28;

}  // namespace

std::optional<DecodedMask> DecodeMaskBmp(std::span<const uint8_t> b) {
    // File header (14 bytes) and at least the 40-byte information header.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
    const uint32_t dataOffset = le32(b, 10);
    const uint32_t infoSize = le32(b, 14);
    // The 64-bit 14ull keeps a huge infoSize from wrapping round and passing the test.
    if (infoSize < 40 || 14ull + infoSize > b.size()) return std::nullopt;
    const auto width = static_cast<int32_t>(le32(b, 18));
    const auto rawHeight = static_cast<int32_t>(le32(b, 22));
    const uint32_t planes = le16(b, 26), bits = le16(b, 28), compression = le32(b, 30);
    uint32_t paletteSize = le32(b, 46);
    // The smallest int32 has no positive counterpart, so it must be refused before the height is
    // negated below.
    if (planes != 1 || width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<int32_t>::min())
        return std::nullopt;
    // Uncompressed only; 32-bit pictures may name their (standard) bit fields.
    if (!(compression == 0 || (compression == 3 && bits == 32))) return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (static_cast<int64_t>(width) * height > kMaxMaskPixels) return std::nullopt;

    // The colour table of the indexed forms, BGR0 per entry, right after the information header.
    std::vector<uint8_t> paletteWhite;
    if (bits <= 8) {
        const uint32_t full = 1u << bits;
        // A count of 0 stands for the full table. When fewer entries are stored, the rest stay
        // non-white, so every index a pixel can hold has an entry.
        if (paletteSize == 0 || paletteSize > full) paletteSize = full;
        const size_t at = 14 + infoSize;
        if (at + 4ull * paletteSize > b.size()) return std::nullopt;
        paletteWhite.assign(full, 0);
        for (uint32_t k = 0; k < paletteSize; ++k)
            paletteWhite[k] = b[at + 4 * k] == 255 && b[at + 4 * k + 1] == 255 && b[at + 4 * k + 2] == 255;
    }
    // Rows are padded to whole groups of 4 bytes: 10 pixels of 1 bit give 41 / 32 = 1 group, 3
    // pixels of 24 bits give 103 / 32 = 3 groups or 12 bytes.
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    if (dataOffset < 14 + infoSize || dataOffset + stride * height > b.size()) return std::nullopt;

    DecodedMask d;
    d.converted = bits != 1;
    MaskImage& m = d.image;
    m.width = width;
    m.height = height;
    m.white.assign(static_cast<size_t>(width) * height, 0);
    for (int32_t row = 0; row < height; ++row) {
        // Stored rows run bottom-up unless the height is negative.
        const int32_t stored = topDown ? row : height - 1 - row;
        const uint8_t* r = b.data() + dataOffset + stride * stored;
        uint8_t* out = m.white.data() + static_cast<size_t>(row) * width;
        for (int32_t c = 0; c < width; ++c) {
            switch (bits) {
                case 1:
                    // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted right
                    // by 5.
                    out[c] = paletteWhite[(r[c >> 3] >> (7 - (c & 7))) & 1];
                    break;
                case 4:
                    out[c] = paletteWhite[(r[c >> 1] >> ((c & 1) ? 0 : 4)) & 15];
                    break;
                case 8:
                    out[c] = paletteWhite[r[c]];
                    break;
                case 24:
                    out[c] = r[3 * c] == 255 && r[3 * c + 1] == 255 && r[3 * c + 2] == 255;
                    break;
                default:
                    out[c] = r[4 * c] == 255 && r[4 * c + 1] == 255 && r[4 * c + 2] == 255;
                    break;
            }
        }
    }
    return d;
}

std::optional<DecodedMask> ReadMaskBmp(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return std::nullopt;
    const std::streamoff size = f.tellg();
    if (size <= 0 || static_cast<uint64_t>(size) > kMaxMaskFileBytes) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    f.seekg(0);
    if (!f.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return DecodeMaskBmp(bytes);
}

// Works backwards: each target pixel looks up the source pixel that belongs there, so the turned
// picture has no holes. At 90 degrees a source 4 wide and 2 high gives a target 2 wide and 4 high,
// and target row 0, column 1 reads source row 1, column 0.
bool RotateMask(const MaskImage& source, double angle, bool outsideTransparent, MaskImage& target) {
    if (!source.monochrome) return false;
    const double a = -angle * kPi / 180.0;
    const double s = std::sin(a), c = std::cos(a);
    const int32_t W = source.width, H = source.height;
    const auto width = static_cast<int32_t>(roundToInt(std::fabs(H * s) + std::fabs(W * c)));
    const auto height = static_cast<int32_t>(roundToInt(std::fabs(s * W) + std::fabs(H * c)));
    MaskImage t;
    t.width = std::max(width, 1);
    t.height = std::max(height, 1);
    // All pixels start white and the loop only writes 0, so those that fall outside the source
    // stay white unless outsideTransparent is set.
    t.white.assign(static_cast<size_t>(t.width) * t.height, 1);
    const int32_t halfW = t.width / 2, halfH = t.height / 2;
    for (int32_t i = 0; i < t.height; ++i) {
        const int32_t v = i - halfH;
        for (int32_t j = 0; j < t.width; ++j) {
            const int32_t w = j - halfW;
            const int64_t B = roundToInt(s * w + c * v) + H / 2;
            const int64_t C = W / 2 + roundToInt(c * w - s * v);
            uint8_t& out = t.white[static_cast<size_t>(i) * t.width + j];
            if (C < 0 || B < 0 || C >= W || B >= H) {
                if (outsideTransparent) out = 0;
            } else if (!source.isWhite(static_cast<int32_t>(C), static_cast<int32_t>(B))) {
                out = 0;
            }
        }
    }
    target = std::move(t);
    return true;
}

MaskBox MaskBoundingBox(int32_t width, int32_t height, int32_t centreX, int32_t centreY, int32_t p) {
    MaskBox b;
    b.xmin = static_cast<int32_t>(centreX - roundToInt(width * 0.5 * p));
    // xmax is measured from xmin, so rounding the half does not change the size: 5 pixels of 1 um
    // have a half of 2.5, yet xmax - xmin is 5.
    b.xmax = static_cast<int32_t>(b.xmin + roundToInt(static_cast<double>(width) * p));
    b.ymin = static_cast<int32_t>(centreY - roundToInt(height * 0.5 * p));
    b.ymax = static_cast<int32_t>(b.ymin + roundToInt(static_cast<double>(height) * p));
    return b;
}

// NaN fails every comparison, so the negated test catches it as well as large values.
int64_t NeutronMask::pixelOf(double v) {
    // Far outside (or not a number) is simply outside.
    if (!(std::fabs(v) < 1e15)) return -1;
    return roundToInt(v);
}

// 370 gives 10, while 540 / 360 = 1.5 rounds to the even 2 and gives -180. Angles inside one full
// turn are left alone, so 350 stays 350.
double ReducedMaskAngle(double angle) {
    if (angle >= 360.0 || angle <= -360.0) return angle - roundHalfEven(angle / 360.0) * 360.0;
    return angle;
}

// On failure the placed picture, the box and MaskLoaded keep their former values.
bool PlaceMask(NeutronMask& mask, MaskSettings& settings, std::string& message) {
    const double angle = ReducedMaskAngle(settings.eMaskAngle.value);
    if (angle != 0.0) {
        MaskImage rotated;
        if (!RotateMask(mask.image, angle, settings.cbOutsideTransp, rotated)) {
            message = kMaskNotMonochrome;
            return false;
        }
        mask.placed = std::move(rotated);
    } else {
        mask.placed = mask.image;
    }
    mask.micronsPerPixel = std::max<int32_t>(1, settings.iMicronsPerPix);
    // The box takes the size after rotation, so it must follow the block above.
    mask.box = MaskBoundingBox(mask.placed.width, mask.placed.height, settings.iMaskX, settings.iMaskY,
                               mask.micronsPerPixel);
    settings.MaskLoaded = true;
    return true;
}

bool LoadMask(NeutronMask& mask, MaskSettings& settings, const std::string& path, bool& converted,
              std::string& message) {
    converted = false;
    auto d = ReadMaskBmp(path);
    if (!d) {
        message = kMaskLoadFailed;
        settings.MaskFile.clear();
        return false;
    }
    converted = d->converted;
    mask.image = std::move(d->image);
    settings.MaskFile = path;
    settings.cbMaskShowType = 1;
    return PlaceMask(mask, settings, message);
}

// Angle, scale and the outside setting are kept and apply to the next mask loaded; the position
// starts again at 0.
void RemoveMask(NeutronMask& mask, MaskSettings& settings) {
    mask = NeutronMask{};
    settings.MaskLoaded = false;
    settings.iMaskX = 0;
    settings.iMaskY = 0;
    settings.MaskFile.clear();
}

}  // namespace zarp
