/*
 * Turns the numbers of a finished or stopped run into coloured, tab-aligned log blocks and plain
 * text lines. Each report builder fills a local block in reading order, with a heading, the
 * figures, optional parts and a closing rule, and returns it by value. Nothing is shared between
 * calls, so the builders can be called in any order. Positions are printed as whole micrometres,
 * and the small helpers at the top keep that formatting the same in all reports.
 */
#include "simulation/simulation_reports.h"

#include <cmath>
#include <cstdlib>

#include "core/text_format.h"

namespace zarp {

namespace {

std::string num(int64_t v) {
    return std::to_string(v);
}
// Rounds to a whole number before formatting, so 1203.6 is printed as 1204.
std::string rnd(double v) {
    return std::to_string(roundToInt(v));
}

// Carries its own line break, so text inserted after a report starts on a new line.
const char* const kRule =
    "-----------------------------------------------------------------------------------------------------"
    "\r\n";

}  // namespace

std::string runSummaryLine(const RunSummary& r) {
    std::string line = r.method + ", " + r.array;
    if (r.events > 0) line += ", " + num(r.events) + (r.events == 1 ? " event" : " events");
    // Dividing as double keeps the fraction of a second: 2500 ms gives "2.50 s", where integer
    // division would give 2.
    line += ", " + num(r.photons) + " photons/n, " +
            formatFixed(static_cast<double>(r.durationMs) / 1000.0, 2) + " s";
    return line;
}

// The error is relative to the true photon number: 250000 photons against an energy of 245000 give
// 5000 / 250000 x 100, so 2 percent. The sign is dropped, so too much and too little energy read
// alike.
std::string energyDeltaText(int32_t photons, int64_t energy) {
    // Keeps the division below from running with a zero divisor.
    if (photons == 0) return "-";
    const double d = std::fabs(static_cast<double>(photons) - static_cast<double>(energy)) / photons * 100.0;
    return formatGeneral(d, 4) + "%";
}

// The energy column exists only with withEnergy, and every row tests that flag itself, so a new
// column has to be added to the heading and all rows together.
RichLog::Block singleEventReport(const SingleEventReport& r) {
    RichLog::Block b;
    b.tabs({60, 100, 140});
    b.add("---Simulation # " + num(r.simNumber) + "  Run # " + num(r.runNumber) +
          "--------------------------------------------------------------\r\n");
    b.add(std::string("\tX, um\tY, um") + (r.withEnergy ? "\tPhotons/n" : "") + "\r\n");
    b.add("Actual:\t");
    b.add(num(r.sourceX) + "\t" + num(r.sourceY) + (r.withEnergy ? "\t" + num(r.photons) : ""), kLogRed,
          true);
    b.add("\r\n");
    b.add("Reconstructed:\t");
    b.add(rnd(r.recX) + "\t" + rnd(r.recY) + (r.withEnergy ? "\t" + num(r.energy) : ""), kLogBlue, true);
    if (!r.withEnergy) b.add("\t ");
    b.add("\r\n");
    // The difference is taken from the rounded position, so it agrees with the printed rows: a
    // source at 1200 and a reconstructed 1203.6 show 1200, 1204 and 4.
    b.add("   Delta:\t" + num(roundToInt(r.recX) - r.sourceX) + "\t" + num(roundToInt(r.recY) - r.sourceY) +
          (r.withEnergy ? "\t" + energyDeltaText(r.photons, r.energy) : "\t "));
    // The optional parts start with a line break instead of ending with one; the break after them
    // closes whichever line came last.
    if (r.corrected) {
        b.add("\r\nCorrected:\t");
        b.add(rnd(r.corrX) + "\t" + rnd(r.corrY), kLogGreen, true);
        b.add("\r\n   Delta:\t" + num(roundToInt(r.corrX) - r.sourceX) + "\t" +
              num(roundToInt(r.corrY) - r.sourceY));
    }
    if (r.leastSquares)
        b.add("\r\nLS method: Minimum reached after " + num(r.lsIterations) + " iterations.\t");
    b.add("\r\n");
    if (!r.summary.empty()) b.add(r.summary + "\r\n");
    b.add(kRule);
    return b;
}

// With sigma 500 the result is 1177 (1177.4 rounded); with distortion on and k = 1.25 it is 942
// (941.92 rounded). k is ignored when distortion is off and must not be zero when it is on.
int64_t resolutionOf(double sigma, bool distortion, double k) {
    return roundToInt(distortion ? 2.3548 * sigma / k : 2.3548 * sigma);
}

RichLog::Block repeatedEventsReport(const RepeatedEventsReport& r) {
    RichLog::Block b;
    b.tabs({20, 75, 130, 185, 240, 295});
    b.add("---Simulation # " + num(r.simNumber) + "  Run # " + num(r.runNumber) +
          "------------------------------------------------------------\r\n");
    b.add("\tActual, um\tMean, um\tSigma, um\tResolution, um\r\n");
    // Writes one axis of the main table without a line break, which the caller adds. Each axis
    // passes its own k, since the distortion factor can differ between X and Y.
    auto row = [&](const char* axis, int64_t actual, double mean, double sigma, double k) {
        b.add(std::string(axis) + "\t");
        b.add(num(actual) + "\t", kLogRed, true);
        b.add(rnd(mean) + "\t" + rnd(sigma) + "\t" + num(resolutionOf(sigma, r.distortion, k)), kLogBlue,
              true);
    };
    row("X", r.sourceX, r.meanX, r.sigmaX, r.kx);
    b.add("\r\n");
    row("Y", r.sourceY, r.meanY, r.sigmaY, r.ky);
    b.add(" \r\n");
    // The second table is left out when none of its three columns is wanted. Otherwise its double
    // tab skips the Actual column, which puts the corrected mean under Mean, the solid-angle sigma
    // under Sigma and the factor under Resolution.
    if (r.corrected || r.solidAngles || r.distortion) {
        b.add("\r\n \t\t" + std::string(r.corrected ? "Corrected\t" : " \t") +
              (r.solidAngles ? "Sigma from\t" : " \t") + (r.distortion ? "Distortion" : "") + "\r\n");
        b.add(" \t\t" + std::string(r.corrected ? "mean, um\t" : " \t") +
              (r.solidAngles ? "solid angles\t" : " \t") + (r.distortion ? "factor" : "") + "\r\n");
        // A column that is switched off still writes a blank and its tab, so the columns to its
        // right stay under their headings.
        auto second = [&](const char* axis, double corr, double solid, double k) {
            b.add(std::string(axis) + "\t\t");
            if (r.corrected)
                b.add(rnd(corr) + "\t", kLogGreen);
            else
                b.add(" \t");
            if (r.solidAngles)
                b.add(rnd(solid) + "\t", 0, true);
            else
                b.add(" \t");
            if (r.distortion) b.add(formatGeneral(k, 4), kLogBlue);
            b.add(" \r\n");
        };
        second("X", r.corrX, r.solidSigmaX, r.kx);
        second("Y", r.corrY, r.solidSigmaY, r.ky);
    }
    if (r.withStream) addRunStreamLine(b, r.stream);
    if (!r.summary.empty()) b.add(r.summary + "\r\n");
    b.add(kRule);
    return b;
}

RichLog::Block stoppedRunReport(const StoppedRunReport& r) {
    RichLog::Block b;
    b.add("---Simulation # " + num(r.simNumber) + "  Run # " + num(r.runNumber) +
          "------------------------------------------------------------\r\n");
    b.add("Stopped after " + num(r.done) + " of " + num(r.total) + " events\r\n");
    b.add(kRule);
    return b;
}

// With parallel set, ran2 has no effect on the text. The run number appears only there, because
// parallel streams are keyed by it as well as by the seed.
std::string runStreamText(const RunStream& s) {
    if (s.parallel)
        return "reproducible parallel (Philox4x32-10), seed " + num(s.seed) + ", run " + num(s.run);
    return std::string(s.ran2 ? "classic (RAN2)" : "classic (LCG)") + ", seed " + num(s.seed);
}

void addRunStreamLine(RichLog::Block& b, const RunStream& s) {
    b.add("Random stream: " + runStreamText(s) + "\r\n");
}

// The caption is passed in so that the legend quotes the check box as the window shows it. Lines
// here end in a bare line feed, unlike the carriage return and line feed pairs of the log blocks.
std::string logLegendText(const std::string& showCorrectedCaption) {
    return "      Log legend\n"
           "Actual: actual position of the neutron capture.\n"
           "Mean: mean reconstructed position of the capture.\n"
           "Sigma: standard deviation of the reconstructed positions.\n"
           "Corrected mean:\n"
           "   mean vector_field-corrected reconstructed position of the capture;\n"
           "   activated by checking \"" +
           showCorrectedCaption +
           "\"\n"
           "Sigma from solid angles:\n"
           "   standard deviation estimated using PMT response-vs-distance data (Only for 4-7-9 PMTs);\n"
           "   activated by checking \"Show expected photo-electrons.\"\n"
           "Distortion factor: see explanations in the distortion correction configuration window.\n"
           "\n"
           "Remember that you can write comments and delete text in the log directly!";
}

}  // namespace zarp
