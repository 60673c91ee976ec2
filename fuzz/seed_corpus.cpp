// Writes the seed corpus of every fuzz target from files the program itself writes: parameter files of
// several set-ups with their side files, the gains, centres, disabled PMs, user defaults, window
// places, cut-off, gain and filters files, and experimental events. Usage: fuzz_seed_corpus FOLDER
// (one sub-folder per target is filled).
#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "batch/flood.h"
#include "core/text_format.h"
#include "expdata/conditioning.h"
#include "expdata/filters.h"
#include "fuzz_support.h"
#include "geometry/pm_table.h"
#include "persistence/parameter_side_files.h"
#include "persistence/user_defaults.h"
#include "reconstruction/lrf_files.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/main_fields.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"
#include "session/pm_response_commands.h"

namespace fs = std::filesystem;
using namespace zarp;

namespace {

// The corpus root; main sets it before the first call of seed, which builds every path from it.
fs::path out;
// Counts the calls of seed for the closing message, and also numbers the "numbers" seeds so that
// their names differ.
int written = 0;

// Binary mode keeps the line ends of the text as they are, CRLF included. A second seed with the
// same target and name replaces the first file but still raises the count.
void seed(const std::string& target, const std::string& name, const std::string& text) {
    fs::create_directories(out / target);
    std::ofstream f(out / target / name, std::ios::binary | std::ios::trunc);
    f << text;
    ++written;
}

// Data files a set-up refers to: written by hand, as the user brings them.
const char* kArea = "map 2 20000 2 20000\r\n1 0.5\r\n0.5 1\r\n";
const char* kAngular = "0 1\r\n45 0.8\r\n90 0\r\n";
const char* kPhs = "0.5 1\r\n1 2\r\n1.5 1\r\n";

// A header line, then 37 theta values (0 to 180) times 36 phi values (0 to 175), which makes 1332
// rows, all with the value 2. Phi stops short of 180.
std::string phiThetaText() {
    std::string t = "theta phi value\r\n";
    for (int th = 0; th <= 180; th += 5)
        for (int ph = 0; ph < 180; ph += 5) t += std::to_string(th) + " " + std::to_string(ph) + " 2\r\n";
    return t;
}

// The parameter file of a set-up saved by the program, with every file of its folder in one input.
void parameterSeed(const std::string& name, void (*configure)(RunState&, const std::string&)) {
    // The scratch folder is shared by all set-ups, so it is emptied first; otherwise the files of
    // the previous set-up would end up in this one's seed.
    fuzz::clearScratch();
    const std::string src = fuzz::scratchPath("src");
    fs::create_directories(src);
    for (auto [f, t] :
         {std::pair{"area1.dat", kArea}, std::pair{"angular.dat", kAngular}, std::pair{"phs.dat", kPhs}}) {
        // The stream closes at the end of each pass, so the data files are complete on disk before
        // configure loads them.
        std::ofstream o(fs::path(src) / f, std::ios::binary);
        o << t;
    }
    fuzz::Program& p = fuzz::program(0, true);
    configure(p.s(), src);
    const std::string folder = fuzz::scratchPath("saved");
    fs::create_directories(folder);
    saveParameterFile(p.s(), folder + "/set.ini");
    auto files = fuzz::folderFiles(folder);
    // The fuzz targets take the text ahead of the first "@@file" line as set.ini, so that file
    // must lead the joined text. The stable form keeps the other files in their order.
    std::stable_partition(files.begin(), files.end(),
                          [](const fuzz::InputFile& f) { return f.name == "set.ini"; });
    const std::string text = fuzz::joinFiles(files);
    // Both targets split their input in the same way, so one text serves both.
    seed("parameter_file", name, text);
    seed("round_trip", name, text);
    for (const auto& f : files) {
        if (f.name == "PMTgains.cfg") seed("gains", name + "-" + f.name, f.text);
        if (f.name == "DisabledPMTs.cfg") seed("disabled", name + "-" + f.name, f.text);
        if (f.name == "PMTcenterPositions.dat") seed("pm_centres", name + "-" + f.name, f.text);
    }
    // The area seed starts with the map and gets the area list and placement files appended in the
    // "@@file" form. If the set-up saved neither, the text still equals kArea and no seed is
    // written, since main writes the bare map itself.
    std::string area = kArea;
    for (const auto& f : files)
        if (f.name == "AreaResponsePMTs.cfg" || f.name == "PMTplacement.cfg")
            area += "@@file " + f.name + "\n" + f.text;
    if (area != kArea) seed("area", name + "-area", area);
}

void startUp(RunState&, const std::string&) {}

// The array is settled first: arrangement, cell type, the 3 by 3 counts, then the reset. The loops
// over s.pm.Count and the per-PM values come after it, because a later reset could undo them.
void tubes(RunState& s, const std::string& src) {
    setChoice(s, "coPMTarrangement", 0);
    ApplyArrangement(s);
    setChoice(s, "lbCellType", 1);
    commitField(s, "iNhor", "3");
    commitField(s, "iNvert", "3");
    resetPmsAfterArrayChange(s);
    // Each PM gets the same map with its own last argument, 0.5 for PM 1, 1 for PM 2 and so on, so
    // a mix-up between PMs shows in the saved files.
    for (int i = 1; i <= s.pm.Count; ++i) LoadAreaFile(s, i, src + "/area1.dat", 0.5 * i);
    s.settings.optics.AreaFiles = {src + "/area1.dat"};
    LoadAngular(s, src + "/angular.dat");
    s.settings.sim.cbApplyAngular = true;
    ApplyAngularSwitch(s);
    LoadPhs(s, src + "/phs.dat");
    // Steps of 1/8 are exact in binary: PM 1 gets 1.125 and PM 3 gets 1.375. PM 2 is set after the
    // loop, which would otherwise overwrite its limit value.
    for (int i = 1; i <= s.pm.Count; ++i) s.pm.Gain[i] = 1.0 + 0.125 * i;
    s.pm.Gain[2] = kMaxPmGain;  // the largest gain a file may hold
    setChoice(s, "cbActivateGain", 1);
    // The flag and the count are set by hand here, so they must be kept in step: one disabled PM,
    // count 1.
    s.pm.Disabled[2] = true;
    s.pm.DisabledCount = 1;
    setChoice(s, "coAlgorithmSelector", 2);
}

// The PMs are placed by hand after the last ApplyArrangement, so that applying the arrangement
// cannot replace the positions.
void sipms(RunState& s, const std::string&) {
    setChoice(s, "coPMTarrangement", 0);
    ApplyArrangement(s);
    setChoice(s, "cbxPMsi", 1);
    onArraySettingChanged(s, "cbxPMsi", true);
    setChoice(s, "coPMTarrangement", 7);
    ApplyArrangement(s);
    s.pm.Count = 5;
    // X runs from 6000.25 to 30001.25, while Y cycles through -3000.5, -6001 and zero, so the
    // saved positions include fractions, negative numbers and a zero.
    for (int i = 1; i <= 5; ++i) s.pm.X[i] = 6000.25 * i, s.pm.Y[i] = -3000.5 * (i % 3);
    commitField(s, "edarkCountProbability", "1e-4");
    s.settings.mask.MaskLoaded = false;
}

void predefined(RunState& s, const std::string&) {
    setChoice(s, "coPMTarrangement", 5);
    ApplyArrangement(s);
    commitField(s, "iNE", "5000");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Has to precede the first parameterSeed, since seed writes below this folder.
    out = argv[1];
    parameterSeed("start-up.ini", startUp);
    parameterSeed("tubes.ini", tubes);
    parameterSeed("sipms.ini", sipms);
    parameterSeed("predefined.ini", predefined);

    fuzz::Program& p = fuzz::program(0, true);
    RunState& s = p.s();
    // The extremes of the double range, the smallest subnormal and a zero sit beside ordinary
    // values. The running count in the name keeps the seeds apart.
    for (double x : {0.0, 1234.5, -1e-10, DBL_MAX, -DBL_MAX, 4.9e-324, 46013.0})
        seed("numbers", "sci23-" + std::to_string(written), formatSci23(x));
    for (const char* t : {"20000", "-15", "1e-2", ".5", "1.5E+3"})
        seed("numbers", "typed-" + std::to_string(written), t);
    seed("pm_centres", "start-up.dat", pmCentresText(s.pm));
    seed("gains", "start-up.cfg", gainsText(s.pm));
    seed("gains", "estimated.dat", gainFileText(s.pm));
    seed("cutoff_gain", "cutoff.dat", cutOffFileText(s.settings.exp, s.pm));
    seed("cutoff_gain", "gains.dat", gainFileText(s.pm));
    seed("user_defaults", "UserDefaultConfig.ini", userDefaultsText(userDefaultFieldsOf(s), p.host.clock));
    // Switched on only after the first user defaults seed is written, so the two seeds differ in
    // this setting.
    s.settings.sim.cbParallelStreams = true;
    seed("user_defaults", "parallel.ini", userDefaultsText(userDefaultFieldsOf(s), p.host.clock));
    seed("windows_data", "WindowsData.ini", placementText(resetPlacement()));
    seed("filters", "filters.dat", filtersFileText(s.settings.filters));
    seed("angular", "angular.dat", kAngular);
    seed("phs", "phs.dat", kPhs);
    seed("phi_theta", "phitheta.dat", phiThetaText());
    seed("area", "area.dat", kArea);
    // Field commits: the default text of every main-window field, one commit per line.
    std::string commits;
    const auto& fields = committableFields();
    // Each line starts with the field's index as a single byte, followed by the field's text. The
    // limit of 250 keeps the index within that byte.
    for (size_t i = 0; i < fields.size() && i < 250; ++i)
        commits += std::string(1, static_cast<char>(i)) + fieldText(s, fields[i]) + "\n";
    seed("field_commit", "defaults", commits);
    // Experimental events of the start-up array: the header, then a few events.
    std::string events = floodExperimentalHeader(s.pm.Count, false);
    // PMs are numbered from 1, so the vector has one element more than there are PMs and element 0
    // is unused.
    std::vector<double> gains(static_cast<size_t>(s.pm.Count) + 1, 1.0);
    PmSignals sg;
    for (int e = 0; e < 5; ++e) {
        // Every event and PM gets a count of its own pattern: in event 2, PM 3 has 100 * 2 + 7 * 3
        // = 221 hits.
        for (int k = 1; k <= s.pm.Count; ++k) sg.Hits[k] = 100 * e + 7 * k;
        events += floodExperimentalLine(sg, gains, false, 0.0);
    }
    // An LRF as "Save LRF(s)" writes it.
    TResponse lrf;
    // A smooth fall without zeros: 1000 at bin 0, about 90.9 at bin 100 (1000 / 11) and about 24.4
    // at bin 200 (1000 / 41). The 200 passed to lrfTableText is the last bin filled here.
    for (int i = 0; i <= 200; ++i) lrf.set(i, 1000.0 / (1.0 + i * i * 1e-3));
    seed("lrf_files", "lrf.dat", lrfTableText("> ZARP LRF", "> PM 1", kLrfFormatLine, lrf, 200));
    seed("events", "flood", events + "@@file PMpositions.dat\n" + floodPmPositionsText(s.pm));
    std::printf("%d seeds written to %s\n", written, out.string().c_str());
    return 0;
}
