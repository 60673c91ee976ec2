#!/usr/bin/env python3
"""Checks of the physics tables in LIB/.

(a) The committed tables are exactly what tools/make_lib_tables.py writes, so the generator and
    the files cannot drift apart.
(b) The tables reproduce published reference numbers that are independent of the generator's
    formulas: He-3 capture cross-section, stopping-power values and ranges, SCHOTT and Malitson
    indices, window transmissions, datasheet QE points, and the formats the program reads.

The repository root is taken from this file's location; the script exits non-zero on failure.
"""

import filecmp
import importlib.util
import math
import os
import sys
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LIB = os.path.join(REPO, "LIB")
GENERATOR = os.path.join(REPO, "tools", "make_lib_tables.py")
GRID = [200 + 5 * k for k in range(121)]

SPECTRAL_FILES = ["S20.dat", "Bialkali.dat", "Borosilicate.dat", "FusedSilica.dat",
                  "SecSciSpecCF4-5bar.dat", "BorosilicateRefIndex.dat", "BK7absCoeffPerMM.dat",
                  "FusedSilicaRefrIndex.dat"]
WAVESHIFTER_FILES = ["pTerphenylAbsorption.dat", "pTerphenylEmission.dat",
                     "pQuaterphenylAbsorption.dat", "pQuaterphenylEmission.dat"]
STOPPING_FILES = ["CF4-P-1bar.dat", "CF4-T-1bar.dat", "3He-P-1bar.dat", "3He-T-1bar.dat"]


def load_generator():
    sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
    spec = importlib.util.spec_from_file_location("make_lib_tables", GENERATOR)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def read_rows(name, header_lines=0):
    """Rows of floats of a LIB file, after its header lines."""
    with open(os.path.join(LIB, *name.split("/")), "rb") as handle:
        text = handle.read().decode("ascii")
    lines = text.split("\r\n")
    assert lines[-1] == "", name + ": last line must end with CR LF"
    body = lines[header_lines:-1]
    return [[float(tok) for tok in line.split(" ")] for line in body]


def columns(name, header_lines=0):
    rows = read_rows(name, header_lines)
    return [list(col) for col in zip(*rows)]


def lerp(xs, ys, x):
    """Linear interpolation, as the program does in its tables."""
    for i in range(1, len(xs)):
        if xs[i] >= x:
            return ys[i - 1] + (ys[i] - ys[i - 1]) * (x - xs[i - 1]) / (xs[i] - xs[i - 1])
    raise ValueError("outside table")


def quad(xs, ys, x):
    """Three-point Lagrange interpolation, for smooth curves (refractive indices)."""
    i = min(max(1, min(range(len(xs)), key=lambda j: abs(xs[j] - x))), len(xs) - 2)
    x0, x1, x2 = xs[i - 1], xs[i], xs[i + 1]
    y0, y1, y2 = ys[i - 1], ys[i], ys[i + 1]
    return (y0 * (x - x1) * (x - x2) / ((x0 - x1) * (x0 - x2))
            + y1 * (x - x0) * (x - x2) / ((x1 - x0) * (x1 - x2))
            + y2 * (x - x0) * (x - x1) / ((x2 - x0) * (x2 - x1)))


def csda_range_um(name, e0_kev):
    """Range from integrating dE/S over the table (trapezoids on the linear interpolation).

    Below the first non-zero point S follows the power law through the first two non-zero
    points, S = s1 (E/e1)^k, whose integral from 0 to e1 is e1 / (s1 (1 - k))."""
    energy, stopping = columns(name)
    first = next(i for i, s in enumerate(stopping) if s > 0.0)
    e1, s1 = energy[first], stopping[first]
    k = math.log(stopping[first + 1] / s1) / math.log(energy[first + 1] / e1)
    total = e1 / (s1 * (1.0 - k))
    n = 20000
    step = (e0_kev - e1) / n
    prev = 1.0 / s1
    for k in range(1, n + 1):
        e = e1 + k * step
        cur = 1.0 / lerp(energy, stopping, e)
        total += 0.5 * (prev + cur) * step
        prev = cur
    return total


class GeneratorMatchesCommittedTables(unittest.TestCase):
    def test_regeneration_is_byte_identical(self):
        generator = load_generator()
        with tempfile.TemporaryDirectory() as tmp:
            written = sorted(generator.write_all(tmp))
            committed = []
            for root, _dirs, files in os.walk(LIB):
                for f in files:
                    rel = os.path.relpath(os.path.join(root, f), LIB).replace(os.sep, "/")
                    if rel not in ("SOURCES.md", ".gitattributes"):
                        committed.append(rel)
            self.assertEqual(written, sorted(committed),
                             "LIB/ holds files the generator does not write, or misses some")
            for rel in written:
                with self.subTest(file=rel):
                    self.assertTrue(
                        filecmp.cmp(os.path.join(tmp, rel), os.path.join(LIB, rel), shallow=False),
                        rel + " differs from the generator's output: "
                        "rerun tools/make_lib_tables.py")

    def test_every_table_is_documented(self):
        with open(os.path.join(LIB, "SOURCES.md"), encoding="utf-8") as handle:
            sources = handle.read()
        for rel in load_generator().all_tables():
            with self.subTest(file=rel):
                self.assertIn(os.path.basename(rel), sources)


class He3Capture(unittest.TestCase):
    def setUp(self):
        self.lam, self.energy, self.sigma = columns("He3neutronCapture.dat", header_lines=2)

    def test_thermal_value_and_one_over_v(self):
        # Mughabghab (2016): 5333 +- 7 b at 2200 m/s = 1.798 Angstrom.
        self.assertAlmostEqual(lerp(self.lam, self.sigma, 1.798), 5333.0, delta=0.5)
        # 1/v: sigma proportional to wavelength over the whole table (sourced points of the notes).
        for lam, expected in [(0.1, 296.6), (1.0, 2966), (4.0, 11864), (10.0, 29661),
                              (20.0, 59321)]:
            with self.subTest(wavelength=lam):
                self.assertAlmostEqual(lerp(self.lam, self.sigma, lam) / expected, 1.0, delta=2e-4)
        for lam, sig, e in zip(self.lam, self.sigma, self.energy):
            self.assertAlmostEqual(sig / lam / (5333.0 / 1.798), 1.0, delta=1e-6)
            self.assertAlmostEqual(e * lam * lam, 81.8042, delta=1e-4)  # ignored column: meV

    def test_range_and_order(self):
        self.assertEqual((self.lam[0], self.lam[-1]), (0.1, 20.0))
        self.assertTrue(all(b > a for a, b in zip(self.lam, self.lam[1:])))

    def test_default_gas_mean_free_path(self):
        # 1 bar He-3 at 24 C, 1.8 Angstrom, with the program's own gas-density formula.
        sigma = lerp(self.lam, self.sigma, 1.8)
        self.assertAlmostEqual(sigma, 5339.0, delta=1.0)
        density = 1.0 * 100000 / (1.38e-23 * (24 + 273.15))
        mean_free_path_um = 1.0 / (density * sigma * 1e-28) * 1e6
        self.assertAlmostEqual(mean_free_path_um / 1000.0, 76.8, delta=0.3)
        # 10 mm gap, perpendicular beam: about 12 % of the neutrons are captured.
        self.assertAlmostEqual(1.0 - math.exp(-10000.0 / mean_free_path_um), 0.122, delta=0.002)


class StoppingPowers(unittest.TestCase):
    # keV/um at 1 bar, 20 C: electronic (ICRU 49, chemical factor) plus nuclear (ZBL).
    CHECK = [  # E keV, p CF4, t CF4, p He-3, t He-3
        (10, 0.0798, 0.0501, 0.00974, 0.00600),
        (50, 0.1540, 0.0999, 0.01711, 0.01201),
        (100, 0.1774, 0.1334, 0.01775, 0.01540),
        (191.3, 0.1656, 0.1649, 0.01434, 0.01779),
        (250, 0.1503, 0.1740, 0.01230, 0.01800),
        (572.5, 0.0961, None, 0.00693, None),
    ]

    def test_format_and_shared_energy_grid(self):
        grids = {}
        for name in STOPPING_FILES:
            with self.subTest(file=name):
                energy, stopping = columns(name)
                self.assertLessEqual(len(energy), 1001)
                self.assertTrue(all(b > a for a, b in zip(energy, energy[1:])))
                self.assertLess(energy[0], 1.0)  # the track loop runs down to 1 keV
                self.assertGreater(energy[-1], 573.0)  # and starts at the proton energy
                self.assertTrue(all(s >= 0.0 for s in stopping))
                grids[name] = energy
        self.assertEqual(grids["CF4-P-1bar.dat"], grids["3He-P-1bar.dat"])
        self.assertEqual(grids["CF4-T-1bar.dat"], grids["3He-T-1bar.dat"])

    def test_check_values(self):
        tables = [columns(name) for name in STOPPING_FILES]
        for row in self.CHECK:
            for (energy, stopping), expected, name in zip(tables, row[1:], STOPPING_FILES):
                if expected is None:
                    continue
                with self.subTest(file=name, energy=row[0]):
                    ratio = lerp(energy, stopping, row[0]) / expected
                    self.assertAlmostEqual(ratio, 1.0, delta=0.005)

    def test_proton_bragg_peak_in_cf4(self):
        energy, stopping = columns("CF4-P-1bar.dat")
        peak = max(range(len(energy)), key=lambda i: stopping[i])
        self.assertTrue(100.0 <= energy[peak] <= 130.0, energy[peak])
        self.assertAlmostEqual(stopping[peak], 0.18, delta=0.18 * 0.03)

    def test_csda_ranges(self):
        cases = [("CF4-P-1bar.dat", 572.5, 4.5), ("CF4-T-1bar.dat", 191.3, 1.8),
                 ("3He-P-1bar.dat", 572.5, 54.0), ("3He-T-1bar.dat", 191.3, 15.6)]
        for name, e0, expected_mm in cases:
            with self.subTest(file=name):
                range_mm = csda_range_um(name, e0) / 1000.0
                self.assertAlmostEqual(range_mm / expected_mm, 1.0, delta=0.03)

    def test_triton_is_proton_at_equal_velocity_above_nuclear_region(self):
        # Electronic stopping of hydrogen isotopes depends on velocity only; above ~50 keV the
        # nuclear part is below 1 % and the tables must follow the mass scaling.
        ep, sp = columns("CF4-P-1bar.dat")
        et, st = columns("CF4-T-1bar.dat")
        for e_t in (100.0, 300.0, 900.0):
            with self.subTest(triton_energy=e_t):
                proton = lerp(ep, sp, e_t * 1.007276 / 3.015501)
                self.assertAlmostEqual(lerp(et, st, e_t) / proton, 1.0, delta=0.01)


class Transport(unittest.TestCase):
    CASES = [  # file, header lines, {E/N Td: value} calculated with Magboltz 11.4
        ("CF4-DriftVelocity.dat", 2, {1: 6.16, 2: 8.41, 5: 10.91, 10: 12.67, 20: 14.01, 30: 12.49,
                                      100: 10.80}),
        ("50CF4-50He-DriftVelocity.dat", 2, {1: 2.73, 2: 4.43, 5: 7.33, 10: 9.57, 20: 9.33,
                                             50: 8.12, 100: 12.11}),
        ("CF4-Dt.dat", 3, {1: 0.0316, 2: 0.0334, 5: 0.0384, 10: 0.0588, 20: 0.154, 30: 0.522,
                           100: 4.41}),
    ]

    def test_headers_nodes_and_order(self):
        for name, headers, nodes in self.CASES:
            with self.subTest(file=name):
                en, value = columns(name, header_lines=headers)
                self.assertTrue(all(len(r) == 2 for r in read_rows(name, headers)))
                self.assertTrue(all(b > a for a, b in zip(en, en[1:])))
                self.assertEqual((en[0], en[-1]), (1.0, 100.0))
                self.assertTrue(all(v > 0.0 for v in value))
                for x, expected in nodes.items():
                    self.assertAlmostEqual(lerp(en, value, x) if x > en[0] else value[0],
                                           expected, delta=expected * 1e-5)

    def test_cf4_diffusion_is_near_thermal_at_low_field(self):
        # Dt/mobility tends to kT/e = 0.0253 V at 293 K for cold electrons.
        en, value = columns("CF4-Dt.dat", header_lines=3)
        self.assertTrue(0.0253 < value[0] < 0.04)


class SpectralFiles(unittest.TestCase):
    RANGES = {  # file: (lowest allowed, highest allowed)
        "S20.dat": (0.0, 1.0), "Bialkali.dat": (0.0, 1.0), "Borosilicate.dat": (0.0, 1.0),
        "FusedSilica.dat": (0.0, 1.0), "SecSciSpecCF4-5bar.dat": (0.0, 1.0),
        "BorosilicateRefIndex.dat": (1.0, 2.0), "FusedSilicaRefrIndex.dat": (1.0, 2.0),
        "BK7absCoeffPerMM.dat": (0.0, 100.0),
        "pTerphenylAbsorption.dat": (0.0, 1e6), "pQuaterphenylAbsorption.dat": (0.0, 1e6),
        "pTerphenylEmission.dat": (0.0, 1.0), "pQuaterphenylEmission.dat": (0.0, 1.0),
    }

    def test_exact_grid_and_value_range(self):
        for name in SPECTRAL_FILES + WAVESHIFTER_FILES:
            headers = 2 if name in WAVESHIFTER_FILES else 0
            with self.subTest(file=name):
                rows = read_rows(name, headers)
                self.assertEqual(len(rows), 121)
                self.assertTrue(all(len(r) == 2 for r in rows))
                self.assertEqual([r[0] for r in rows], GRID)
                lo, hi = self.RANGES[name]
                self.assertTrue(all(lo <= r[1] <= hi for r in rows))
                self.assertGreater(max(r[1] for r in rows), 0.0)
        for name in WAVESHIFTER_FILES:  # integer wavelengths in the waveshifter files
            with open(os.path.join(LIB, name), encoding="ascii", newline="") as handle:
                body = handle.read().split("\r\n")[2:-1]
            self.assertTrue(all(line.split(" ")[0].isdigit() for line in body), name)

    def test_bk7_index_against_schott(self):
        generator = load_generator()
        lam, n = columns("BorosilicateRefIndex.dat")
        for wavelength, schott in [(312.6, 1.54862), (365.0, 1.53627), (404.7, 1.53024),
                                   (587.6, 1.51680), (656.3, 1.51432)]:
            with self.subTest(wavelength=wavelength):
                self.assertAlmostEqual(generator.n_bk7(wavelength), schott, delta=2e-5)
                self.assertAlmostEqual(quad(lam, n, wavelength), schott, delta=2e-5)

    def test_fused_silica_index_and_transmission(self):
        lam, n = columns("FusedSilicaRefrIndex.dat")
        self.assertAlmostEqual(quad(lam, n, 587.6), 1.4585, delta=1e-4)  # Malitson n_d
        lam_t, t = columns("FusedSilica.dat")
        for wavelength, expected in [(200, 0.911), (250, 0.921), (300, 0.926), (365, 0.929),
                                     (405, 0.930), (486, 0.932), (546, 0.932), (656, 0.933),
                                     (800, 0.934)]:
            with self.subTest(wavelength=wavelength):
                self.assertAlmostEqual(lerp(lam_t, t, wavelength) if wavelength > 200 else t[0],
                                       expected, delta=1e-3)

    def test_borosilicate_window_proxy(self):
        lam, t = columns("Borosilicate.dat")
        _, n = columns("BorosilicateRefIndex.dat")
        self.assertTrue(all(v == 0.0 for x, v in zip(lam, t) if x < 289))
        internal = {x: v * (1 + ((ni - 1) / (ni + 1)) ** 2) / (1 - ((ni - 1) / (ni + 1)) ** 2)
                    for x, v, ni in zip(lam, t, n)}
        for wavelength, expected in [(290, 0.759), (300, 0.884), (310, 0.946), (320, 0.974),
                                     (350, 0.997), (400, 0.999)]:
            with self.subTest(wavelength=wavelength):
                self.assertAlmostEqual(internal[wavelength], expected, delta=1.5e-3)
        self.assertAlmostEqual(lerp(lam, t, 550) / 0.919, 1.0, delta=2e-3)

    def test_bk7_absorption_falls_through_the_uv_edge(self):
        lam, alpha = columns("BK7absCoeffPerMM.dat")
        edge = [a for x, a in zip(lam, alpha) if 290 <= x <= 400]
        self.assertTrue(all(b < a for a, b in zip(edge, edge[1:])))
        self.assertTrue(all(a > 1.0 for x, a in zip(lam, alpha) if x < 289))  # opaque
        self.assertAlmostEqual(alpha[lam.index(300)], 0.1231, delta=1e-6)
        self.assertTrue(all(a < 1e-3 for x, a in zip(lam, alpha) if x >= 400))

    def test_quantum_efficiency_reproduces_datasheets(self):
        # The cathode files exclude the window; times the window of the datasheet tube they must
        # give the published curve (R7081 through borosilicate, multialkali through UV glass).
        lam, bialkali = columns("Bialkali.dat")
        _, boro = columns("Borosilicate.dat")
        _, s20 = columns("S20.dat")
        _, silica = columns("FusedSilica.dat")
        r7081 = {300: 14.0, 320: 27.2, 340: 32.8, 360: 34.6, 400: 33.3, 440: 28.6, 500: 19.0,
                 560: 6.9, 600: 3.6, 650: 0.9, 700: 0.1, 750: 0.0}
        multialkali = {260: 11.0, 300: 21.0, 380: 25.0, 400: 23.0, 500: 12.0, 600: 6.0, 700: 2.3,
                       800: 0.3}
        for wavelength, pct in r7081.items():
            i = lam.index(wavelength)
            with self.subTest(tube="R7081", wavelength=wavelength):
                self.assertAlmostEqual(bialkali[i] * boro[i] * 100.0, pct, delta=0.01)
        for wavelength, pct in multialkali.items():
            i = lam.index(wavelength)
            with self.subTest(tube="multialkali", wavelength=wavelength):
                self.assertAlmostEqual(s20[i] * silica[i] * 100.0, pct, delta=0.01)
        through_glass = [b * t for b, t in zip(bialkali, boro)]
        peak = max(range(121), key=lambda i: through_glass[i])
        self.assertTrue(360 <= lam[peak] <= 375)  # R7081: 35.0 % at 367 nm
        self.assertAlmostEqual(through_glass[peak], 0.350, delta=0.005)

    def test_cf4_spectrum_bands(self):
        lam, s = columns("SecSciSpecCF4-5bar.dat")
        uv = max((v, x) for x, v in zip(lam, s) if x < 450)
        vis = max((v, x) for x, v in zip(lam, s) if x >= 450)
        self.assertEqual((uv[1], vis[1]), (290, 630))
        share_uv = sum(v for x, v in zip(lam, s) if x < 450) / sum(s)
        self.assertAlmostEqual(share_uv, 1.0 / 3.0, delta=0.01)

    def test_waveshifter_maxima(self):
        cases = [("pTerphenylAbsorption.dat", 275, 280, 33800.0),
                 ("pQuaterphenylAbsorption.dat", 295, 295, 41000.0),
                 ("pTerphenylEmission.dat", 340, 340, 1.0),
                 ("pQuaterphenylEmission.dat", 365, 365, 1.0)]
        for name, lo, hi, peak in cases:
            with self.subTest(file=name):
                lam, v = columns(name, header_lines=2)
                top = max(range(121), key=lambda i: v[i])
                self.assertTrue(lo <= lam[top] <= hi)
                self.assertLessEqual(max(v), peak * (1 + 1e-6))
                self.assertGreater(max(v), peak * 0.95)


class ResponseExamples(unittest.TestCase):
    def test_angular_example_passes_the_loader_checks(self):
        folder = os.path.join(LIB, "Area+Angle", "ANGLE")
        files = sorted(os.listdir(folder))
        self.assertTrue(files)
        for name in files:
            with self.subTest(file=name):
                self.assertTrue(name.startswith("Example"))
                angle, coeff = columns("Area+Angle/ANGLE/" + name)
                self.assertLessEqual(len(angle), 1001)
                self.assertEqual((angle[0], angle[-1]), (0.0, 90.0))
                self.assertTrue(all(b >= a for a, b in zip(angle, angle[1:])))
                self.assertGreater(coeff[0], 0.0)
                self.assertTrue(all(0.0 <= c <= 1.0 for c in coeff))

    def test_area_examples_follow_the_area_format(self):
        folder = os.path.join(LIB, "Area+Angle", "AREA")
        files = sorted(os.listdir(folder))
        self.assertEqual(len(files), 2)
        for name in files:
            with self.subTest(file=name):
                self.assertTrue(name.startswith("Example"))
                with open(os.path.join(folder, name), encoding="ascii", newline="") as handle:
                    tokens = handle.read().split()
                self.assertEqual(len(tokens[0]), 3)
                nx, dx, ny, dy = int(tokens[1]), float(tokens[2]), int(tokens[3]), float(tokens[4])
                self.assertTrue(1 <= nx <= 101 and 1 <= ny <= 101 and dx > 0 and dy > 0)
                values = [float(t) for t in tokens[5:]]
                self.assertEqual(len(values), nx * ny)
                self.assertTrue(all(0.0 <= v <= 1.0 for v in values))
                centre = values[(ny // 2) * nx + nx // 2]
                self.assertGreater(centre, 0.8)


class LineEnds(unittest.TestCase):
    def test_all_data_files_use_cr_lf(self):
        for root, _dirs, files in os.walk(LIB):
            for f in files:
                if not f.endswith(".dat"):
                    continue
                with open(os.path.join(root, f), "rb") as handle:
                    data = handle.read()
                with self.subTest(file=f):
                    self.assertTrue(data.endswith(b"\r\n"))
                    self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
                    self.assertEqual(data.count(b"\r"), data.count(b"\r\n"))


if __name__ == "__main__":
    unittest.main()
