/*
 * Reconstructs the events of a data set, whole or as one shard of a range, and joins the shards
 * again. runProcess numbers the events of the range, gives a shard its slice and writes the
 * records either as the final data file or wrapped by processShardText. runMergeProcess reads such
 * files back with parseProcessShard, and mergeProcessShards accepts them only as one complete set
 * from a single run. The shard header carries what that check needs: index, count, the whole range
 * and a digest of the set-up. Both commands write to a staging folder and commit last.
 */
#include "batch/process_command.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>

#include "batch/batch_support.h"
#include "batch/shard.h"
#include "batch/staged_output.h"
#include "processing/process_data.h"
#include "reconstruction/cog.h"
#include "session/experimental_commands.h"
#include "session/parameter_file.h"
#include "session/process_commands.h"
#include "session/result_files.h"
#include "session/run_state.h"

namespace zarp {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordsHeader = "> Reconstruction events: X[um] Y[um] Energy Error\r\n";

std::string recordsOnly(const std::string& fileText) {
    // rfind with position 0 looks at the start only. A text that does not begin with exactly this
    // header passes unchanged.
    return fileText.rfind(kRecordsHeader, 0) == 0 ? fileText.substr(std::string_view(kRecordsHeader).size())
                                                  : fileText;
}

bool readInt(std::istringstream& in, int64_t& v) {
    std::string w;
    if (!(in >> w)) return false;
    auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    // The word must be a number to its end and fit in 64 bits, so "12x" is refused.
    return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

}  // namespace

std::string processShardFileName(const ProcessShard& p) {
    // The index counts from 0, so the first of four shards is process-shard-0-of-4.zpr.
    return "process-shard-" + std::to_string(p.index) + "-of-" + std::to_string(p.count) + ".zpr";
}

std::string processShardText(const ProcessShard& p) {
    // The order of these lines is the order parseProcessShard expects, so both have to change
    // together. Header lines end in LF alone, while the records keep their own line ends.
    std::string t = std::string(kProcessShardHeader) + "\n";
    t += "shard " + std::to_string(p.index) + " " + std::to_string(p.count) + "\n";
    t += "events " + std::to_string(p.from) + " " + std::to_string(p.to) + "\n";
    t += "range " + std::to_string(p.rangeFrom) + " " + std::to_string(p.rangeTo) + "\n";
    t += "setup " + p.setupDigest + "\n";
    t += "records\n";
    return t + p.records;
}

std::optional<ProcessShard> parseProcessShard(const std::string& text, std::string& error) {
    ProcessShard p;
    size_t pos = 0;
    auto line = [&](std::string& out) {
        const size_t e = text.find('\n', pos);
        // A last line without LF does not count as a line, so a header cut off in the middle is
        // reported as broken.
        if (e == std::string::npos) return false;
        out = text.substr(pos, e - pos);
        pos = e + 1;
        return true;
    };
    std::string l;
    if (!line(l) || l != kProcessShardHeader) {
        error = "not a process shard file";
        return std::nullopt;
    }
    const auto pair = [&](const char* key, int64_t& a, int64_t& b) {
        if (!line(l)) return false;
        std::istringstream in(l);
        std::string k;
        std::string rest;
        // Takes the key and exactly two numbers; a further word on the line makes it fail.
        return (in >> k) && k == key && readInt(in, a) && readInt(in, b) && !(in >> rest);
    };
    int64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    // The index must lie in 0 .. count - 1, which the search for missing shards builds on. An end
    // below its start is let through on purpose of the format: with more shards than events
    // runProcess writes empty shards, for example from 11 to 10.
    if (!pair("shard", a, b) || !pair("events", c, d) || !pair("range", e, f) || b < 1 || a < 0 || a >= b ||
        b > 100000 || c < 1 || e < 1 || d > INT32_MAX || f > INT32_MAX) {
        error = "a broken process shard file (its first lines)";
        return std::nullopt;
    }
    p.index = static_cast<int>(a);
    p.count = static_cast<int>(b);
    p.from = static_cast<int32_t>(c);
    p.to = static_cast<int32_t>(d);
    p.rangeFrom = static_cast<int32_t>(e);
    p.rangeTo = static_cast<int32_t>(f);
    if (!line(l) || l.rfind("setup ", 0) != 0) {
        error = "a broken process shard file (no set-up line)";
        return std::nullopt;
    }
    // 6 is the length of "setup " with its blank.
    p.setupDigest = l.substr(6);
    if (!line(l) || l != "records") {
        error = "a broken process shard file (no records)";
        return std::nullopt;
    }
    // Everything after the "records" line is taken as it stands, and it may be empty.
    p.records = text.substr(pos);
    return p;
}

std::optional<std::string> mergeProcessShards(std::vector<ProcessShard> shards, std::string& error) {
    if (shards.empty()) {
        error = "no process shard";
        return std::nullopt;
    }
    // Sorting puts the records into index order whatever order the files came in, and brings equal
    // indices side by side for the test below.
    std::sort(shards.begin(), shards.end(), [](const auto& x, const auto& y) { return x.index < y.index; });
    const ProcessShard& first = shards.front();
    for (size_t k = 0; k < shards.size(); ++k) {
        const ProcessShard& p = shards[k];
        // All shards are held against the first one. The digest tells apart runs over the same
        // range with different set-ups.
        if (p.count != first.count || p.rangeFrom != first.rangeFrom || p.rangeTo != first.rangeTo ||
            p.setupDigest != first.setupDigest) {
            error = "shard " + std::to_string(p.index) + " belongs to another run than shard " +
                    std::to_string(first.index);
            return std::nullopt;
        }
        if (k > 0 && p.index == shards[k - 1].index) {
            error = "shard " + std::to_string(p.index) + " is given twice";
            return std::nullopt;
        }
    }
    // Indices are unique by now and, after parsing, below the count, so a different size means a
    // gap. k moves on only when shard i is there: with 0 and 2 of 3, i = 1 meets index 2 and shard
    // 1 is reported missing.
    if (static_cast<int>(shards.size()) != first.count) {
        for (int i = 0, k = 0; i < first.count; ++i) {
            if (k < static_cast<int>(shards.size()) && shards[k].index == i) {
                ++k;
                continue;
            }
            error = "shard " + std::to_string(i) + " of " + std::to_string(first.count) + " is missing";
            return std::nullopt;
        }
    }
    // The column header goes in once, as the shards carry their records without it.
    std::string out = kRecordsHeader;
    for (const ProcessShard& p : shards) out += p.records;
    return out;
}

int runProcess(BatchHost& host, const BatchOptions& o) {
    if (int rc = checkDataSetOptions(host, o, "process")) return rc;
    RunState s{host};
    startState(s, o);
    if (int rc = loadSetup(host, s, o)) return rc;
    BatchOptions setupOptions = o;
    setupOptions.method.clear();  // the method is the processing's, chosen after the load
    if (int rc = applyOverrides(host, s, setupOptions)) return rc;
    if (int rc = loadDataSet(host, s, o)) return rc;
    if (int rc = applyRange(host, s, o)) return rc;
    if (!o.method.empty())
        chooseProcessMethod(s, o.method == "ml"   ? kMaximumLikelihood
                               : o.method == "ls" ? kLeastSquares
                                                  : kCenterOfGravity);

    // The shard's part of the range, processed as a range of its own.
    const EventRange whole = eventRange(s.settings.exp, s.eventSet.EventCount);
    // Index, count and ranges are filled in and used only with --shard.
    ProcessShard shard;
    // The digest of the set-up before the shard narrows the range: every shard of a run has the same.
    shard.setupDigest = setupDigest(parameterFileText(s));
    if (o.shard) {
        const ItemRange part = shardRange(whole.to - whole.from + 1, *o.shard);
        shard.index = o.shard->index;
        shard.count = o.shard->count;
        shard.rangeFrom = whole.from;
        shard.rangeTo = whole.to;
        // The part counts from 1 within the range, hence the - 1: in a range from 101 to 200, a
        // part from 26 to 50 becomes events 126 to 150.
        shard.from = whole.from + part.first - 1;
        shard.to = whole.from + part.last - 1;
        // An empty part leaves the fields at the whole range, so the processing itself must be
        // skipped further down.
        if (!part.empty()) {
            setInputDataChoice(s, "cbuseFirstEvents", 1);
            // Text and number of a field are set together so that they agree.
            s.settings.exp.eUseEventsFrom = TextValue{std::to_string(shard.from), double(shard.from)};
            s.settings.exp.euseEventsTo = TextValue{std::to_string(shard.to), double(shard.to)};
        }
    }

    StagedOutput out;
    if (int rc = openOutput(host, out, o)) return rc;
    // Read again because a shard has narrowed the fields; the rate and the event count then refer
    // to this part.
    const EventRange run = eventRange(s.settings.exp, s.eventSet.EventCount);
    ProgressLine progress(host, o.quiet);
    progress.begin("process", run.to - run.from + 1, "events");
    // Refers to the locals s and progress, so it is taken off the host right after the run.
    host.onProcessEvents = [&] { progress.update(s.expView.eventsProgressPercent); };
    host.messageCount = 0;
    const bool skip = o.shard && shard.from > shard.to;  // more shards than events
    ProcessOutcome r;
    if (!skip) r = ProcessData(s);
    host.onProcessEvents = nullptr;
    // A skipped run has an untouched outcome, which must not be read as a failure.
    if (!skip && (!r.ran || host.messageCount > 0)) {
        say(host, "the processing did not complete (see above); nothing written");
        return kExitFailed;
    }
    if (!skip) progress.update(100);
    if (!o.quiet)
        say(host, "process: " + std::to_string(s.events.records.size()) + " of " +
                      std::to_string(skip ? 0 : run.to - run.from + 1) + " events accepted");
    const std::string records = reconstructionDataText(s.events.records);
    // An empty shard writes its file too, because the merge asks for every index of the count.
    if (o.shard) {
        shard.records = recordsOnly(records);
        const std::string name = processShardFileName(shard);
        if (!writeResultFile(s, (fs::path(out.stagingDir()) / name).string(), processShardText(shard)))
            return kExitFailed;
    } else if (!writeResultFile(s, (fs::path(out.stagingDir()) / kReconstructionDataFile).string(),
                                records)) {
        return kExitFailed;
    }
    if (saveParametersBesideResult(s, out.stagingDir()).empty()) return kExitFailed;
    return commitOutput(host, out);
}

bool isProcessMerge(const std::vector<std::string>& inputs) {
    return inputsHoldShards(inputs, ".zpr");
}

int runMergeProcess(BatchHost& host, const BatchOptions& o) {
    // Refused before any file is read: a process merge has no use for an incomplete set.
    if (o.partial) {
        say(host, "merge: --partial joins simulation shards; process shards merge once all are there");
        return kExitBadCommand;
    }
    std::string error;
    const std::vector<fs::path> files = shardFilesOf(o.inputs, ".zpr", error);
    if (files.empty()) {
        say(host, "merge: " + error);
        return kExitFailed;
    }
    std::vector<ProcessShard> shards;
    std::vector<std::pair<int, fs::path>> folders;
    for (const fs::path& f : files) {
        bool ok = false;
        const std::string text = readWholeFile(f.string(), ok);
        auto p = ok ? parseProcessShard(text, error) : std::nullopt;
        if (!p) {
            // error holds the parser's reason only if the file was read, hence the other text for
            // an unreadable one.
            say(host, "merge: " + f.string() + ": " + (ok ? error : "cannot be read"));
            return kExitFailed;
        }
        // The index is taken here because the next line moves the shard away.
        folders.emplace_back(p->index, f.parent_path());
        shards.push_back(std::move(*p));
    }
    // Joined before the output is opened, so a set that does not fit together never gets as far as
    // the output folder.
    const std::optional<std::string> merged = mergeProcessShards(std::move(shards), error);
    if (!merged) {
        say(host, "merge: " + error);
        return kExitFailed;
    }
    StagedOutput out;
    if (int rc = openOutput(host, out, o)) return rc;
    // The set-up beside the records: the first shard's.
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::error_code ec;
    // After a successful merge the lowest index is 0, so this is the folder of shard 0. Only .ini
    // files directly in it are copied, under their own names.
    for (const auto& e : fs::directory_iterator(folders.front().second, ec)) {
        if (!e.is_regular_file(ec) || e.path().extension() != ".ini") continue;
        fs::copy_file(e.path(), fs::path(out.stagingDir()) / e.path().filename(), ec);
        if (ec) {
            say(host, "merge: cannot copy " + e.path().string() + ": " + ec.message());
            return kExitFailed;
        }
    }
    // writeResultFile takes a RunState; nothing is loaded into this one, since the text to write
    // is already complete.
    RunState writer{host};
    if (!writeResultFile(writer, (fs::path(out.stagingDir()) / kReconstructionDataFile).string(), *merged))
        return kExitFailed;
    return commitOutput(host, out);
}

}  // namespace zarp
