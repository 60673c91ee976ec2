#pragma once
// The neutron mask: an absorbing plate with a transparent pattern in front of the detector. The
// pattern comes from a black-and-white BMP picture (white absorbs, every other colour lets the
// neutron through), is rotated by the mask angle and placed on the detector at a scale of
// micrometres per pixel. The placed picture answers, for a neutron at (X, Y), whether it passes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "physics/mask_settings.h"

namespace zarp {

inline constexpr const char* kMaskLoadFailed = "Failed to load the mask file!";
inline constexpr const char* kMaskConverted = "The mask will be converted to monochrome (black/white)!";
inline constexpr const char* kMaskNotMonochrome = "critical error: Maskbitmaps are NOT monochrome!";

// A picture of one bit per pixel: row 0 is the top row of the picture, and the rows run downwards like
// the detector's Y.
struct MaskImage {
    int32_t width = 0, height = 0;
    bool monochrome = true;      // one bit per pixel; a rotation refuses anything else
    std::vector<uint8_t> white;  // per pixel, row after row: 1 absorbs, 0 is transparent

    bool empty() const { return width <= 0 || height <= 0; }
    bool isWhite(int32_t column, int32_t row) const {
        return white[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)] !=
               0;
    }
};

// A decoded BMP and whether it had to be reduced to one bit per pixel.
struct DecodedMask {
    MaskImage image;
    bool converted = false;  // the file held more than one bit per pixel
};

// Our own decoder of the uncompressed BMP forms (1, 4, 8, 24 and 32 bits per pixel, rows bottom-up or
// top-down). Exactly white pixels (RGB 255, 255, 255) absorb; every other pixel is transparent.
// Nothing for a file that is not such a BMP or that is cut short.
std::optional<DecodedMask> DecodeMaskBmp(std::span<const uint8_t> bytes);
// The same from a file (at most kMaxMaskFileBytes long).
std::optional<DecodedMask> ReadMaskBmp(const std::string& path);
inline constexpr uint64_t kMaxMaskFileBytes = 256ull << 20;

// The rotation of the mask by angle degrees (clockwise on the detector view); outside the source
// picture the target is transparent when outsideTransparent, white otherwise. False (and no
// rotation) for a picture that is not one bit per pixel.
bool RotateMask(const MaskImage& source, double angle, bool outsideTransparent, MaskImage& target);

// Where the placed picture lies on the detector, um.
struct MaskBox {
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};
MaskBox MaskBoundingBox(int32_t width, int32_t height, int32_t centreX, int32_t centreY,
                        int32_t micronsPerPixel);

// The loaded mask and its placement on the detector.
struct NeutronMask {
    MaskImage image;   // as loaded
    MaskImage placed;  // rotated by the mask angle: the picture the neutrons meet
    MaskBox box;
    int32_t micronsPerPixel = 100;

    // The neutron at (x, y) um passes: its pixel lies inside the placed picture and is not white.
    bool passes(double x, double y) const {
        const double p = micronsPerPixel;
        const int64_t column = pixelOf((x - box.xmin) / p), row = pixelOf((y - box.ymin) / p);
        if (column < 0 || row < 0 || column >= placed.width || row >= placed.height) return false;
        return !placed.isWhite(static_cast<int32_t>(column), static_cast<int32_t>(row));
    }

private:
    static int64_t pixelOf(double v);
};

// The mask angle of the settings as it is used: turns of 360 degrees or more taken off.
double ReducedMaskAngle(double angle);

// Places the loaded picture with the settings' angle, scale, centre and outside rule, and sets
// MaskLoaded. False, with `message` set, when the rotation is refused.
bool PlaceMask(NeutronMask& mask, MaskSettings& settings, std::string& message);

// Reads the picture of `path` into the mask and places it. False with kMaskLoadFailed in `message`
// when the file cannot be read (the file name is cleared and the mask stays unloaded); `converted`
// tells that the picture was reduced to one bit per pixel (the caller shows kMaskConverted).
bool LoadMask(NeutronMask& mask, MaskSettings& settings, const std::string& path, bool& converted,
              std::string& message);

// No mask any more: unloaded, centred at (0, 0), no file.
void RemoveMask(NeutronMask& mask, MaskSettings& settings);

}  // namespace zarp
