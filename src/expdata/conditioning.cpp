/*
 * Conditions the raw PM signals of recorded events and derives from them the signal scaler and the
 * signal histograms; it also reads and writes the cut-off and gain files. `prepareConditioning`
 * copies the settings and the PM table into one setup, which `ConditionEvent` then applies event
 * by event to get sums, position weights and hit counts or a reason for rejection.
 * `EstimateScaler` and `signalHistogram` run passes over the events and let the host process
 * window events meanwhile. PMs are numbered from 1, whereas a signal span starts at 0, hence the
 * `i - 1` in the loops.
 */
#include "expdata/conditioning.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "core/file_io.h"
#include "core/text_format.h"

namespace zarp {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Photoelectrons of a conditioned signal: rounded half to even, held inside the 32-bit range (a raw
// signal far above any cut-off must not overflow the count).
int32_t roundedHits(double v) {
    const double r = std::nearbyint(v);
    // NaN alone differs from itself. It counts as 0, because the clamp would pass it on to an
    // integer conversion that is undefined for it.
    if (!(r == r)) return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(r, lo, hi));
}

// Loops over PMs run from 1 to this count, and the clamp keeps them inside tables of kMaxPms + 1
// entries.
int pmCount(const PmArray& pm) {
    return std::clamp(pm.Count, 0, kMaxPms);
}

// Reports progress and lets the window events run every 500 events of a pass; `from`..`to` is the
// span of the gauge this pass fills.
class PassGauge {
public:
    // Host and progress callback are held by reference, so both must outlive the gauge.
    PassGauge(Host& host, const PassProgress& progress, int32_t count, int from, int to)
        : host_(host), progress_(progress), count_(count), from_(from), to_(to) {}
    void event() {
        if (++done_ % kConditioningProgressEvents != 0) return;
        // The product is formed in 64 bits because span times events can exceed 32. With a span of
        // 50..100, 1000 of 4000 events show 50 + 50 * 1000 / 4000 = 62. Limiting done_ to count_
        // stops the gauge at the end of its span if more events arrive than announced.
        if (progress_ && count_ > 0)
            progress_(from_ + static_cast<int>((static_cast<int64_t>(to_ - from_) * std::min(done_, count_)) /
                                               count_));
        host_.processEvents();
    }

private:
    Host& host_;
    const PassProgress& progress_;
    int32_t count_;
    int from_, to_;
    int32_t done_ = 0;
};

// The messages a Pascal-style text file read gives.
constexpr const char* kFileNotFound = "File not found";
constexpr const char* kAccessDenied = "File access denied";
constexpr const char* kEndOfFile = "Read beyond end of file";
constexpr const char* kInvalidNumber = "Invalid numeric input";
constexpr const char* kDiskFull = "Disk full";

// The lines of a file being read, one at a time, with CR LF or LF ends.
class FileLines {
public:
    // A cut-off or gain file holds a few lines per PM: far less than a megabyte.
    explicit FileLines(const std::string& path) {
        // The reason for a failed open is dropped here; callers test `isOpen` and get their
        // message from `openFailure`.
        std::string why;
        in_.open(path, kMiB, why);
    }
    bool isOpen() const { return static_cast<bool>(in_); }
    // No value means the end of the file; an empty line is returned as an empty string.
    std::optional<std::string> next() {
        std::string line;
        if (!std::getline(in_, line)) return std::nullopt;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

private:
    InputFile in_;
};

std::string openFailure(const std::string& path) {
    // With an error code `exists` reports trouble by returning false instead of throwing, so a
    // path that cannot be examined counts as not found.
    std::error_code ec;
    return std::filesystem::exists(path, ec) ? kAccessDenied : kFileNotFound;
}

FileReadResult failed(const char* message) {
    return {false, message};
}

// One number per line.
std::optional<double> numberLine(FileLines& in, FileReadResult& error) {
    // The error is written only on failure. A blank line is not skipped: `parseReal` refuses it
    // and it is reported as invalid input.
    auto line = in.next();
    if (!line) {
        error = failed(kEndOfFile);
        return std::nullopt;
    }
    auto v = parseReal(*line);
    if (!v) error = failed(kInvalidNumber);
    return v;
}

void writeBox(std::string& t, const char* keyword, bool on) {
    t += keyword;
    t += "\r\n";
    t += on ? "yes\r\n" : "no\r\n";
}

// `readCutOffFile` compares these texts exactly, so changing one leaves that box unchecked when an
// already saved file is read.
constexpr const char* kSumActiveKey = "SumCutOff active?";
constexpr const char* kCorrectKey = "Correct for gains?";
constexpr const char* kPassivesKey = "Include passives?";

}  // namespace

void resetConditioning(ExpDataSettings& exp, const PmArray& pm) {
    exp.cbUseEstimatedGains = false;
    exp.cbCorrSUMCutOffByGain = false;  // follows the estimated gains
    exp.cbShowGains = false;
    exp.cbShowSimGains = false;
    exp.cbDoNorm = false;
    exp.eScaler = TextValue{"1", 1.0};
    // The PM number comes from a setting and is clamped before it indexes the table. The estimated
    // gains themselves are not reset; the field gets six digits as text but the full value.
    const double g = pm.EstimatedGain[std::clamp(exp.iPMTNgain, 1, kMaxPms)];
    exp.eGain = TextValue{formatGeneral(g, 6), g};
}

double effectiveGain(const ExpDataSettings& exp, const PmArray& pm, int i) {
    if (!exp.cbUseEstimatedGains) return 1.0;
    const double g = pm.EstimatedGain[i];
    // Signals are divided by this result, so the lower limit keeps a zero or negative gain from
    // blowing up or reversing them.
    return g < kMinEffectiveGain ? kMinEffectiveGain : g;
}

// Everything an event needs is copied, so a setting changed by a window event during a pass does
// not alter the conditions halfway through.
ConditioningSetup prepareConditioning(const ExpDataSettings& exp, const PmArray& pm, bool useScaler) {
    ConditioningSetup c;
    c.count = pmCount(pm);
    for (int i = 1; i <= c.count; ++i) {
        const bool active = pm.Active[i] && !pm.Disabled[i];
        const bool passive = !pm.Active[i] && !pm.Disabled[i];
        // A disabled PM gets no role in either case; a passive one takes part in the sum only when
        // passives are included.
        c.role[i] = active                            ? PmRole::Active
                    : passive && exp.cbIncludePassive ? PmRole::PassiveSum
                                                      : PmRole::None;
        c.gain[i] = effectiveGain(exp, pm, i);
        // With the cut-offs switched off the limit is infinite, so no signal exceeds it and
        // `ConditionEvent` needs no separate switch.
        c.cutOff[i] = exp.cbEnableCutOffs ? pm.CutOff[i] : kInf;
        c.x[i] = pm.X[i];
        c.y[i] = pm.Y[i];
    }
    c.scaler = useScaler && exp.cbDoNorm ? exp.eScaler.value : 1.0;
    c.sumByGain = exp.cbCorrSUMCutOffByGain;
    c.zeroBehavior = exp.lbZeroBehavior;
    c.sumWindow = exp.cbSumCutOffs;
    c.minSum = exp.eMinSum.value;
    c.maxSum = exp.eMaxSum.value;
    return c;
}

// PMs are checked in ascending order and the first reason for rejection ends the event. `hits` is
// then only partly rewritten, so its contents count only for an accepted event.
ConditionedEvent ConditionEvent(const ConditioningSetup& c, std::span<const double> signals,
                                std::array<int32_t, kMaxPms + 1>& hits) {
    ConditionedEvent e;
    const int n = std::min(c.count, static_cast<int>(signals.size()));
    for (int i = 1; i <= n; ++i) {
        double s = signals[static_cast<size_t>(i - 1)];
        // Written as a negation so that NaN is caught along with zero and negative signals.
        // Behaviour 0 replaces the signal by 0, 1 rejects the event, and other values let it
        // through unchanged.
        if (!(s > 0.0)) {
            if (c.zeroBehavior == 0) {
                s = 0.0;
            } else if (c.zeroBehavior == 1) {
                e.result = Conditioned::ZeroSignal;
                e.pm = i;
                return e;
            }
        }
        const PmRole role = c.role[i];
        if (role == PmRole::None) {
            hits[i] = 0;
            continue;
        }
        // The position weights always use the gain-corrected signal, the sum only when asked to,
        // and the cut-off and the hit count use the uncorrected one. A signal of 10 with gain 2
        // and scaler 5 adds weight 5 and gives 2 hits.
        const double weighted = s / c.gain[i];
        e.sum += c.sumByGain ? weighted : s;
        // Past this point only active PMs count: a passive one has added to the sum but gives no
        // hits and does not pull the position.
        if (role != PmRole::Active) {
            hits[i] = 0;
            continue;
        }
        if (s > c.cutOff[i]) {
            e.result = Conditioned::CutOff;
            e.pm = i;
            return e;
        }
        hits[i] = roundedHits(s / c.scaler);
        e.sx += c.x[i] * weighted;
        e.sy += c.y[i] * weighted;
        e.w += weighted;
    }
    // An event with fewer signals than PMs must not keep the hits of the event before it in the
    // reused array.
    for (int i = n + 1; i <= c.count; ++i) hits[i] = 0;
    // Both limits belong to the window, and the negated comparison also rejects a sum that is NaN.
    if (c.sumWindow && (e.sum > c.maxSum || !(e.sum >= c.minSum))) {
        e.result = Conditioned::SumWindow;
        return e;
    }
    // The position is sx / w and sy / w, so an event without weight has none and is marked before
    // a caller divides.
    if (e.w == 0.0) e.result = Conditioned::NoWeight;
    return e;
}

// The scaler is the mean gain-corrected signal of one chosen PM, over accepted events whose
// position lies within the given radius of the origin, divided by the response function at that
// PM's distance from the origin. No value is returned when a precondition fails, the pass fails or
// no event qualifies.
std::optional<double> EstimateScaler(const ExpDataSettings& exp, const PmArray& pm,
                                     std::span<const double> commonResponse, bool shapingReady,
                                     const SignalEvents& events, Host& host, const PassProgress& progress) {
    if (!shapingReady) {
        host.message("Zero-iteration response is not supplied");
        return std::nullopt;
    }
    const double R = exp.iEnergyGoodRadius;
    const int k = exp.iNumPMTforEnergy;
    const ConditioningSetup c = prepareConditioning(exp, pm, false);
    // Only an active PM's signal is collected: any other would give a scaler of 0.
    if (k < 1 || k > c.count || c.role[k] != PmRole::Active) {
        host.message("PM #" + std::to_string(k) + " is not active: its signal cannot give the scaler!");
        return std::nullopt;
    }
    const double d = std::hypot(pm.X[k], pm.Y[k]);
    // The response table has one entry per 100 units of distance: a PM at 1240 uses entry 12. The
    // range is tested on the double, before the conversion to an index.
    const double bin = std::nearbyint(d / 100.0);
    if (bin >= static_cast<double>(commonResponse.size())) {
        host.message("PM #" + std::to_string(k) + " lies beyond the range of the LRF!");
        return std::nullopt;
    }
    const double L = commonResponse[static_cast<size_t>(bin)];

    std::array<int32_t, kMaxPms + 1> hits{};
    double sumA = 0.0;
    int64_t accepted = 0;
    PassGauge gauge(host, progress, events.count, 0, 100);
    const bool read = events.pass([&](std::span<const double> signals) {
        const ConditionedEvent e = ConditionEvent(c, signals, hits);
        gauge.event();
        if (!e.accepted()) return true;
        const double x = e.sx / e.w, y = e.sy / e.w;
        if (!(x * x + y * y < R * R)) return true;
        double a = signals[static_cast<size_t>(k - 1)];
        // `ConditionEvent` changes only its own copy of a signal, so its rule for zeros is
        // repeated on the raw value. Under behaviour 1 such an event was already rejected.
        if (!(a > 0.0) && c.zeroBehavior == 0) a = 0.0;
        sumA += a / c.gain[k];
        ++accepted;
        return true;
    });
    // The gauge returns to 0 before any message or early return below, so a failed pass does not
    // leave it standing.
    if (progress) progress(0);
    if (!read) return std::nullopt;
    if (accepted == 0) {
        host.message("No good events found in the selected value!");
        return std::nullopt;
    }
    if (!(L > 0.0)) {
        host.message("The LRF is 0 at the distance of PM #" + std::to_string(k) + "!");
        return std::nullopt;
    }
    const double A = sumA / static_cast<double>(accepted);
    // A mean signal of 50 with a response of 0.25 gives 200. Dividing signals by this scaler, as
    // `ConditionEvent` does for its hits, brings them to the scale of the response function.
    return A / L;
}

std::string scalerText(double scaler) {
    return formatExponent(scaler, 4);
}

// Takes two passes, since the bin width depends on the largest value: the first fills the gauge to
// 50 and the second to 100. `value` must give the same result for an event both times. `afterMax`
// runs between the passes, when the maximum is known but nothing is binned yet.
std::optional<SignalHistogram> signalHistogram(const SignalEvents& events, const EventValue& value,
                                               Host& host, const PassProgress& progress,
                                               const std::function<void(double)>& afterMax) {
    SignalHistogram h;
    {
        PassGauge gauge(host, progress, events.count, 0, 50);
        // Starting from 0 keeps the maximum from going negative, whatever the values are.
        double M = 0.0;
        const bool read = events.pass([&](std::span<const double> signals) {
            M = std::max(M, value(signals));
            gauge.event();
            return true;
        });
        if (!read) {
            if (progress) progress(0);
            return std::nullopt;
        }
        h.max = M;
    }
    if (afterMax) afterMax(h.max);
    // With a maximum of 400 the width is 2: a value of 5 falls into bin 2, and 400 itself into bin
    // 200.
    const double width = h.max / 200.0;
    std::vector<int64_t> counts(kSignalHistogramBins, 0);
    {
        PassGauge gauge(host, progress, events.count, 50, 100);
        const bool read = events.pass([&](std::span<const double> signals) {
            const double v = value(signals);
            // All values 0 (M = 0) fall into bin 0; a value at M may round to just past bin 200.
            const double b = width > 0.0 ? std::trunc(v / width) : 0.0;
            counts[static_cast<size_t>(std::clamp(b, 0.0, 200.0))] += 1;
            gauge.event();
            return true;
        });
        if (progress) progress(0);
        if (!read) return std::nullopt;
    }
    h.x.resize(kSignalHistogramBins);
    h.y.resize(kSignalHistogramBins);
    for (int j = 0; j < kSignalHistogramBins; ++j) {
        h.x[j] = j * h.max / 200.0;
        // The height is the natural logarithm of the count. A single event gives 0, so empty bins
        // are set to -1 to stay distinguishable.
        h.y[j] = counts[j] > 0 ? std::log(static_cast<double>(counts[j])) : -1.0;
        h.yMax = std::max(h.yMax, h.y[j]);
    }
    return h;
}

double pmSignalValue(std::span<const double> signals, int p) {
    // A PM number outside the event's signals yields 0, not an error.
    if (p < 1 || p > static_cast<int>(signals.size())) return 0.0;
    const double s = signals[static_cast<size_t>(p - 1)];
    return s < 0.0 ? 0.0 : s;
}

// Builds the sum with the same roles and gain option as `ConditionEvent`, but applies no cut-off
// or sum window and rejects nothing, so the events those limits would remove are counted too.
// Negative signals add 0 whatever the zero behaviour.
double sumSignalValue(const ConditioningSetup& c, std::span<const double> signals) {
    const int n = std::min(c.count, static_cast<int>(signals.size()));
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) {
        if (c.role[i] == PmRole::None) continue;
        double s = signals[static_cast<size_t>(i - 1)];
        if (s < 0.0) s = 0.0;
        sum += c.sumByGain ? s / c.gain[i] : s;
    }
    return sum < 0.0 ? 0.0 : sum;
}

// The layout is the two sum limits as typed, an empty line, one cut-off per PM and three keyword
// and answer pairs. `readCutOffFile` goes by position, so the two must change together.
std::string cutOffFileText(const ExpDataSettings& exp, const PmArray& pm) {
    std::string t = exp.eMinSum.text + "\r\n" + exp.eMaxSum.text + "\r\n\r\n";
    for (int i = 1; i <= pmCount(pm); ++i) t += formatSci23(pm.CutOff[i]) + "\r\n";
    writeBox(t, kSumActiveKey, exp.cbSumCutOffs);
    writeBox(t, kCorrectKey, exp.cbCorrSUMCutOffByGain);
    writeBox(t, kPassivesKey, exp.cbIncludePassive);
    return t;
}

std::string gainFileText(const PmArray& pm) {
    std::string t;
    for (int i = 1; i <= pmCount(pm); ++i) t += formatSci23(pm.EstimatedGain[i]) + "\r\n";
    return t;
}

// Values go straight into the settings and the PM table as they are read, so a failure further
// down leaves the earlier ones in place.
FileReadResult readCutOffFile(const std::string& path, ExpDataSettings& exp, PmArray& pm) {
    FileLines in(path);
    if (!in.isOpen()) return {false, openFailure(path)};
    // The sum window: each line is the text its field shows.
    for (TextValue* field : {&exp.eMinSum, &exp.eMaxSum}) {
        auto line = in.next();
        if (!line) return failed(kEndOfFile);
        auto v = parseReal(*line);
        if (!v) return failed(kInvalidNumber);
        *field = TextValue{*line, *v};
    }
    // Skips the separator line; it has to exist, but its content is not checked.
    if (!in.next()) return failed(kEndOfFile);
    FileReadResult error;
    for (int i = 1; i <= pmCount(pm); ++i) {
        auto v = numberLine(in, error);
        if (!v) return error;
        pm.CutOff[i] = *v;
    }
    // The boxes are cleared first because the lines for them are optional: a file that ends after
    // the cut-offs is still read successfully, with all three off.
    exp.cbSumCutOffs = exp.cbCorrSUMCutOffByGain = exp.cbIncludePassive = false;
    // A box is checked only by its own keyword line followed by "yes"; anything else leaves it off.
    for (auto [key, box] :
         {std::pair{kSumActiveKey, &exp.cbSumCutOffs}, std::pair{kCorrectKey, &exp.cbCorrSUMCutOffByGain},
          std::pair{kPassivesKey, &exp.cbIncludePassive}}) {
        auto keyword = in.next();
        if (!keyword) break;
        auto answer = in.next();
        if (!answer) break;
        if (*keyword == key && *answer == "yes") *box = true;
    }
    // Reached only once all cut-offs have been read, so a failed read does not switch them on.
    exp.cbEnableCutOffs = true;
    return {true, ""};
}

// Line i holds the gain of PM i, and lines beyond the PM count are ignored. The gains are only
// stored; whether they are used stays with cbUseEstimatedGains.
FileReadResult readGainFile(const std::string& path, PmArray& pm) {
    FileLines in(path);
    if (!in.isOpen()) return {false, openFailure(path)};
    FileReadResult error;
    for (int i = 1; i <= pmCount(pm); ++i) {
        auto v = numberLine(in, error);
        if (!v) return error;
        pm.EstimatedGain[i] = *v;
    }
    return {true, ""};
}

// An empty result means success, anything else is the message to show. The text counts as written
// only after `commit` succeeds, so both steps are checked.
std::string writeConditioningFile(const std::string& path, const std::string& text) {
    SavedFile out;
    std::string why;
    if (!out.open(path, why)) return kAccessDenied + (": " + why);
    out.out() << text;
    if (!out.commit(why)) return kDiskFull + (": " + why);
    return "";
}

std::string gainListText(const PmArray& pm) {
    std::string t = ">Estimated gain factors: ";
    for (int i = 1; i <= pmCount(pm); ++i) {
        const std::string g = formatGeneral(pm.EstimatedGain[i], 3);
        // Gains of PMs that are not active appear in parentheses, as in "0.98 (1.2) 1.05 ".
        t += pm.Active[i] ? g + " " : "(" + g + ") ";
    }
    return t;
}

}  // namespace zarp
