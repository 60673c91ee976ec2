/*
 * Moves response tables between text and memory, and copies the common table out to the PMs. A
 * file is read whole into one string, a cursor cuts that into numbers, and a single forward pass
 * places the points on the table's bins. Written points lie exactly on those bins, so with
 * single-line headers they come back through the exact branch, without interpolation. The path
 * helpers work on the string alone.
 */
#include "reconstruction/lrf_files.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/text_format.h"

namespace zarp {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Reads numbers the way a text file of reals is read: blanks and line ends before a number are
// skipped, and after the pair of a point the rest of its line is.
class PointReader {
public:
    explicit PointReader(std::string_view t) : t_(t) {}

    bool skipLines(int n) {
        for (int i = 0; i < n; ++i) {
            const size_t e = t_.find('\n', p_);
            if (e == std::string_view::npos) {
                // Too few lines park the cursor at the end, so the next number() finds nothing and
                // parseLrfText, which ignores this result, reports WrongFormat.
                p_ = t_.size();
                return false;
            }
            p_ = e + 1;
        }
        return true;
    }
    bool atEnd() {
        while (p_ < t_.size() && isBlank(t_[p_])) ++p_;
        return p_ >= t_.size();
    }
    std::optional<double> number() {
        if (atEnd()) return std::nullopt;
        const size_t start = p_;
        while (p_ < t_.size() && !isBlank(t_[p_])) ++p_;
        return parseReal(t_.substr(start, p_ - start));
    }
    void skipRestOfLine() {
        const size_t e = t_.find('\n', p_);
        p_ = e == std::string_view::npos ? t_.size() : e + 1;
    }

private:
    std::string_view t_;
    size_t p_ = 0;
};

// Nearest bin of a distance; a distance midway between two bins goes to the lower one.
int64_t nearestBinTiesDown(double d) {
    const double u = d / kResponseBinUm;
    // The comparisons are negated so that NaN is caught too; both limits keep the cast to int64_t
    // in range.
    if (!(u < 1e9)) return 1000000000;
    if (!(u > -1e9)) return -1000000000;
    // 250 um gives u = 2.5 and ceil(2.0) = 2, while 251 um gives ceil(2.01) = 3.
    return static_cast<int64_t>(std::ceil(u - 0.5));
}

}  // namespace

LrfFileRead parseLrfText(std::string_view text, TResponse& table) {
    LrfFileRead r;
    table.clear();
    PointReader in(text);
    in.skipLines(4);
    const std::optional<double> d0 = in.number();
    const std::optional<double> v0 = d0 ? in.number() : std::nullopt;
    if (!d0 || !v0) {
        r.status = LrfFileRead::Status::WrongFormat;
        return r;
    }
    if (*d0 != 0.0) {
        r.status = LrfFileRead::Status::NotFromZero;
        return r;
    }
    in.skipRestOfLine();
    table.set(0, *v0);
    // b is the next bin to fill; the bins below it have their values and are not written again.
    int b = 1;
    double prevD = 0.0, prevV = *v0;
    while (!in.atEnd()) {
        const std::optional<double> d = in.number();
        const std::optional<double> v = d ? in.number() : std::nullopt;
        if (!d || !v) {
            r.status = LrfFileRead::Status::WrongFormat;
            break;
        }
        in.skipRestOfLine();
        if (b <= kResponseLastBin && *d == b * kResponseBinUm) {
            table.set(b, *v);
            ++b;
        } else {
            r.interpolated = true;
            // The points 0 um = 10 and 300 um = 4 arrive here with b = 1 and f = 3: bins 1 and 2
            // become 8 and 6, bin 3 takes 4, and b moves on to 4.
            const int64_t f = nearestBinTiesDown(*d);
            if (f >= b && b <= kResponseLastBin) {
                const int64_t lastInterpolated = std::min<int64_t>(f - 1, kResponseLastBin);
                for (int j = b; j <= lastInterpolated; ++j) {
                    // The loop runs only when f > b, while the previous point rounded to a bin
                    // below b, so finite distances give d > prevD and no division by zero.
                    const double x = j * kResponseBinUm;
                    table.set(j, prevV + (*v - prevV) * (x - prevD) / (*d - prevD));
                }
                if (f <= kResponseLastBin) {
                    table.set(static_cast<int>(f), *v);
                    b = static_cast<int>(f) + 1;
                } else {
                    b = kResponsePoints;
                }
            }
        }
        // Skipped points count here as well, so a later gap is interpolated from the last point
        // read, not the last one stored.
        prevD = *d;
        prevV = *v;
    }
    r.filledBins = b;
    return r;
}

LrfFileRead readLrfFile(const std::string& path, TResponse& table) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        LrfFileRead r;
        // The table keeps its old contents in this case, whereas parseLrfText clears it before
        // anything can fail.
        r.status = LrfFileRead::Status::CannotOpen;
        return r;
    }
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return parseLrfText(text, table);
}

int spanBeforeFirstZero(const TResponse& table, int maxIndex) {
    const int last = std::clamp(maxIndex, 0, kResponseLastBin);
    for (int b = 0; b <= last; ++b)
        if (table[b] == 0.0) return std::max(0, b - 1);
    return last;
}

std::string lrfTableText(const std::string& versionLine, const std::string& titleLine,
                         const std::string& formatLine, const TResponse& table, int maxIndex) {
    const int last = std::clamp(maxIndex, 0, kResponseLastBin);
    std::string t = versionLine + "\r\n" + titleLine + "\r\n";
    t += "> Number of points: " + std::to_string(last + 1) + "\r\n";
    t += formatLine + "\r\n";
    t.reserve(t.size() + static_cast<size_t>(last + 1) * 32);
    for (int b = 0; b <= last; ++b) t += std::to_string(b * 100) + " " + formatSci23(table[b]) + "\r\n";
    return t;
}

namespace {

size_t nameStart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

size_t extensionStart(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    // A dot before the file name belongs to a folder, so "a.b/run" has no extension; for ".cfg"
    // the whole name is the extension.
    return dot == std::string::npos || dot < nameStart(path) ? path.size() : dot;
}

}  // namespace

std::string pathWithoutExtension(const std::string& path) {
    return path.substr(0, extensionStart(path));
}

std::string extensionOf(const std::string& path) {
    return path.substr(extensionStart(path));
}

void BuildIndividualLrfs(ResponseStore& r, const PmArray& pm, bool useEstimatedGains) {
    const size_t n = static_cast<size_t>(std::max(0, pm.Count)) + 1;
    const int last = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    r.IndividualResponses.assign(n, TResponse{});
    r.IndividualSigmas.assign(n, TResponse{});
    r.IndividualSlopes.assign(n, TResponse{});
    for (size_t i = 1; i < n; ++i) {
        TResponse& t = r.IndividualResponses[i];
        // The gain is read even when useEstimatedGains is false, so EstimatedGain must reach index
        // pm.Count either way. Index 0 of the new tables stays zero.
        const double g = pm.EstimatedGain[i];
        for (int b = 0; b <= last; ++b)
            t.set(b, useEstimatedGains ? r.CommonResponse[b] * g : r.CommonResponse[b]);
    }
}

}  // namespace zarp
