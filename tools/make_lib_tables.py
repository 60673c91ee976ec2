#!/usr/bin/env python3
"""Generate the physics data tables of LIB/ from their published formulas and data points.

Every table is computed here, written with fixed number formats and CR LF line ends, and the
result is committed under LIB/, so the program never needs this script at run time.  Running it
again must give byte-identical files (tests/lib/lib_tables_test.py checks that).  The physics,
the sources and the interpolation of each table are described in LIB/SOURCES.md.

Usage: python3 tools/make_lib_tables.py [--out DIR]   (default: LIB/ of this repository)
Standard library only.
"""

import argparse
import bisect
import math
import os
import sys

EOL = "\r\n"  # data files of the program end their lines with CR LF

# Spectral grid shared by every wavelength table: 200, 205, ..., 800 nm (121 points).
WAVELENGTHS_NM = [200 + 5 * k for k in range(121)]


# ----------------------------------------------------------------------------------------------
# Small numerical helpers
# ----------------------------------------------------------------------------------------------

def fmt(value):
    """Dependent values: 7 significant digits in exponent form (deterministic, locale free)."""
    text = "%.6e" % value
    return "0.000000e+00" if text == "-0.000000e+00" else text


def interp_linear(xs, ys, x, outside=None):
    """Piecewise-linear interpolation; outside the points return `outside` (None: clamp)."""
    if x < xs[0] or x > xs[-1]:
        if outside is not None:
            return outside
        return ys[0] if x < xs[0] else ys[-1]
    i = bisect.bisect_left(xs, x)
    if xs[i] == x:
        return ys[i]
    x0, x1, y0, y1 = xs[i - 1], xs[i], ys[i - 1], ys[i]
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0)


def interp_loglog(xs, ys, x):
    """Straight lines in log(y) against log(x) between the given points (power-law segments)."""
    lx = [math.log(v) for v in xs]
    ly = [math.log(v) for v in ys]
    return math.exp(interp_linear(lx, ly, math.log(x)))


def join(*fields):
    return " ".join(fields)


# ----------------------------------------------------------------------------------------------
# He-3 neutron capture: 1/v law
# ----------------------------------------------------------------------------------------------

SIGMA_2200_BARN = 5333.0  # He-3(n,p), 2200 m/s, Mughabghab Atlas of Neutron Resonances (2016)
LAMBDA_2200_ANGSTROM = 1.798  # wavelength of a 2200 m/s neutron
MEV_ANGSTROM2 = 81.8042  # E[meV] = 81.8042 / lambda[A]^2


def he3_capture_sigma(lambda_a):
    return SIGMA_2200_BARN * lambda_a / LAMBDA_2200_ANGSTROM


def table_he3_capture():
    lines = [
        "He-3(n,p)t capture cross-section, 1/v law: 5333 b at 1.798 Angstrom (Mughabghab 2016)",
        "wavelength (Angstrom)   neutron energy (meV)   cross-section (barn)",
    ]
    for i in range(1, 201):  # 0.1 .. 20.0 Angstrom
        lam = i / 10.0
        lines.append(join("%.2f" % lam, fmt(MEV_ANGSTROM2 / lam ** 2), fmt(he3_capture_sigma(lam))))
    return lines


# ----------------------------------------------------------------------------------------------
# Stopping powers of protons and tritons in CF4 and He-3 at 1 bar, 20 C
# ----------------------------------------------------------------------------------------------

# ICRU Report 49 proton electronic-stopping coefficients (Andersen-Ziegler form) per element,
# S_e in eV / (1e15 atoms/cm^2), T in keV/u.
ICRU49_PROTON = {
    1: (1.254, 1.440, 242.6, 1.200e4, 0.1159),
    2: (1.229, 1.397, 484.5, 5873.0, 0.05225),
    6: (2.631, 2.601, 1701.0, 1279.0, 0.01638),
    9: (2.085, 2.352, 2157.0, 2634.0, 0.01816),
}
ATOMIC_MASS_U = {2: 3.016029, 6: 12.011, 9: 18.998403}  # targets (He-3, natural C, F)
PROTON_MASS_U = 1.007276
TRITON_MASS_U = 3.015501
PROTON_MC2_KEV = 938272.088
CF4_CHEMICAL_FACTOR_125 = 0.9720  # Ziegler & Manoyan NIM B35 (1988) 215, CF4 at 125 keV/u

BOLTZMANN = 1.380649e-23  # J/K
GAS_DENSITY_1BAR_20C = 1.0e5 / (BOLTZMANN * 293.15) * 1.0e-6  # molecules / cm^3
STOPPING_ENERGIES_KEV = [float(e) for e in range(0, 1001)]  # 0..1000 keV, 1001 lines


def electronic_stopping_element(z, t_kev_u):
    """ICRU 49 proton stopping of element z at T keV/u, eV/(1e15 atoms/cm^2)."""
    a1, a2, a3, a4, a5 = ICRU49_PROTON[z]

    def main_form(t):
        s_low = a2 * t ** 0.45
        s_high = a3 / t * math.log(1.0 + a4 / t + a5 * t)
        return s_low * s_high / (s_low + s_high)

    if t_kev_u <= 0.0:
        return 0.0
    if z == 6 and t_kev_u < 40.0:
        # Carbon: ICRU 49's A1 does not join the main form at 10 keV/u; continue the velocity-
        # proportional stopping from 40 keV/u downwards instead.
        return main_form(40.0) * math.sqrt(t_kev_u / 40.0)
    if t_kev_u < 10.0:
        return a1 * math.sqrt(t_kev_u)  # free-electron-gas regime, S proportional to velocity
    return main_form(t_kev_u)


def cf4_chemical_factor(proton_kev):
    """Ziegler-Manoyan chemical (bonding) factor for CF4 at the proton-equivalent energy."""
    def beta(e_kev):
        gamma = 1.0 + e_kev / PROTON_MC2_KEV
        return math.sqrt(1.0 - 1.0 / (gamma * gamma))

    b25 = beta(25.0)
    f125 = 1.0 + math.exp(1.48 * (beta(125.0) / b25 - 7.0))
    return 1.0 + (CF4_CHEMICAL_FACTOR_125 - 1.0) * f125 / (
        1.0 + math.exp(1.48 * (beta(proton_kev) / b25 - 7.0)))


def nuclear_stopping(z1, m1, z2, m2, e_kev):
    """ZBL universal nuclear stopping, eV/(1e15 atoms/cm^2) (Ziegler, Biersack, Littmark 1985)."""
    if e_kev <= 0.0:
        return 0.0
    screen = z1 ** 0.23 + z2 ** 0.23
    eps = 32.53 * m2 * e_kev / (z1 * z2 * (m1 + m2) * screen)
    if eps <= 30.0:
        sn = math.log(1.0 + 1.1383 * eps) / (
            2.0 * (eps + 0.01321 * eps ** 0.21226 + 0.19593 * eps ** 0.5))
    else:
        sn = math.log(eps) / (2.0 * eps)
    return 8.462 * z1 * z2 * m1 * sn / ((m1 + m2) * screen)


def stopping_kev_per_um(particle, gas, e_kev):
    """Electronic (with the CF4 chemical factor) plus nuclear stopping at 1 bar, 20 C."""
    mass = PROTON_MASS_U if particle == "p" else TRITON_MASS_U
    t = e_kev / mass  # keV/u: hydrogen isotopes at equal velocity have equal electronic stopping
    if gas == "CF4":
        electronic = (electronic_stopping_element(6, t) + 4.0 * electronic_stopping_element(9, t))
        electronic *= cf4_chemical_factor(t * PROTON_MASS_U)
        nuclear = (nuclear_stopping(1, mass, 6, ATOMIC_MASS_U[6], e_kev)
                   + 4.0 * nuclear_stopping(1, mass, 9, ATOMIC_MASS_U[9], e_kev))
    else:  # He-3: one atom per molecule; stopping per atom as for helium
        electronic = electronic_stopping_element(2, t)
        nuclear = nuclear_stopping(1, mass, 2, ATOMIC_MASS_U[2], e_kev)
    # eV/(1e15 /cm^2) * N[/cm^3] -> eV/cm * 1e-15; keV/um = eV/cm * 1e-7
    return (electronic + nuclear) * GAS_DENSITY_1BAR_20C * 1.0e-22


def table_stopping(particle, gas):
    return ["%.1f %s" % (e, fmt(stopping_kev_per_um(particle, gas, e)))
            for e in STOPPING_ENERGIES_KEV]


# ----------------------------------------------------------------------------------------------
# Electron transport in CF4 and He-3/CF4 (Magboltz 11.4 calculations, 20 C, 750 Torr)
# ----------------------------------------------------------------------------------------------

CF4_EN_TD = [1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 100.0]
CF4_W_CM_US = [6.16, 8.41, 10.91, 12.67, 14.01, 12.49, 10.80]
CF4_DT_OVER_MU_V = [0.0316, 0.0334, 0.0384, 0.0588, 0.154, 0.522, 4.41]
MIX_EN_TD = [1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0]
MIX_W_CM_US = [2.73, 4.43, 7.33, 9.57, 9.33, 8.12, 12.11]

# Output grid: 0.5 Td steps up to 10 Td (typical drift fields), 1 Td steps to 100 Td.
DRIFT_GRID_TD = [1.0 + 0.5 * i for i in range(19)] + [float(v) for v in range(11, 101)]


def table_transport(header, nodes_x, nodes_y):
    return header + ["%.1f %s" % (x, fmt(interp_loglog(nodes_x, nodes_y, x)))
                     for x in DRIFT_GRID_TD]


# ----------------------------------------------------------------------------------------------
# Optical glasses: refractive index, absorption, transmission
# ----------------------------------------------------------------------------------------------

NBK7_B = (1.03961212, 0.231792344, 1.01046945)  # SCHOTT N-BK7 datasheet
NBK7_C = (0.00600069867, 0.0200179144, 103.560653)  # um^2
SILICA_B = (0.6961663, 0.4079426, 0.8974794)  # Malitson, JOSA 55, 1205 (1965)
SILICA_C = (0.0684043 ** 2, 0.1162414 ** 2, 9.896161 ** 2)


def sellmeier(b, c, lambda_nm):
    l2 = (lambda_nm / 1000.0) ** 2
    return math.sqrt(1.0 + sum(bi * l2 / (l2 - ci) for bi, ci in zip(b, c)))


def n_bk7(lambda_nm):
    return sellmeier(NBK7_B, NBK7_C, lambda_nm)


def n_silica(lambda_nm):
    return sellmeier(SILICA_B, SILICA_C, lambda_nm)


def plate_fresnel_transmission(n):
    """Plate in air, two surfaces, multiple reflections summed incoherently: (1-R)/(1+R)."""
    r = ((n - 1.0) / (n + 1.0)) ** 2
    return (1.0 - r) / (1.0 + r)


# N-BK7 bulk absorption from SCHOTT internal transmittance, alpha = -ln(tau_i)/d.
BK7_ALPHA_NM = [290, 300, 310, 320, 334, 350, 365, 370, 380, 390, 400, 420, 460, 500, 546, 620, 700]
BK7_ALPHA_PER_MM = [0.2765, 0.1231, 0.0555, 0.0261, 0.00994, 0.00334, 0.00118, 0.00093, 0.00069,
                    0.00044, 0.00032, 0.00028, 0.00028, 0.00024, 0.00016, 0.00024, 0.00016]
BK7_OPAQUE_BELOW_NM = 289.0  # SCHOTT lists no transmittance below 290 nm
BK7_OPAQUE_ALPHA_PER_MM = 10.0  # marker of an opaque glass, not a measurement
PM_WINDOW_THICKNESS_MM = 1.0  # borosilicate PM-window proxy


def bk7_alpha_per_mm(lambda_nm):
    if lambda_nm < BK7_OPAQUE_BELOW_NM:
        return BK7_OPAQUE_ALPHA_PER_MM
    logs = [math.log(a) for a in BK7_ALPHA_PER_MM]
    return math.exp(interp_linear(BK7_ALPHA_NM, logs, lambda_nm))  # clamped beyond 700 nm


def borosilicate_transmission(lambda_nm):
    if lambda_nm < BK7_OPAQUE_BELOW_NM:
        return 0.0
    return plate_fresnel_transmission(n_bk7(lambda_nm)) * math.exp(
        -bk7_alpha_per_mm(lambda_nm) * PM_WINDOW_THICKNESS_MM)


def silica_transmission(lambda_nm):
    return plate_fresnel_transmission(n_silica(lambda_nm))  # no bulk absorption above 192 nm


# ----------------------------------------------------------------------------------------------
# Photocathode quantum efficiency (behind the window, as a fraction)
# ----------------------------------------------------------------------------------------------

# Hamamatsu R7081 (bialkali, borosilicate window) datasheet curve, QE in %, incl. its peak.
BIALKALI_NM = [260, 280, 300, 320, 340, 360, 367, 380, 400, 420, 440, 460, 480, 500, 520, 540,
               560, 580, 600, 650, 700, 750, 800]
BIALKALI_PCT = [0.0, 1.3, 14.0, 27.2, 32.8, 34.6, 35.0, 34.7, 33.3, 31.2, 28.6, 25.4, 22.0, 19.0,
                15.6, 10.6, 6.9, 5.0, 3.6, 0.9, 0.1, 0.0, 0.0]
# Hamamatsu multialkali (S20 type) on UV glass, QE in %.
MULTIALKALI_NM = [260, 280, 300, 320, 340, 360, 380, 400, 420, 440, 460, 480, 500, 520, 540, 560,
                  580, 600, 650, 700, 750, 800]
MULTIALKALI_PCT = [11.0, 18.0, 21.0, 23.0, 23.0, 24.0, 25.0, 23.0, 21.0, 20.0, 17.0, 14.0, 12.0,
                   11.0, 9.5, 8.1, 7.0, 6.0, 4.2, 2.3, 1.3, 0.3]


def bialkali_cathode_qe(lambda_nm):
    """Datasheet QE (through borosilicate) divided by the borosilicate window transmission.

    The program multiplies the cathode QE by the PM-window transmission, so the window must not
    be counted twice.  Where the borosilicate window is opaque the datasheet says nothing about
    the cathode: 0 there."""
    window = borosilicate_transmission(lambda_nm)
    if window <= 0.0:
        return 0.0
    qe = interp_linear(BIALKALI_NM, BIALKALI_PCT, lambda_nm, outside=0.0) / 100.0
    return min(1.0, qe / window)


def s20_cathode_qe(lambda_nm):
    """Multialkali QE measured through UV glass, divided by the UV-glass (silica) transmission."""
    qe = interp_linear(MULTIALKALI_NM, MULTIALKALI_PCT, lambda_nm, outside=0.0) / 100.0
    return min(1.0, qe / silica_transmission(lambda_nm))


# ----------------------------------------------------------------------------------------------
# Spectral shapes (provisional where no digitised curve exists)
# ----------------------------------------------------------------------------------------------

FWHM_TO_SIGMA = 1.0 / (2.0 * math.sqrt(2.0 * math.log(2.0)))
CF4_BANDS = ((290.0, 60.0, 1.0 / 3.0), (630.0, 110.0, 2.0 / 3.0))  # centre nm, FWHM nm, share


def cf4_spectrum_density(lambda_nm):
    total = 0.0
    for centre, fwhm, share in CF4_BANDS:
        s = fwhm * FWHM_TO_SIGMA
        gauss = math.exp(-0.5 * ((lambda_nm - centre) / s) ** 2)
        total += share / (s * math.sqrt(2.0 * math.pi)) * gauss
    return total


BAND_FLOOR = 1.0e-6  # relative level below which a band shape is written as 0


def split_gaussian_wavenumber(lambda_nm, peak_nm, blue_nm, red_nm, edge_level=0.05):
    """Single band, Gaussian in wavenumber with separate widths on each side; the value falls to
    `edge_level` of the peak at blue_nm and red_nm."""
    nu, nu0 = 1.0 / lambda_nm, 1.0 / peak_nm
    edge = blue_nm if nu > nu0 else red_nm
    width = abs(1.0 / edge - nu0) / math.sqrt(-2.0 * math.log(edge_level))
    value = math.exp(-0.5 * ((nu - nu0) / width) ** 2)
    return value if value >= BAND_FLOOR else 0.0  # far Gaussian tails carry no information


WAVESHIFTERS = {
    # name: (abs peak nm, eps_max 1/(M cm), abs band nm, emission peak nm, emission band nm)
    "pTerphenyl": (276.0, 33800.0, (250.0, 300.0), 340.0, (310.0, 380.0)),
    "pQuaterphenyl": (295.0, 41000.0, (270.0, 330.0), 365.0, (330.0, 420.0)),
}
WAVESHIFTER_TITLES = {"pTerphenyl": "p-Terphenyl", "pQuaterphenyl": "p-Quaterphenyl"}


def table_spectral(func):
    return ["%d %s" % (lam, fmt(func(lam))) for lam in WAVELENGTHS_NM]


def table_cf4_spectrum():
    peak = max(cf4_spectrum_density(lam) for lam in WAVELENGTHS_NM)
    return table_spectral(lambda lam: cf4_spectrum_density(lam) / peak)


def table_waveshifter(name, kind):
    abs_peak, eps_max, abs_band, em_peak, em_band = WAVESHIFTERS[name]
    title = WAVESHIFTER_TITLES[name]
    if kind == "Absorption":
        header = [
            "%s molar absorption coefficient, cyclohexane; PROVISIONAL single-band shape, "
            "peak %.0f at %.0f nm (PhotochemCAD/Berlman)" % (title, eps_max, abs_peak),
            "wavelength (nm)   molar absorption coefficient (1/(M cm))",
        ]
        return header + table_spectral(
            lambda lam: eps_max * split_gaussian_wavenumber(lam, abs_peak, *abs_band))
    header = [
        "%s fluorescence emission, relative per wavelength; PROVISIONAL single-band shape, "
        "maximum at %.0f nm" % (title, em_peak),
        "wavelength (nm)   relative emission",
    ]
    return header + table_spectral(lambda lam: split_gaussian_wavenumber(lam, em_peak, *em_band))


# ----------------------------------------------------------------------------------------------
# Example PM response files (angular and area)
# ----------------------------------------------------------------------------------------------

def fresnel_unpolarised_transmission(n1, n2, theta_rad):
    s = n1 / n2 * math.sin(theta_rad)
    if s >= 1.0:
        return 0.0
    ci, ct = math.cos(theta_rad), math.sqrt(1.0 - s * s)
    rs = ((n1 * ci - n2 * ct) / (n1 * ci + n2 * ct)) ** 2
    rp = ((n1 * ct - n2 * ci) / (n1 * ct + n2 * ci)) ** 2
    return 1.0 - 0.5 * (rs + rp)


def table_angular_example():
    t0 = fresnel_unpolarised_transmission(1.0, 1.5, 0.0)
    lines = []
    for deg in range(0, 91):
        t = 0.0 if deg == 90 else fresnel_unpolarised_transmission(1.0, 1.5, math.radians(deg)) / t0
        lines.append("%.1f %s" % (deg, fmt(t)))
    return lines


AREA_N = 61
AREA_STEP_UM = 1000.0
AREA_CATHODE_RADIUS_MM = 18.0  # 36 mm active diameter


def area_grid(func):
    lines = ["EXA %d %.1f %d %.1f" % (AREA_N, AREA_STEP_UM, AREA_N, AREA_STEP_UM)]
    for iy in range(1, AREA_N + 1):
        y = (iy * AREA_STEP_UM - (AREA_N + 1) * AREA_STEP_UM / 2.0) / 1000.0
        row = []
        for ix in range(1, AREA_N + 1):
            x = (ix * AREA_STEP_UM - (AREA_N + 1) * AREA_STEP_UM / 2.0) / 1000.0
            row.append("%.4f" % func(x, y))
        lines.append(" ".join(row))
    return lines


def area_radial(x, y):
    """Sensitivity falling by 25 % from the centre to the edge of a 36 mm cathode."""
    rr = (x * x + y * y) / AREA_CATHODE_RADIUS_MM ** 2
    return max(0.0, 1.0 - 0.25 * rr)


def area_gradient(x, y):
    """Radial fall-off as above, times a 20 % gradient across X (cathode thickness gradient)."""
    rr = (x * x + y * y) / AREA_CATHODE_RADIUS_MM ** 2
    return max(0.0, (1.0 - 0.15 * rr) * (0.9 + 0.1 * x / 30.0))


# ----------------------------------------------------------------------------------------------
# Table list and writer
# ----------------------------------------------------------------------------------------------

def all_tables():
    """Relative path -> list of lines (without line ends)."""
    tables = {
        "He3neutronCapture.dat": table_he3_capture(),
        "CF4-P-1bar.dat": table_stopping("p", "CF4"),
        "CF4-T-1bar.dat": table_stopping("t", "CF4"),
        "3He-P-1bar.dat": table_stopping("p", "He3"),
        "3He-T-1bar.dat": table_stopping("t", "He3"),
        "CF4-DriftVelocity.dat": table_transport(
            ["Electron drift velocity in pure CF4, 20 C, 750 Torr: "
             "Magboltz 11.4 (CF4 database 2015)",
             "E/N (Td)   drift velocity (cm/us)"], CF4_EN_TD, CF4_W_CM_US),
        "50CF4-50He-DriftVelocity.dat": table_transport(
            ["Electron drift velocity in 50% He-3 / 50% CF4, 20 C, 750 Torr: Magboltz 11.4",
             "E/N (Td)   drift velocity (cm/us)"], MIX_EN_TD, MIX_W_CM_US),
        "CF4-Dt.dat": table_transport(
            ["Transverse diffusion coefficient over mobility in pure CF4, 20 C, 750 Torr",
             "Magboltz 11.4 (CF4 database 2015), power-law interpolation between calculated points",
             "E/N (Td)   Dt/mobility (V)"], CF4_EN_TD, CF4_DT_OVER_MU_V),
        "SecSciSpecCF4-5bar.dat": table_cf4_spectrum(),
        "S20.dat": table_spectral(s20_cathode_qe),
        "Bialkali.dat": table_spectral(bialkali_cathode_qe),
        "Borosilicate.dat": table_spectral(borosilicate_transmission),
        "FusedSilica.dat": table_spectral(silica_transmission),
        "BorosilicateRefIndex.dat": table_spectral(n_bk7),
        "FusedSilicaRefrIndex.dat": table_spectral(n_silica),
        "BK7absCoeffPerMM.dat": table_spectral(bk7_alpha_per_mm),
        "Area+Angle/ANGLE/Example-FresnelIntoGlass-n1.5.dat": table_angular_example(),
        "Area+Angle/AREA/Example-36mm-RadialFalloff.dat": area_grid(area_radial),
        "Area+Angle/AREA/Example-36mm-RadialFalloff-XGradient.dat": area_grid(area_gradient),
    }
    for name in WAVESHIFTERS:
        for kind in ("Absorption", "Emission"):
            tables["%s%s.dat" % (name, kind)] = table_waveshifter(name, kind)
    return tables


def write_all(out_dir):
    written = []
    for rel, lines in sorted(all_tables().items()):
        path = os.path.join(out_dir, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="ascii", newline="") as handle:
            handle.write("".join(line + EOL for line in lines))
        written.append(rel)
    return written


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Generate the physics tables of LIB/.")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(here), "LIB"),
                        help="output folder (default: LIB/ of the repository)")
    args = parser.parse_args(argv)
    for rel in write_all(args.out):
        print(os.path.join(args.out, rel))
    return 0


if __name__ == "__main__":
    sys.exit(main())
