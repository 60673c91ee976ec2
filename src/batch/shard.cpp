/*
 * Cuts a simulation run into parts, keeps a part as text and joins parts again. parseShard and
 * shardRange say which items a task gets; shardFileText and parseShardFile write and read the same
 * lines, so a change to one needs the other. combineShards joins whatever disjoint shards it is
 * given into a ShardFile of the same kind, and mergeShards adds the demand that nothing is
 * missing. The digest from setupDigest is what lets combineShards refuse shards of different
 * set-ups. Failures come back as nullopt or false with the reason in `error`.
 */
#include "batch/shard.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace zarp {

namespace {

// The whole text must be the number: an empty text, a leading "+", a trailing letter or an
// overflow gives false, and v then keeps its old value or is not to be used.
bool parseInt(std::string_view t, int64_t& v) {
    const char* b = t.data();
    const char* e = t.data() + t.size();
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e;
}

// Exact text of a double: hexadecimal floating point round-trips every bit.
std::string hexReal(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::hex);
    return std::string(buf, r.ptr);
}

// Expects the notation of hexReal, without "0x". The minus is taken off first and put back by
// negation, which also restores -0.0; text left over behind the number makes it fail.
bool parseHexReal(std::string_view t, double& v) {
    const char* b = t.data();
    const char* e = t.data() + t.size();
    bool negative = false;
    if (b != e && *b == '-') {
        negative = true;
        ++b;
    }
    auto r = std::from_chars(b, e, v, std::chars_format::hex);
    if (r.ec != std::errc() || r.ptr != e) return false;
    if (negative) v = -v;
    return true;
}

// Splits at blanks only, and a run of blanks counts as one. The results are views into the line,
// so they last just as long as the text behind it.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j > i) w.push_back(line.substr(i, j - i));
        i = j;
    }
    return w;
}

// Hands out the lines of a text as views, without copying. It keeps a reference, so the string
// must outlive the reader and the views taken from it. A final newline does not give an extra
// empty line: "A\nB\n" yields A and B. number() is the count of lines read so far, which makes it
// the 1-based number of the current line.
class LineReader {
public:
    explicit LineReader(const std::string& t) : t_(t) {}
    bool next(std::string_view& line) {
        if (pos_ >= t_.size()) return false;
        size_t e = t_.find('\n', pos_);
        // A last line without a newline still counts; pos_ then lands beyond the end and the next
        // call returns false.
        if (e == std::string::npos) e = t_.size();
        line = std::string_view(t_).substr(pos_, e - pos_);
        pos_ = e + 1;
        ++number_;
        return true;
    }
    int number() const { return number_; }

private:
    const std::string& t_;
    size_t pos_ = 0;
    int number_ = 0;
};

}  // namespace

// "0/4" to "3/4" are the four tasks of a run cut in four; "4/4", "1/0" and "1" are refused. The
// limits give shardRange a divisor of at least 1 and keep its product small enough for 64 bits.
std::optional<ShardSpec> parseShard(std::string_view text, std::string& error) {
    const size_t slash = text.find('/');
    int64_t i = 0, n = 0;
    if (slash == std::string_view::npos || !parseInt(text.substr(0, slash), i) ||
        !parseInt(text.substr(slash + 1), n) || n < 1 || n > 100000 || i < 0 || i >= n) {
        error = "--shard wants i/n with 0 <= i < n (the task of a job array numbered 0..n-1), not \"" +
                std::string(text) + "\"";
        return std::nullopt;
    }
    return ShardSpec{static_cast<int>(i), static_cast<int>(n)};
}

// Items count from 1 and both ends are included. With 10 items and 3 shards the parts are 1..3,
// 4..6 and 7..10: each starts one past the end of the part before, because both ends use the same
// rounded-down division. With 2 items and 3 shards, shard 0 gets first = 1, last = 0, which is an
// empty part.
ItemRange shardRange(int32_t total, const ShardSpec& s) {
    // A negative total counts as 0. The 64-bit type is needed as total times index can exceed 32
    // bits.
    const int64_t t = std::max<int32_t>(total, 0);
    ItemRange r;
    r.first = static_cast<int32_t>(t * s.index / s.count) + 1;
    r.last = static_cast<int32_t>(t * (s.index + 1) / s.count);
    return r;
}

// Joined shards show all their indices: 0 and 1 of 4 give "shard-0+1-of-4.zps".
std::string shardFileName(const ShardFile& f) {
    std::string name = "shard-";
    for (size_t i = 0; i < f.indices.size(); ++i) name += (i ? "+" : "") + std::to_string(f.indices[i]);
    return name + "-of-" + std::to_string(f.count) + ".zps";
}

// The head names the format, version, shards, set-up and number of points; each point then follows
// as a fixed run of keyed lines and its bare event lines. Real numbers are in hexadecimal so that
// sums joined from files equal those joined in memory, bit for bit.
std::string shardFileText(const ShardFile& f) {
    std::ostringstream o;
    o << kShardFileHeader << '\n';
    o << "Version: " << kShardFileVersion << '\n';
    o << "Shards: " << f.count;
    for (int i : f.indices) o << ' ' << i;
    o << '\n';
    o << "Setup: " << f.setupDigest << '\n';
    o << "Points: " << f.points.size() << ' ' << (f.pointList ? "list" : "single") << '\n';
    auto level = [&](const RunLevelState& l) {
        o << ' ' << l.searchZone << ' ' << l.lrfSpan << ' ' << (l.lrfReady ? 1 : 0);
    };
    for (const PointPartial& p : f.points) {
        const RunPartial& r = p.run;
        o << "Point: " << p.point << ' ' << p.sourceX << ' ' << p.sourceY << ' ' << p.simNumber << ' '
          << p.totalEvents << ' ' << (p.distortion ? 1 : 0) << ' ' << hexReal(p.kx) << ' ' << hexReal(p.ky)
          << ' ' << p.pmCount << '\n';
        o << "Stream: " << (p.stream.parallel ? 1 : 0) << ' ' << (p.stream.ran2 ? 1 : 0) << ' '
          << p.stream.seed << ' ' << p.stream.run << '\n';
        o << "Events: " << r.first << ' ' << r.count << ' ' << (r.maximumLikelihood ? 1 : 0) << '\n';
        o << "Levels:";
        level(r.start);
        level(r.end);
        o << '\n';
        o << "Sums: " << hexReal(r.sumX) << ' ' << hexReal(r.sumY) << ' ' << hexReal(r.sumXX) << ' '
          << hexReal(r.sumYY) << '\n';
        o << "Hits:";
        // The sums are indexed by PM from 1; entry 0 is not written, and the reader puts word k
        // back at index k.
        for (int k = 1; k <= p.pmCount; ++k) o << ' ' << r.sumHits[k];
        o << '\n' << "Pe:";
        for (int k = 1; k <= p.pmCount; ++k) o << ' ' << r.sumPe[k];
        o << '\n';
        // The reader takes exactly run.count event lines, so x, y and energy must each have that
        // many entries when a file is written.
        for (size_t i = 0; i < r.x.size(); ++i)
            o << hexReal(r.x[i]) << ' ' << hexReal(r.y[i]) << ' ' << hexReal(r.energy[i]) << '\n';
    }
    o << "End\n";
    return o.str();
}

// Checks each line for its key and its number of words before any word is used as a value. The
// text must stay alive during the call, since `line` and `w` are views into it.
std::optional<ShardFile> parseShardFile(const std::string& text, std::string& error) {
    LineReader r(text);
    std::string_view line;
    auto fail = [&](const std::string& why) -> std::optional<ShardFile> {
        error = why + " (line " + std::to_string(r.number()) + ")";
        return std::nullopt;
    };
    auto keyed = [&](std::string_view key, std::vector<std::string_view>& w) {
        if (!r.next(line)) return false;
        w = words(line);
        return !w.empty() && w[0] == key;
    };
    if (!r.next(line) || line != kShardFileHeader) {
        error = "not a shard file";
        return std::nullopt;
    }
    ShardFile f;
    std::vector<std::string_view> w;
    int64_t v = 0, count = 0, i = 0, n = 0;
    if (!keyed("Version:", w) || w.size() != 2 || !parseInt(w[1], v) || v != kShardFileVersion)
        return fail("unknown shard file version");
    if (!keyed("Shards:", w) || w.size() < 3 || !parseInt(w[1], n) || n < 1 || n > 100000)
        return fail("bad shard line");
    f.count = static_cast<int>(n);
    for (size_t k = 2; k < w.size(); ++k) {
        // Indices must rise strictly, which rules out duplicates within a file. Being below n,
        // they can index `seen` in combineShards, and the demand for at least three words above
        // ensures that indices.front() exists there.
        if (!parseInt(w[k], i) || i < 0 || i >= n || (!f.indices.empty() && i <= f.indices.back()))
            return fail("bad shard line");
        f.indices.push_back(static_cast<int>(i));
    }
    if (!keyed("Setup:", w) || w.size() != 2) return fail("bad set-up line");
    f.setupDigest = std::string(w[1]);
    if (!keyed("Points:", w) || w.size() != 3 || !parseInt(w[1], count) || count < 0 ||
        (w[2] != "list" && w[2] != "single"))
        return fail("bad point count");
    f.pointList = w[2] == "list";
    // Reads `how` words starting at w[from]. It does not test the size of w, so callers check that
    // first.
    auto ints = [&](size_t from, size_t how, int64_t* out) {
        for (size_t k = 0; k < how; ++k)
            if (!parseInt(w[from + k], out[k])) return false;
        return true;
    };
    for (int64_t q = 0; q < count; ++q) {
        PointPartial p;
        RunPartial& run = p.run;
        int64_t a[6], b[4], e[3], l[6], pms = 0;
        // The key and nine values make ten words: six integers, the two hexadecimal reals and the
        // PM count. The count is held to kMaxPms because it bounds the indices into sumHits and
        // sumPe below.
        if (!keyed("Point:", w) || w.size() != 10 || !ints(1, 6, a) || !parseHexReal(w[7], p.kx) ||
            !parseHexReal(w[8], p.ky) || !parseInt(w[9], pms) || pms < 0 || pms > kMaxPms)
            return fail("bad point line");
        p.point = static_cast<int32_t>(a[0]);
        p.sourceX = static_cast<int32_t>(a[1]);
        p.sourceY = static_cast<int32_t>(a[2]);
        p.simNumber = static_cast<int32_t>(a[3]);
        p.totalEvents = static_cast<int32_t>(a[4]);
        p.distortion = a[5] != 0;
        p.pmCount = static_cast<int32_t>(pms);
        if (!keyed("Stream:", w) || w.size() != 5 || !ints(1, 4, b)) return fail("bad stream line");
        p.stream = RunStream{b[0] != 0, b[1] != 0, static_cast<int32_t>(b[2]), static_cast<int32_t>(b[3])};
        // The upper limit on the event count matters because three vectors are resized to it
        // before a single event line is read; a damaged number would otherwise ask for a huge
        // amount of memory.
        if (!keyed("Events:", w) || w.size() != 4 || !ints(1, 3, e) || e[0] < 0 || e[1] < 0 ||
            e[1] > 100000000)
            return fail("bad events line");
        run.first = e[0];
        run.count = e[1];
        run.maximumLikelihood = e[2] != 0;
        if (!keyed("Levels:", w) || w.size() != 7 || !ints(1, 6, l)) return fail("bad levels line");
        run.start = RunLevelState{static_cast<int32_t>(l[0]), static_cast<int32_t>(l[1]), l[2] != 0};
        run.end = RunLevelState{static_cast<int32_t>(l[3]), static_cast<int32_t>(l[4]), l[5] != 0};
        if (!keyed("Sums:", w) || w.size() != 5 || !parseHexReal(w[1], run.sumX) ||
            !parseHexReal(w[2], run.sumY) || !parseHexReal(w[3], run.sumXX) || !parseHexReal(w[4], run.sumYY))
            return fail("bad sums line");
        // Both lines have the same shape, the key and one sum per PM, so the first letter of the
        // key picks the array they go to.
        for (const char* key : {"Hits:", "Pe:"}) {
            if (!keyed(key, w) || static_cast<int64_t>(w.size()) != p.pmCount + 1)
                return fail("bad signal sums");
            auto& sums = key[0] == 'H' ? run.sumHits : run.sumPe;
            for (int k = 1; k <= p.pmCount; ++k)
                if (!parseInt(w[k], sums[k])) return fail("bad signal sum");
        }
        run.x.resize(run.count);
        run.y.resize(run.count);
        run.energy.resize(run.count);
        for (int64_t ev = 0; ev < run.count; ++ev) {
            if (!r.next(line)) return fail("the event list ends early");
            w = words(line);
            if (w.size() != 3 || !parseHexReal(w[0], run.x[ev]) || !parseHexReal(w[1], run.y[ev]) ||
                !parseHexReal(w[2], run.energy[ev]))
                return fail("bad event line");
        }
        f.points.push_back(std::move(p));
    }
    // Without this line a file cut off exactly between two lines, after its last event, would pass
    // as complete.
    if (!r.next(line) || line != "End") return fail("the file ends before its end line");
    return f;
}

// Joins `part` to the end of `whole`, which must be the earlier block of the same position. The
// description of the run has to agree in each compared field. Comparing kx and ky exactly works
// because their text keeps every bit.
bool mergePartial(PointPartial& whole, const PointPartial& part, std::string& error) {
    const std::string where = "position " + std::to_string(part.point);
    if (whole.point != part.point || whole.sourceX != part.sourceX || whole.sourceY != part.sourceY ||
        whole.simNumber != part.simNumber || whole.totalEvents != part.totalEvents ||
        whole.stream.parallel != part.stream.parallel || whole.stream.ran2 != part.stream.ran2 ||
        whole.stream.seed != part.stream.seed || whole.stream.run != part.stream.run ||
        whole.distortion != part.distortion || whole.kx != part.kx || whole.ky != part.ky ||
        whole.pmCount != part.pmCount) {
        error = "the parts of " + where + " come from different runs";
        return false;
    }
    // mergeRunPartial refuses blocks by throwing; the exception is turned into an error text here,
    // so callers have one way of failing to handle.
    try {
        mergeRunPartial(whole.run, part.run);
    } catch (const std::invalid_argument& e) {
        error = where + ": " + e.what();
        return false;
    }
    return true;
}

// The set need not be complete: shards 0 and 1 of 4 give a file with indices 0 and 1 that can be
// joined with the others later. Positions whose events have gaps stay as several blocks.
std::optional<ShardFile> combineShards(std::vector<ShardFile> shards, std::string& error) {
    if (shards.empty()) {
        error = "no shard files";
        return std::nullopt;
    }
    ShardFile out;
    out.count = shards[0].count;
    out.pointList = shards[0].pointList;
    out.setupDigest = shards[0].setupDigest;
    std::vector<int> seen(out.count, 0);
    for (const ShardFile& f : shards) {
        // Must come before `seen` is used, as that vector has room for the count of the first
        // shard only.
        if (f.count != out.count) {
            error = "shards of runs cut into " + std::to_string(out.count) + " and " +
                    std::to_string(f.count) + " parts";
            return std::nullopt;
        }
        if (f.setupDigest != out.setupDigest || f.pointList != out.pointList) {
            error = "shards " + std::to_string(shards[0].indices.front()) + " and " +
                    std::to_string(f.indices.front()) + " were run with different set-ups";
            return std::nullopt;
        }
        for (int i : f.indices) {
            if (seen[i]++) {
                error = "shard " + std::to_string(i) + " is given twice";
                return std::nullopt;
            }
        }
    }
    // Walking `seen` puts the indices in rising order whatever the order of the inputs, as
    // parseShardFile and mergeShards need them.
    for (int i = 0; i < out.count; ++i)
        if (seen[i]) out.indices.push_back(i);
    // Every block of every position in event order; blocks that meet are joined.
    std::vector<const PointPartial*> blocks;
    for (const ShardFile& f : shards)
        for (const PointPartial& p : f.points) blocks.push_back(&p);
    // The blocks are pointers into `shards`, which must therefore stay unchanged until the loop
    // below has copied from them.
    std::stable_sort(blocks.begin(), blocks.end(), [](const PointPartial* a, const PointPartial* b) {
        return a->point != b->point ? a->point < b->point : a->run.first < b->run.first;
    });
    // A block of events 0 to 99 followed by one that starts at 100 becomes a single block of 200;
    // one that starts at 200 is kept apart, and one that starts at 50 is an error. The sort makes
    // it enough to look at the last block.
    for (const PointPartial* p : blocks) {
        // Fetched anew in each round because push_back may move the points and leave an older
        // pointer dangling.
        PointPartial* last = out.points.empty() ? nullptr : &out.points.back();
        if (last && last->point == p->point &&
            (p->run.count == 0 || p->firstEvent() == last->lastEvent() + 1)) {
            if (!mergePartial(*last, *p, error)) return std::nullopt;
        } else if (last && last->point == p->point && p->firstEvent() <= last->lastEvent()) {
            error = "events " + std::to_string(p->firstEvent()) + ".." + std::to_string(last->lastEvent()) +
                    " of position " + std::to_string(p->point) + " are given twice";
            return std::nullopt;
        } else {
            out.points.push_back(*p);
        }
    }
    return out;
}

// Asks for a complete run on top of combineShards, in two tests: first that each index is there,
// then that each position has its events.
std::optional<std::vector<PointPartial>> mergeShards(std::vector<ShardFile> shards, std::string& error) {
    auto all = combineShards(std::move(shards), error);
    if (!all) return std::nullopt;
    // The indices are in rising order, so k moves on only when index i is found. With 0 and 2 of
    // 3, i = 1 meets a 2 and shard 1 is reported.
    for (int i = 0, k = 0; i < all->count; ++i) {
        if (k < static_cast<int>(all->indices.size()) && all->indices[k] == i) {
            ++k;
            continue;
        }
        error = "shard " + std::to_string(i) + " of " + std::to_string(all->count) + " is missing";
        return std::nullopt;
    }
    for (size_t k = 0; k < all->points.size(); ++k) {
        const PointPartial& p = all->points[k];
        // Blocks that meet were already joined, so two neighbours of the same position mean a gap
        // between them. A complete position is one block that starts at event 0 and holds
        // totalEvents.
        const bool split = k + 1 < all->points.size() && all->points[k + 1].point == p.point;
        if (split || p.run.first != 0 || p.run.count != p.totalEvents) {
            error = "position " + std::to_string(p.point) + " misses some of its " +
                    std::to_string(p.totalEvents) + " events";
            return std::nullopt;
        }
    }
    return std::move(all->points);
}

// Gives 16 hexadecimal digits without blanks, which the two-word "Setup:" line of the shard file
// relies on. Two set-ups that differ only in the skipped lines get the same digest.
std::string setupDigest(const std::string& text) {
    // FNV-1a over every line but the time line and the thread count's value: the shards of a run in
    // reproducible streams may run on machines of any size.
    uint64_t h = 1469598103934665603ull;
    size_t pos = 0;
    bool skipValue = false;
    while (pos < text.size()) {
        size_t e = text.find('\n', pos);
        // For a last line without a newline, e is its last character, so that e + 1 is the end of
        // the text both for the line and for the next position.
        if (e == std::string::npos) e = text.size() - 1;
        const std::string_view line = std::string_view(text).substr(pos, e + 1 - pos);
        // The newline belongs to the line and is hashed with it, so moving a line break changes
        // the digest. Going through unsigned char keeps bytes above 127 from being sign-extended
        // into the upper bits of h.
        if (!skipValue && line.rfind("Local time", 0) != 0)
            for (unsigned char c : line) h = (h ^ c) * 1099511628211ull;
        // The value stands on the line after its name. The name is hashed as usual and the flag
        // skips just the one line that follows.
        skipValue = line.rfind("NumOfThreads", 0) == 0;
        pos = e + 1;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace zarp
