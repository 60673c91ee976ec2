/*
 * Turns the command line of the batch program into a BatchOptions and hands it to the run function
 * of the chosen subcommand. Every subcommand and option is declared first, bound by reference to
 * the options structure or to local variables. The parse then fills them, and numbers that were
 * really given are copied on, so that the others keep the defaults of BatchOptions. The source
 * position and the shard arrive as text and are converted last, before the dispatch. Bad commands
 * and abandoned runs come back as exit codes.
 */
#include "batch/batch_cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <ostream>

#include "batch/batch_commands.h"
#include "batch/iterate_command.h"
#include "batch/process_command.h"
#include "batch/scan_command.h"

namespace zarp {

namespace {

// Reads two integers around the first comma: "-5000,2000" gives -5000 and 2000. Each part must be
// used up completely, so "1,2,3" fails because the second part stops at its comma, and "5, 6"
// fails because from_chars skips no blanks. On failure v may already hold the first number, so use
// it only when the result is true.
bool parseIntPair(const std::string& t, std::pair<int32_t, int32_t>& v) {
    const size_t comma = t.find(',');
    if (comma == std::string::npos) return false;
    auto one = [](std::string_view s, int32_t& x) {
        auto r = std::from_chars(s.data(), s.data() + s.size(), x);
        // The error code catches text without a number and values beyond 32 bits; the end pointer
        // catches anything left after the digits.
        return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
    };
    return one(std::string_view(t).substr(0, comma), v.first) &&
           one(std::string_view(t).substr(comma + 1), v.second);
}

}  // namespace

// CLI11 stores references to the variables bound below, so o and the locals have to stay alive and
// in place until the parse is over.
int batchMain(int argc, const char* const* argv, BatchHost& host, std::ostream& out,
              const std::string& programDir) {
    CLI::App app{
        "ZARP batch program: repeated-event simulations, LRF generation, the merge of sharded runs and "
        "synthetic flood data sets, without windows. Results are the files the program's window commands "
        "write."};
    app.name("zarp-batch");
    app.set_version_flag("--version", kBatchVersion);
    // Exactly one subcommand must be given. The lookup of the used subcommand after the parse
    // relies on this, as it takes the front of the list without a test.
    app.require_subcommand(1);

    BatchOptions o;
    o.programDir = programDir;
    std::string at, shard;
    // Several subcommands share these variables. Their 0 does not tell "not given" from a typed 0,
    // so they are copied into o only when the option's count says it was used.
    int32_t events = 0, threads = 0, seed = 0, from = 0, to = 0, step = 0, cycles = 0;

    auto outOption = [&](CLI::App* c) {
        c->add_option("--out", o.outDir, "Output folder (created when missing); default: the current folder");
    };
    // Each subcommand that takes the option gets an Option object of its own, so all of them are
    // collected here and asked together after the parse.
    std::vector<CLI::Option*> threadsGiven, seedGiven;
    // The range check makes a thread count outside 1..20 a parse error, so no run function gets to
    // see it.
    auto threadsOption = [&](CLI::App* c) {
        threadsGiven.push_back(c->add_option("--threads", threads, "Number of threads (1..20), iNumThreads")
                                   ->check(CLI::Range(1, 20)));
    };
    auto methodOption = [&](CLI::App* c) {
        c->add_option("--method", o.method, "Reconstruction method: cog, ml or ls")
            ->check(CLI::IsMember({"cog", "ml", "ls"}));
    };
    // The seed goes through a local and not straight into o, since a typed seed of 0 has to differ
    // from no seed at all.
    auto seedOption = [&](CLI::App* c) {
        seedGiven.push_back(c->add_option("--seed", seed, "Random seed (seSeed), applied at once"));
    };
    auto quietOption = [&](CLI::App* c) { c->add_flag("--quiet", o.quiet, "No progress lines"); };

    CLI::App* sim = app.add_subcommand(
        "simulate",
        "SIMULATE N events at the source of the set-up (or --at, or every point of --points): "
        "SingleLocation.dat and the parameter file beside it, a folder point-NNNN per point");
    sim->add_option("PARAMFILE", o.paramFile, "Parameter file of the set-up")->required();
    outOption(sim);
    CLI::Option* eventsOpt =
        sim->add_option("--events", events, "Number of events per point (iNN, 1..10000)");
    // Kept as text because CLI11 sees one word here; parseIntPair splits it after the parse. The
    // form with "=" ties a value that begins with a minus sign to its option.
    CLI::Option* atOpt =
        sim->add_option("--at", at, "Source position X,Y in um (iSH, iSV), e.g. --at=-5000,2000");
    // Giving --at and --points together is a parse error, since both name the source position.
    sim->add_option("--points", o.pointsFile, "File of source positions, one \"X Y\" (um) per line")
        ->excludes(atOpt);
    threadsOption(sim);
    seedOption(sim);
    methodOption(sim);
    sim->add_flag("--parallel-streams", o.parallelStreams,
                  "Reproducible parallel streams: every event draws from its own counter-based stream");
    // The same string serves simulate, process and scan. Only one of them can be in use, so it is
    // converted once, after the parse.
    sim->add_option("--shard", shard,
                    "Run part i of n (0 <= i < n; events, or points with --points) for a later merge; "
                    "needs --parallel-streams");
    quietOption(sim);

    CLI::App* lrf =
        app.add_subcommand("generate-lrf",
                           "Generate LRF from the detector model: LRF.dat (and LRF2D.dat in 2D mode) "
                           "with the parameter file beside them");
    lrf->add_option("PARAMFILE", o.paramFile, "Parameter file of the set-up")->required();
    outOption(lrf);
    threadsOption(lrf);
    methodOption(lrf);
    quietOption(lrf);

    CLI::App* merge = app.add_subcommand(
        "merge", "Merge the outputs of the shards of one run (folders or .zps files) into the run's result");
    // The positional argument is bound to a list and takes one or more paths.
    merge->add_option("SHARDS", o.inputs, "Shard output folders or shard files")->required();
    merge->add_flag("--partial", o.partial,
                    "Merge the shards finished so far into one shard file, to be merged with the rest later");
    outOption(merge);

    CLI::App* defs =
        app.add_subcommand("defaults", "Write the default set-up as a parameter file to start from");
    // Shares o.paramFile with the other subcommands, but here it names the file to write, not one
    // to read, and it may be left out.
    defs->add_option("--name", o.paramFile, "File name of the parameter file (default: defaults.ini)");
    outOption(defs);
    seedOption(defs);

    CLI::App* flood = app.add_subcommand(
        "flood",
        "Synthetic flood data set with a known truth: events at uniform random points of an area, each "
        "simulated by the event chain of the set-up (centre of gravity as its reconstruction).\n"
        "--format experimental (default): FILE holds one header line, then per event the signals of "
        "PMT#1..N (hits times the PM's relative gain) and, with --energy, the event energy; "
        "<stem>_pm.dat beside it holds the PM positions (\"X Y\" per PM, um), to load with "
        "\"Load PM positions\" before FILE.\n"
        "--format logger: FILE is a PM-hits logger file (three header lines, then per event Xcapture "
        "Ycapture Xreconstructed Yreconstructed, the hits of PMT#1..N times the gain rounded to an "
        "integer, with --energy the event energy), with PMTmap.dat and the set-up <stem>.ini beside it.\n"
        "Both write <stem>_truth.dat: three header lines (the run, \"> Relative gains of PMT#1, 2, 3, "
        "...:\" followed by the gains used, the format), then the true point \"X Y\" (integers, um) per "
        "event in file order. The event energy is the photons of the event over the nominal number (iNE).");
    flood->add_option("PARAMFILE", o.paramFile, "Parameter file of the set-up")->required();
    // Required, and bound straight to a field of its own, so it needs no test after the parse
    // whether it was given.
    flood->add_option("--events", o.floodEvents, "Number of events (1 or more)")->required();
    flood->add_option("--area", o.area,
                      "Area X0,Y0,X1,Y1 in um (e.g. --area=-20000,-20000,20000,20000); default: the "
                      "bounding box of the PM centres widened by half the PM size");
    flood->add_option("--gains", o.gainsFile,
                      "Relative gains, one per PM per line in PM order (lines starting with # skipped); "
                      "default: all 1");
    flood->add_flag("--energy", o.energy, "Write the event energy as the last column");
    flood->add_option("--format", o.format, "experimental or logger")
        ->check(CLI::IsMember({"experimental", "logger"}));
    seedOption(flood);
    // This --out names a file and fills o.outFile, whereas the shared outOption names a folder and
    // fills o.outDir; flood must therefore not call outOption.
    flood->add_option("--out", o.outFile, "The events file to write (FILE); its companions go beside it")
        ->required();
    quietOption(flood);

    std::vector<CLI::Option*> fromGiven, toGiven;
    // Gives process and iterate the same way of naming a data set and an event range. A change
    // here affects both.
    auto dataSetOptions = [&](CLI::App* c) {
        CLI::Option* pm =
            c->add_option("--pm-positions", o.pmPositions, "PM positions file (\"X Y\" per PM, um)");
        CLI::Option* ev = c->add_option("--events-file", o.eventsFile, "Experimental events file");
        // A logger file takes the place of the pair of positions file and events file, so it may
        // be combined with neither.
        c->add_option("--logger-file", o.loggerFile, "PM-hits logger file of a simulation")
            ->excludes(pm)
            ->excludes(ev);
        c->add_flag("--energy", o.energy, "The experimental events file has the energy column");
        // Both ends go through locals, so a range left open at one end leaves that end of o unset
        // by this function.
        fromGiven.push_back(c->add_option("--from", from, "First event of the range (1-based)"));
        toGiven.push_back(c->add_option("--to", to, "Last event of the range"));
    };
    CLI::App* proc = app.add_subcommand(
        "process",
        "Process data: a loaded data set reconstructed (CoG, ML or LS), filtered and kept as \"Process "
        "data\" does, written as the file of \"Save reconstruction data\" (" +
            std::string(kReconstructionDataFile) +
            ") with the parameter file beside it. The data set is an experimental events file after its PM "
            "positions, or a PM-hits log with PMTmap.dat and the run's .ini beside it. With --shard the "
            "part's records go to a process shard file that merge joins in event order");
    proc->add_option("PARAMFILE", o.paramFile, "Parameter file of the set-up")->required();
    dataSetOptions(proc);
    methodOption(proc);
    threadsOption(proc);
    proc->add_option("--shard", shard,
                     "Process part i of n of the event range (0 <= i < n) for a later merge");
    outOption(proc);
    quietOption(proc);

    CLI::App* scan = app.add_subcommand(
        "scan",
        "SIMULATE over area: a repeated-event series at every node of the grid over the set-up's area (or "
        "--area), or with --evaluate \"Evaluate reconstruction\" from the noise-free signals; writes the map "
        "files of the scan's autosave (X-res.dat, Y-res.dat, Reconstruction-XY.dat, "
        "DistortionCoefficient-X.dat, DistortionCoefficient-Y.dat, CorrectionField.dat) with the parameter "
        "file beside them. With --shard (and --parallel-streams) a part of the grid's nodes goes to a scan "
        "shard file that merge joins into the maps of the scan in one piece");
    scan->add_option("PARAMFILE", o.paramFile, "Parameter file of the set-up")->required();
    scan->add_flag("--evaluate", o.evaluate, "Evaluate reconstruction instead of simulating the events");
    // Bound to the same local as the --events of simulate; the Option pointer is kept apart so
    // that its own count can be asked.
    CLI::Option* scanEventsOpt =
        scan->add_option("--events", events, "Number of events per node (iNN, 1..10000)");
    // Stored as text in o.area, the same field flood uses; unlike --at it is not converted here.
    scan->add_option("--area", o.area, "Area X0,Y0,X1,Y1 in um (iXfrom, iYfrom, iXto, iYto)");
    CLI::Option* stepOpt = scan->add_option("--step", step, "Grid step in um (iAreaStep)");
    threadsOption(scan);
    seedOption(scan);
    methodOption(scan);
    scan->add_flag("--parallel-streams", o.parallelStreams,
                   "Reproducible parallel streams: every node and event draws from its own stream");
    scan->add_option("--shard", shard,
                     "Simulate part i of n of the grid's nodes (0 <= i < n) for a later merge; "
                     "needs --parallel-streams");
    outOption(scan);
    quietOption(scan);

    CLI::App* maskRun = app.add_subcommand(
        "mask-run",
        "Neutrons through a mask (\"GENERATE neutrons\"): the mask picture (BMP; white absorbs) is placed as "
        "the set-up says, and --events events are registered. Writes mask_events.dat (X Y energy per event) "
        "and, "
        "with --log-hits, the PM-hits log mask_hits.dat with PMTmap.dat and mask_hits.ini beside it.");
    maskRun->add_option("PARAMFILE", o.paramFile, "Parameter file of the set-up")->required();
    maskRun->add_option("--mask", o.maskFile, "The mask picture (BMP)")->required();
    // Has its own field, as in flood, and not the shared events local, which counts events per
    // point or node.
    maskRun->add_option("--events", o.maskEvents, "Number of events to register (1 or more)")->required();
    maskRun->add_flag("--log-hits", o.logHits, "Log the PM hits of every event");
    methodOption(maskRun);
    seedOption(maskRun);
    outOption(maskRun);
    quietOption(maskRun);

    CLI::App* iter = app.add_subcommand(
        "iterate",
        "Perform iterations: the LRF measured from a flood data set (loaded as process loads it), cycle "
        "after "
        "cycle, from the zero-iteration LRF of --lrf; writes the LRF of the last cycle as \"Save LRF(s)\" "
        "does (" +
            std::string(kIteratedLrfFile) +
            " with its SIGMA file), the diagnostic tables and the undo snapshot below tmp/, and the "
            "parameter "
            "file");
    iter->add_option("PARAMFILE", o.paramFile, "Parameter file of the set-up")->required();
    dataSetOptions(iter);
    iter->add_option("--lrf", o.lrfFile, "The zero-iteration (shaping) LRF file")->required();
    CLI::Option* cyclesOpt = iter->add_option("--cycles", cycles, "Number of cycles (iNumIter, 1..1000)");
    methodOption(iter);
    threadsOption(iter);
    outOption(iter);
    quietOption(iter);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also reports --help and --version as exceptions; exit prints their text to out and
        // returns 0, which maps to kExitOk. Real errors go to the host's error stream, and their
        // various CLI11 codes all become kExitBadCommand.
        const int code = app.exit(e, out, host.err());
        return code == 0 ? kExitOk : kExitBadCommand;
    }

    // True when the option was typed for some subcommand. Only the used one can have a count above
    // 0, so asking all of them gives the right answer.
    auto given = [](const std::vector<CLI::Option*>& opts) {
        return std::any_of(opts.begin(), opts.end(), [](const CLI::Option* p) { return p->count() > 0; });
    };
    const CLI::App* used = app.get_subcommands().front();
    // With "simulate set.ini --events 500" the first count is 1 and o.events becomes 500. Without
    // the option both counts are 0 and o.events keeps what BatchOptions gives it.
    if (eventsOpt->count() || scanEventsOpt->count()) o.events = events;
    if (stepOpt->count()) o.step = step;
    if (given(fromGiven)) o.from = from;
    if (given(toGiven)) o.to = to;
    if (cyclesOpt->count()) o.cycles = cycles;
    if (given(threadsGiven)) o.threads = threads;
    if (given(seedGiven)) o.seed = seed;
    // A malformed position ends the program before any run starts, so no output is written for it.
    if (atOpt->count()) {
        std::pair<int32_t, int32_t> p;
        if (!parseIntPair(at, p)) {
            host.err() << "zarp-batch: --at wants X,Y in um (two integers), not \"" << at << "\"\n";
            return kExitBadCommand;
        }
        o.at = p;
    }
    // An empty text means that no part was asked for and the run is done whole. When parseShard
    // gives no value, the reason it left in error is shown and nothing is run.
    if (!shard.empty()) {
        std::string error;
        o.shard = parseShard(shard, error);
        if (!o.shard) {
            host.err() << "zarp-batch: " << error << '\n';
            return kExitBadCommand;
        }
    }
    // The used subcommand is found by comparing pointers. Defaults has no test of its own and
    // takes what remains, so a new subcommand needs its line above that return, or it would write
    // the default set-up instead. Only CommandAbandoned becomes kExitFailed here; other exceptions
    // pass on to the caller.
    try {
        if (used == sim) return runSimulate(host, o);
        if (used == lrf) return runGenerateLrf(host, o);
        if (used == merge) return runMerge(host, o);
        if (used == flood) return runFlood(host, o);
        if (used == proc) return runProcess(host, o);
        if (used == scan) return runScan(host, o);
        if (used == iter) return runIterate(host, o);
        if (used == maskRun) return runMaskRun(host, o);
        return runDefaults(host, o);
    } catch (const CommandAbandoned&) {
        // The message has been shown.
        return kExitFailed;
    }
}

}  // namespace zarp
