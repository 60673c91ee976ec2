#pragma once
// The four-wide forms of the arrival window (photon_window_avx2.cpp), beside the path-by-path fill
// in photon_window.cpp that they equal bit for bit. FillArrivalWindow takes them where the SIMD level
// has AVX2; they exist only in x86-64 builds.

#include <cstdint>

#include "optics/photon_window.h"

namespace zarp {

#if defined(__x86_64__)
// The plain paths (ArrivalsVectorised) of m photons (a multiple of four) from (x0, y0): arrival
// point, sine of the angle and search cell into w. phiState[j], uState[j]: the states of the azimuth
// and direction draws of photon j.
void plainArrivalsAvx2(const PhotonTables& t, const PhotonOptics& o, double x0, double y0,
                       const uint32_t* phiState, const uint32_t* uState, int m, ArrivalWindow& w);
// lost of the first m arrivals (a multiple of four): outside the read-out region of "Active rings".
void regionLossesAvx2(const PhotonTables& t, int m, ArrivalWindow& w);
// onPm of the first m arrivals: the places of their cell whose PM contains the point.
void placesOnPmAvx2(const PhotonTables& t, int m, ArrivalWindow& w);
// The kept bits (state k + 1 <= bound) of whole groups of eight positions below size, ORed into
// w.keptBits; returns the positions done.
int keptPositionsAvx2(ArrivalWindow& w, int size, uint32_t bound);
#endif

}  // namespace zarp
