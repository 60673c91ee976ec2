// The map files of the area scan: their layout, and the correction field and resolution data read
// back into the maps they were written from.

#include "simulation/area_scan_files.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace zarp {
namespace {

// The program line starts with "> ", which the correction file drops and the resolution file
// keeps. The number 7 becomes the parameter file name 7.ini in both.
const MapFileHeader kHeader{"> Program version: 062; Local date/time: 24-Dec-2026 10:00:00; Simulation #7",
                            7};

// Splits at CR LF and keeps empty lines as empty strings, since the tests count them. Text after
// the last CR LF is a failure, and the loop then ends because there is no position to go on from.
std::vector<std::string> linesOf(const std::string& t) {
    std::vector<std::string> v;
    size_t p = 0;
    while (p < t.size()) {
        const size_t e = t.find("\r\n", p);
        EXPECT_NE(e, std::string::npos) << "every line ends in CR LF";
        if (e == std::string::npos) break;
        v.push_back(t.substr(p, e - p));
        p = e + 2;
    }
    return v;
}

// A map of 4 x 3 nodes with distinct values in every cell.
AreaMaps sampleMaps(bool large) {
    AreaMaps m;
    ScanGrid g;
    if (large) {
        g.step = 2500;
        // Indices -1..2 and 3..5 give 4 columns and 3 rows, twelve nodes in all. The differing
        // counts expose an exchange of rows and columns.
        g.i0 = -1, g.i1 = 2, g.j0 = 3, g.j1 = 5;
    } else {
        g = smallScaleGrid(6000, 2000);  // -1 .. 1
    }
    m.reset(g);
    // Nodes are numbered along X first. In the large grid k = 4 is therefore the first node of the
    // second row, with recX 393 and recY -197.
    for (int k = 0; k < g.nodes(); ++k) {
        m.recX[k] = 100 * k - 7;
        m.recY[k] = -50 * k + 3;
        m.mainPm[k] = 1 + k % 3;
        m.resX[k] = 300 + k;
        m.resY[k] = 400 + 2 * k;
        // Steps of 1/64 are exact in binary.
        m.coefX[k] = 1.0 + k / 64.0;
    }
    return m;
}

TEST(CorrectionFieldFile, LargeScaleLayout) {
    const auto l = linesOf(correctionFieldFileText(sampleMaps(true), kHeader));
    ASSERT_EQ(l.size(), 10u + 3 * 4);
    EXPECT_EQ(l[0], "Correction vector field");
    EXPECT_EQ(l[1], "Program version: 062; Local date/time: 24-Dec-2026 10:00:00; Simulation #7");
    EXPECT_EQ(l[2], "Parameter file name:");
    EXPECT_EQ(l[3], "7.ini");
    EXPECT_EQ(l[4], "Large scale");
    EXPECT_EQ(l[5], "Grid step: 2500");
    EXPECT_EQ(l[6], "X start index: -1");
    EXPECT_EQ(l[9], "Y stop index: 5");
    EXPECT_EQ(l[10], " -7 93 193 293");
    EXPECT_EQ(l[13], "");
    EXPECT_EQ(l[14], " 3 -47 -97 -147");
    EXPECT_EQ(l[18], " 1 2 3 1");
}

TEST(CorrectionFieldFile, ReadsBackWhatWasWritten) {
    for (bool large : {true, false}) {
        const AreaMaps m = sampleMaps(large);
        std::string error;
        const auto f = readCorrectionField(correctionFieldFileText(m, kHeader), large, error);
        ASSERT_TRUE(f) << error;
        EXPECT_EQ(f->parameterFile, "7.ini");
        EXPECT_EQ(f->maps.grid.step, m.grid.step);
        EXPECT_EQ(f->maps.grid.i0, m.grid.i0);
        EXPECT_EQ(f->maps.grid.j1, m.grid.j1);
        EXPECT_EQ(f->maps.grid.largeScale, large);
        EXPECT_EQ(f->maps.recX, m.recX);
        EXPECT_EQ(f->maps.recY, m.recY);
        if (large) {
            EXPECT_EQ(f->maps.mainPm, m.mainPm);
        }
        // The same text read in the opposite mode must be refused, with a message of its own that
        // differs from the one for a damaged file.
        EXPECT_FALSE(readCorrectionField(correctionFieldFileText(m, kHeader), !large, error));
        EXPECT_EQ(error, "File is not compatible with the current mode!");
    }
    std::string error;
    std::string broken = correctionFieldFileText(sampleMaps(true), kHeader);
    // The replacement has the same length, so the layout stays intact and only one number of the
    // first X row becomes unreadable.
    broken.replace(broken.find(" 93 "), 4, " 9x ");
    EXPECT_FALSE(readCorrectionField(broken, true, error));
    EXPECT_EQ(error, "Wrong file format");
}

TEST(ResolutionFile, LayoutAndReadBack) {
    AreaMaps m = sampleMaps(true);
    const std::string t = resolutionFileText(m, true, kHeader);
    const auto l = linesOf(t);
    ASSERT_EQ(l.size(), 9u + 3);
    EXPECT_EQ(l[1], "> Y-resolution data");
    EXPECT_EQ(l[2], "> Parameter file name:");
    EXPECT_EQ(l[3], "> 7.ini");
    // The limits are index times step: -1 x 2500 = -2500 and 2 x 2500 = 5000, and for Y 3 x 2500 =
    // 7500 and 5 x 2500 = 12500.
    EXPECT_EQ(l[4], "> X from - to (in um): -2500 5000");
    EXPECT_EQ(l[5], "> Y from - to (in um): 7500 12500");
    EXPECT_EQ(l[6], "> Grid step: 2500");
    EXPECT_EQ(l[7], "> Format:     (X1,Y1)  (X2,Y1) ...");
    EXPECT_EQ(l[8], ">             (X1,Y2)  (X2,Y2) ...");
    EXPECT_EQ(l[9], "400 402 404 406 ");

    const auto head = readResolutionHead(t);
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->y);
    EXPECT_EQ(head->parameterFile, "7.ini");
    AreaMaps back;
    // The values are read into maps that already have their grid, so it is set before the call.
    back.reset(m.grid);
    ASSERT_TRUE(readResolutionValues(t, true, false, back));
    EXPECT_EQ(back.resY, m.resY);
    EXPECT_FALSE(readResolutionHead(kHeader.firstLine + "\r\n> Z-resolution data\r\n\r\n\r\n"));

    // Only the inner nodes when the outer ones served the grid-node distortion.
    m.innerResolution = true;
    const auto inner = linesOf(resolutionFileText(m, false, kHeader));
    ASSERT_EQ(inner.size(), 9u + 1);
    EXPECT_EQ(inner[4], "> X from - to (in um): 0 2500");
    EXPECT_EQ(inner[9], "305 306 ");
}

TEST(MapFiles, ReconstructionAndCoefficients) {
    const AreaMaps m = sampleMaps(true);
    const auto r = linesOf(reconstructionFileText(m, kHeader));
    // Five head lines and then one line for each of the 12 nodes.
    ASSERT_EQ(r.size(), 5u + 12);
    EXPECT_EQ(r[1], "> X from - to (in um): -2500 5000");
    EXPECT_EQ(r[4], "> Format: Xreconstructed  Yreconstructed");
    EXPECT_EQ(r[5], "-7 3");      // node (0, 0)
    EXPECT_EQ(r[6], "393 -197");  // X outer, Y inner: node (0, 1) is index 4
    const auto c = linesOf(distortionCoefficientFileText(m, false, kHeader));
    ASSERT_EQ(c.size(), 6u + 3);
    // The numbers have a fixed width of 23 characters and no separator: a leading space, 15 digits
    // with the point, and an exponent with sign and four digits. Four columns make 92 characters.
    EXPECT_EQ(c[6].size(), 4u * 23);
    EXPECT_EQ(c[6].substr(0, 23), " 1.00000000000000E+0000");
}

}  // namespace
}  // namespace zarp
