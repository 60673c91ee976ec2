#pragma once
// The light loss in the PM window, shared by the photon step and the expected photoelectrons.

#include <cmath>

namespace zarp {

// Fresnel transmission of the window (both polarisations averaged; squared with a gas gap, which
// gives two gas-glass interfaces) times the bulk absorption along the path in the window, for the
// incidence cosine u and the refracted cosine cosR. mu: absorption in 1/mm; thickness in um. The path
// runs at the refracted angle when refraction is simulated, else at the incidence angle.
inline double WindowTransmission(double n, double mu, double thickness, bool gap, bool refraction, double u,
                                 double cosR) {
    const double rs = (u - n * cosR) / (u + n * cosR);
    const double rp = (cosR - n * u) / (cosR + n * u);
    double tr = 1.0 - (rs * rs + rp * rp) / 2.0;
    if (gap) tr *= tr;
    const double cosPath = refraction ? cosR : u;
    const double d = cosPath == 0.0 ? thickness * 0.001 : thickness * 0.001 / cosPath;
    return tr * std::exp(-mu * d);
}

}  // namespace zarp
