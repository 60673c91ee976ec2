#pragma once
// The map files of the area scan: resolution, reconstruction, distortion coefficients and the
// correction vector field, written as text with CR LF line ends, and the readers of the correction
// field and of resolution data.

#include <cstdint>
#include <optional>
#include <string>

#include "simulation/area_scan.h"

namespace zarp {

inline constexpr const char* kCorrectionFieldTitle = "Correction vector field";

// What a file names besides its maps: the header line ("> Program version: ..." of the result
// files) and the simulation number whose parameter file is written beside it.
struct MapFileHeader {
    std::string firstLine;
    int32_t simNumber = 1;
};

// "X-res.dat" / "Y-res.dat": one line per row of constant Y, each value followed by a blank. Without
// the outer rows and columns when those only served the distortion from the grid nodes.
std::string resolutionFileText(const AreaMaps& m, bool y, const MapFileHeader& h);
// "Reconstruction-XY.dat": one line per node, X outer and Y inner.
std::string reconstructionFileText(const AreaMaps& m, const MapFileHeader& h);
// "DistortionCoefficient-X.dat" / "-Y.dat": the coefficients of the resolution file's nodes in the
// width-23 notation.
std::string distortionCoefficientFileText(const AreaMaps& m, bool y, const MapFileHeader& h);
// "CorrectionField.dat": the grid, then the blocks of reconstructed X, Y and (large scale) main PM.
std::string correctionFieldFileText(const AreaMaps& m, const MapFileHeader& h);

// A correction field read back: the grid and the reconstructed and main-PM maps (displacements are
// the caller's), the parameter file it names.
struct LoadedCorrectionField {
    AreaMaps maps;
    std::string parameterFile;
};
// Reads a correction field. `largeScale`: the current array is a large one; the file must say so.
// On failure `error` holds the message ("Wrong file format", "File is not compatible with the
// current mode!"). The parameter file name is known after line 4 even on a later failure.
std::optional<LoadedCorrectionField> readCorrectionField(const std::string& text, bool largeScale,
                                                         std::string& error);

// The header of resolution data: which map it holds and the parameter file it names. Nothing when
// line 2 is not "> X-resolution data" or "> Y-resolution data".
struct ResolutionFileHead {
    bool y = false;
    std::string parameterFile;
};
std::optional<ResolutionFileHead> readResolutionHead(const std::string& text);
// Fills the resolution map of the head's axis for the grid of `m` (the maps are cleared first) from
// the rows after the nine header lines; false on a value that is not an integer. `inner`: the file
// holds the grid without its outer rows and columns.
bool readResolutionValues(const std::string& text, bool y, bool inner, AreaMaps& m);

}  // namespace zarp
