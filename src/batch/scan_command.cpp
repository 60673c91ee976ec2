/*
 * Runs an area scan from the command line, whole or as one shard of its grid nodes, and joins
 * shards back into the maps of one scan. runScan loads the set-up, puts the overrides on top,
 * scans, and writes either the map files or a shard text. runMergeScan parses the shard texts,
 * lets mergeScanShards lay their nodes into one AreaMaps and finishes those maps under the set-up
 * of the lowest shard. scanShardText and parseScanShard are two halves of one format and must
 * change together. Results go to a staging folder that is committed last, so a failed step commits
 * nothing.
 */
#include "batch/scan_command.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>

#include "batch/batch_support.h"
#include "batch/shard.h"
#include "batch/staged_output.h"
#include "session/area_scan_commands.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"
#include "session/repeated_events.h"
#include "session/result_files.h"
#include "session/run_state.h"

namespace zarp {

namespace fs = std::filesystem;

namespace {

// Hexadecimal digits give back the same bits when read; 3.0 becomes "1.8p+1". A double needs far
// fewer than 64 characters, so the result code is not looked at. to_chars writes no terminator,
// hence the string ends at r.ptr.
std::string hexReal(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::hex);
    return std::string(buf, r.ptr);
}

// Takes the next blank-separated word and accepts it only if the number uses all of it: "12x"
// fails, and so do an overflowing value and the end of the line. The type of v picks the notation,
// as the word "10" is ten for an int32_t but sixteen for a double, so a field must be read into
// the kind of type it was written from.
template <class T>
bool readNumber(std::istringstream& in, T& v) {
    std::string w;
    if (!(in >> w)) return false;
    std::from_chars_result r{};
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(w.data(), w.data() + w.size(), v, std::chars_format::hex);
    else
        r = std::from_chars(w.data(), w.data() + w.size(), v);
    return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

// Wants four whole integers between commas: "0,0,500,300" gives v = {0, 0, 500, 300}, while
// "0,0,500" and "0,,500,300" fail. On failure v may be partly filled, so the caller must not use
// it then.
bool parseArea(const std::string& t, int32_t v[4]) {
    std::istringstream in(t);
    for (int k = 0; k < 4; ++k) {
        std::string w;
        if (!std::getline(in, w, ',')) return false;
        auto r = std::from_chars(w.data(), w.data() + w.size(), v[k]);
        if (r.ec != std::errc() || r.ptr != w.data() + w.size() || w.empty()) return false;
    }
    // A fifth field, as in "0,0,500,300,7", still leaves text to read here and makes the whole
    // area invalid.
    std::string rest;
    return !std::getline(in, rest);
}

// The area of --area through the main window's fields (X first so that from <= to at every step).
int applyArea(BatchHost& host, RunState& s, const BatchOptions& o) {
    // Without --area the area held in the loaded set-up stays as it is.
    if (o.area.empty()) return kExitOk;
    int32_t a[4];
    if (!parseArea(o.area, a) || a[0] > a[2] || a[1] > a[3]) {
        say(host, "--area wants X0,Y0,X1,Y1 in um with X0 <= X1 and Y0 <= Y1, not \"" + o.area + "\"");
        return kExitBadCommand;
    }
    // The chain stops at the first refused field and leaves the earlier ones changed; runScan
    // gives up on that return code, so the half-set area is not scanned.
    if (!commitOverride(host, s, "--area", "iXto", a[2]) ||
        !commitOverride(host, s, "--area", "iXfrom", a[0]) ||
        !commitOverride(host, s, "--area", "iYto", a[3]) ||
        !commitOverride(host, s, "--area", "iYfrom", a[1]))
        return kExitBadCommand;
    return kExitOk;
}

// Each value brings its own leading blank, so two levels can be put one after the other behind the
// word "state" and still split into six words.
void putLevel(std::string& t, const RunLevelState& l) {
    t +=
        ' ' + std::to_string(l.searchZone) + ' ' + std::to_string(l.lrfSpan) + ' ' + (l.lrfReady ? "1" : "0");
}

}  // namespace

std::string scanShardFileName(const ScanShard& p) {
    return "scan-shard-" + std::to_string(p.index) + "-of-" + std::to_string(p.count) + ".zas";
}

// One keyed line each for shard, grid, nodes, setup and state, then one line per node and a
// closing "end". The order is fixed, since the parser asks for the keys one by one. The vectors
// must hold at least p.nodes entries; entry k belongs to grid node p.first + k.
std::string scanShardText(const ScanShard& p) {
    const ScanGrid& g = p.grid;
    std::string t = std::string(kScanShardHeader) + "\n";
    t += "shard " + std::to_string(p.index) + " " + std::to_string(p.count) + "\n";
    t += "grid " + std::to_string(g.step) + " " + std::to_string(g.i0) + " " + std::to_string(g.i1) + " " +
         std::to_string(g.j0) + " " + std::to_string(g.j1) + " " + (g.largeScale ? "1" : "0") + "\n";
    t += "nodes " + std::to_string(p.first) + " " + std::to_string(p.nodes) + "\n";
    t += "setup " + p.setupDigest + "\n";
    t += "state";
    putLevel(t, p.start);
    putLevel(t, p.end);
    t += "\n";
    for (int k = 0; k < p.nodes; ++k) {
        t += std::to_string(p.recX[k]) + ' ' + std::to_string(p.recY[k]) + ' ' + std::to_string(p.resX[k]) +
             ' ' + std::to_string(p.resY[k]) + ' ' + hexReal(p.coefX[k]) + ' ' + hexReal(p.coefY[k]) + ' ' +
             std::to_string(p.mainPm[k]) + "\n";
    }
    // The end line is the proof of a complete file. A last node line cut from "...12" to "...1"
    // would still parse, and only the lack of "end" gives it away.
    return t + "end\n";
}

// Reads the lines in the order scanShardText puts them. The head shares one `ok`: after the first
// bad line no further key is asked for and a single message covers them all. Node lines are
// reported one by one with their number in the whole grid.
std::optional<ScanShard> parseScanShard(const std::string& text, std::string& error) {
    std::istringstream in(text);
    std::string l;
    if (!std::getline(in, l) || l != kScanShardHeader) {
        error = "not a scan shard file";
        return std::nullopt;
    }
    ScanShard p;
    // Takes one line and hands back the stream placed behind its key, ready for readNumber;
    // another key or the end of the text gives nullopt.
    auto keyed = [&](const char* key) -> std::optional<std::istringstream> {
        if (!std::getline(in, l)) return std::nullopt;
        std::istringstream ls(l);
        std::string k;
        if (!(ls >> k) || k != key) return std::nullopt;
        return ls;
    };
    // Starts as false so that a missing "shard" line, which skips the assignment below, counts as
    // broken.
    bool ok = false;
    if (auto ls = keyed("shard"))
        ok = readNumber(*ls, p.index) && readNumber(*ls, p.count) && p.count >= 1 && p.count <= 100000 &&
             p.index >= 0 && p.index < p.count;
    int large = 0;
    if (auto ls = ok ? keyed("grid") : std::nullopt)
        ok = readNumber(*ls, p.grid.step) && readNumber(*ls, p.grid.i0) && readNumber(*ls, p.grid.i1) &&
             readNumber(*ls, p.grid.j0) && readNumber(*ls, p.grid.j1) && readNumber(*ls, large) &&
             p.grid.nx() <= 153 && p.grid.ny() <= 153;
    else
        ok = false;
    p.grid.largeScale = large != 0;
    // The range must lie inside the grid because mergeScanShards uses first + n as an index into
    // the maps without testing it again.
    if (auto ls = ok ? keyed("nodes") : std::nullopt)
        ok = readNumber(*ls, p.first) && readNumber(*ls, p.nodes) && p.first >= 0 && p.nodes >= 0 &&
             p.first + p.nodes <= p.grid.nodes();
    else
        ok = false;
    // The digest is taken as the rest of the line behind the six characters of "setup ", not as a
    // word.
    if (ok && std::getline(in, l) && l.rfind("setup ", 0) == 0)
        p.setupDigest = l.substr(6);
    else
        ok = false;
    int r0 = 0, r1 = 0;
    if (auto ls = ok ? keyed("state") : std::nullopt)
        ok = readNumber(*ls, p.start.searchZone) && readNumber(*ls, p.start.lrfSpan) && readNumber(*ls, r0) &&
             readNumber(*ls, p.end.searchZone) && readNumber(*ls, p.end.lrfSpan) && readNumber(*ls, r1);
    else
        ok = false;
    p.start.lrfReady = r0 != 0;
    p.end.lrfReady = r1 != 0;
    if (!ok) {
        error = "a broken scan shard file (its first lines)";
        return std::nullopt;
    }
    for (int k = 0; k < p.nodes; ++k) {
        int32_t rx = 0, ry = 0, sx = 0, sy = 0, pm = 0;
        double cx = 0, cy = 0;
        // Running out of lines is not reported here; the count of nodes after the loop then falls
        // short and gives the message about an early end.
        if (!std::getline(in, l)) break;
        std::istringstream ls(l);
        if (!readNumber(ls, rx) || !readNumber(ls, ry) || !readNumber(ls, sx) || !readNumber(ls, sy) ||
            !readNumber(ls, cx) || !readNumber(ls, cy) || !readNumber(ls, pm)) {
            error = "a broken scan shard file (node " + std::to_string(p.first + k) + ")";
            return std::nullopt;
        }
        p.recX.push_back(rx);
        p.recY.push_back(ry);
        p.resX.push_back(sx);
        p.resY.push_back(sy);
        p.coefX.push_back(cx);
        p.coefY.push_back(cy);
        p.mainPm.push_back(pm);
    }
    if (static_cast<int>(p.recX.size()) != p.nodes || !std::getline(in, l) || l != "end") {
        error = "a scan shard file that ends early (half-written?)";
        return std::nullopt;
    }
    return p;
}

// Checks in steps that build on each other: same scan, no index twice, no index missing, then node
// ranges that follow on. Only then are values copied. The shards are taken by value because they
// are sorted here.
std::optional<AreaMaps> mergeScanShards(std::vector<ScanShard> shards, std::string& error) {
    if (shards.empty()) {
        error = "no scan shard";
        return std::nullopt;
    }
    std::sort(shards.begin(), shards.end(), [](const auto& x, const auto& y) { return x.index < y.index; });
    const ScanShard& first = shards.front();
    for (size_t k = 0; k < shards.size(); ++k) {
        const ScanShard& p = shards[k];
        const ScanGrid &a = p.grid, &b = first.grid;
        if (p.count != first.count || p.setupDigest != first.setupDigest || a.step != b.step ||
            a.i0 != b.i0 || a.i1 != b.i1 || a.j0 != b.j0 || a.j1 != b.j1 || a.largeScale != b.largeScale) {
            error = "shard " + std::to_string(p.index) + " belongs to another scan than shard " +
                    std::to_string(first.index);
            return std::nullopt;
        }
        // After the sort equal indices are neighbours, so comparing with the one before is enough.
        if (k > 0 && p.index == shards[k - 1].index) {
            error = "shard " + std::to_string(p.index) + " is given twice";
            return std::nullopt;
        }
    }
    // With duplicates ruled out, shard i must sit at place i. Indices 0 and 2 of a count of 3 fail
    // at i = 1, where index 2 is found, and shard 1 is named as missing.
    for (int i = 0, k = 0; i < first.count; ++i, ++k) {
        if (k >= static_cast<int>(shards.size()) || shards[k].index != i) {
            error = "shard " + std::to_string(i) + " of " + std::to_string(first.count) + " is missing";
            return std::nullopt;
        }
    }
    AreaMaps m;
    m.reset(first.grid);
    int next = 0;
    for (size_t k = 0; k < shards.size(); ++k) {
        const ScanShard& p = shards[k];
        // `next` is the first node not yet covered. If shard 0 holds nodes 0 to 3, shard 1 must
        // have first = 4; an empty shard must carry the right start too, and leaves `next`
        // unchanged.
        if (p.first != next) {
            error = "shard " + std::to_string(p.index) + " does not start where shard " +
                    std::to_string(p.index - 1) + " ended";
            return std::nullopt;
        }
        // The nodes of a shard start from the set-up's search zone and LRF; after a node that changed
        // them the scan is another one (made in one piece).
        if (k > 0 && p.nodes > 0 && !(p.start == shards[k - 1].end) && shards[k - 1].nodes > 0) {
            error = "shard " + std::to_string(p.index) +
                    " started from another ML search zone or LRF span than the shard before it left: "
                    "run this scan in one piece";
            return std::nullopt;
        }
        // The vectors of a shard count from 0 while the maps count over the whole grid, so first +
        // n undoes the shift made when runScan filled the shard.
        for (int n = 0; n < p.nodes; ++n) {
            const int at = p.first + n;
            m.recX[at] = p.recX[n];
            m.recY[at] = p.recY[n];
            m.resX[at] = p.resX[n];
            m.resY[at] = p.resY[n];
            m.coefX[at] = p.coefX[n];
            m.coefY[at] = p.coefY[n];
            m.mainPm[at] = p.mainPm[n];
        }
        next = p.first + p.nodes;
    }
    // A grid without largeScale is exempt: runScan gives its shards 0 nodes, so `next` stays 0
    // there whatever the grid's size.
    if (next != first.grid.nodes() && first.grid.largeScale) {
        error = "the shards hold " + std::to_string(next) + " of the grid's " +
                std::to_string(first.grid.nodes()) + " nodes";
        return std::nullopt;
    }
    return m;
}

int runScan(BatchHost& host, const BatchOptions& o) {
    if (o.shard && o.evaluate) {
        say(host,
            "--shard applies to the simulated scan: \"Evaluate reconstruction\" is split over threads "
            "(--threads)");
        return kExitBadCommand;
    }
    if (o.shard && !o.parallelStreams) {
        say(host,
            "--shard needs --parallel-streams: the classic generator is one stream through the whole "
            "scan and cannot be split");
        return kExitBadCommand;
    }
    // The order matters: the set-up first, then the overrides, then the area and the step on top.
    // The grid and the digest below are taken from the state that results.
    RunState s{host};
    startState(s, o);
    if (int rc = loadSetup(host, s, o)) return rc;
    if (int rc = applyOverrides(host, s, o)) return rc;
    if (int rc = applyArea(host, s, o)) return rc;
    if (o.step && !commitOverride(host, s, "--step", "iAreaStep", *o.step)) return kExitBadCommand;
    // The area of the set-up's fields stands for the drag on the detector view.
    s.scan.areaSelected = true;

    ScanShard shard;
    std::optional<ScanPart> part;
    if (o.shard) {
        std::string error;
        const std::optional<ScanGrid> grid = simulatedScanGrid(s, error);
        if (!grid) {
            host.message(error);
            return kExitFailed;
        }
        // Without largeScale there are no nodes to share out, so the total is 0 and each shard
        // gets an empty part.
        const int total = grid->largeScale ? grid->nodes() : 0;
        const ItemRange r = shardRange(total, *o.shard);
        shard.index = o.shard->index;
        shard.count = o.shard->count;
        shard.grid = *grid;
        // shardRange counts from 1 and the grid nodes from 0, hence the minus one: items 4 to 6
        // become first = 3, nodes = 3.
        shard.first = r.empty() ? std::min(total, r.first - 1) : r.first - 1;
        shard.nodes = r.size();
        // Taken before the scan, as the scan may change the state; shards of one scan must all
        // show the same digest or mergeScanShards refuses them.
        shard.setupDigest = setupDigest(parameterFileText(s));
        shard.start = runLevelStateOf(s);
        part = ScanPart{shard.first, shard.nodes};
    }

    StagedOutput out;
    if (int rc = openOutput(host, out, o)) return rc;
    ProgressLine progress(host, o.quiet);
    progress.begin(o.evaluate ? "evaluate" : "scan", 0, "");
    // The callback refers to the local `progress` and `s`, so it is taken off again as soon as the
    // command returns, before either goes out of scope.
    host.onProcessEvents = [&] { progress.update(s.view.areaProgressPercent); };
    // Counting starts afresh here, so that messages from loading the set-up do not fail the scan;
    // one shown during the scan does, even if the command returns true.
    host.messageCount = 0;
    const bool ok = o.evaluate ? EvaluateReconstructionCommand(s) : SimulateAreaCommand(s, {}, part);
    host.onProcessEvents = nullptr;
    if (!ok || host.messageCount > 0) {
        say(host, "the scan did not complete (see above); nothing written");
        return kExitFailed;
    }
    progress.update(100);
    if (o.shard) {
        const AreaMaps& m = s.scan.maps;
        // The state after the last node. The merge compares it with the start of the next shard to
        // find a scan that does not split.
        shard.end = runLevelStateOf(s);
        for (int n = shard.first; n < shard.first + shard.nodes; ++n) {
            shard.recX.push_back(m.recX[n]);
            shard.recY.push_back(m.recY[n]);
            shard.resX.push_back(m.resX[n]);
            shard.resY.push_back(m.resY[n]);
            shard.coefX.push_back(m.coefX[n]);
            shard.coefY.push_back(m.coefY[n]);
            shard.mainPm.push_back(m.mainPm[n]);
        }
        const std::string name = scanShardFileName(shard);
        if (!writeResultFile(s, (fs::path(out.stagingDir()) / name).string(), scanShardText(shard)))
            return kExitFailed;
        // The merge needs this parameter file: it looks for an .ini file in the folder of the
        // lowest shard.
        if (saveParametersBesideResult(s, out.stagingDir()).empty()) return kExitFailed;
        return commitOutput(host, out);
    }
    if (!writeAreaMaps(s, out.stagingDir())) return kExitFailed;
    return commitOutput(host, out);
}

bool isScanMerge(const std::vector<std::string>& inputs) {
    return inputsHoldShards(inputs, ".zas");
}

// Unlike mergeScanShards, which works on parsed shards alone, this also needs a set-up on disk, as
// the finishing steps and the map files are made from a RunState.
int runMergeScan(BatchHost& host, const BatchOptions& o) {
    if (o.partial) {
        say(host, "merge: --partial joins simulation shards; scan shards merge once all are there");
        return kExitBadCommand;
    }
    std::string error;
    const std::vector<fs::path> files = shardFilesOf(o.inputs, ".zas", error);
    if (files.empty()) {
        say(host, "merge: " + error);
        return kExitFailed;
    }
    std::vector<ScanShard> shards;
    fs::path firstFolder;
    int firstIndex = -1;
    for (const fs::path& f : files) {
        bool ok = false;
        const std::string text = readWholeFile(f.string(), ok);
        auto p = ok ? parseScanShard(text, error) : std::nullopt;
        if (!p) {
            say(host, "merge: " + f.string() + ": " + (ok ? error : "cannot be read"));
            return kExitFailed;
        }
        // Keeps the folder of the lowest index seen so far. Once mergeScanShards has succeeded
        // that index is known to be 0, so the set-up comes from shard 0 whatever the order of the
        // inputs.
        if (firstIndex < 0 || p->index < firstIndex) {
            firstIndex = p->index;
            firstFolder = f.parent_path();
        }
        shards.push_back(std::move(*p));
    }
    std::optional<AreaMaps> maps = mergeScanShards(std::move(shards), error);
    if (!maps) {
        say(host, "merge: " + error);
        return kExitFailed;
    }
    // The set-up of shard 0 with the merged maps: the steps after the node loop, then the files of
    // the scan in one piece.
    std::optional<fs::path> setup;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(firstFolder, ec))
        if (e.is_regular_file(ec) && e.path().extension() == ".ini") setup = e.path();
    if (!setup) {
        say(host, "merge: no parameter file beside shard 0 in " + firstFolder.string());
        return kExitFailed;
    }
    // The copy differs only in its parameter file, and no overrides are applied, so the maps are
    // finished under the set-up the shards ran with.
    BatchOptions so = o;
    so.paramFile = setup->string();
    RunState s{host};
    startState(s, so);
    if (int rc = loadSetup(host, s, so)) return rc;
    // The node values must be in place before finishScanMaps, and that must run before the maps
    // are marked as present and written.
    s.scan.maps = std::move(*maps);
    finishScanMaps(s);
    s.scan.haveMaps = true;
    // The set-up file of shard 0 was saved after its run: its simulation number is the one the scan
    // in one piece saves its files with.
    StagedOutput out;
    if (int rc = openOutput(host, out, o)) return rc;
    if (!writeAreaMaps(s, out.stagingDir())) return kExitFailed;
    return commitOutput(host, out);
}

}  // namespace zarp
