/*
 * Reads event files line by line, turns their text into numbers and steps through a range of
 * events; it also reads PM positions, works out the packing of the PM array and checks what is
 * typed into the related fields. Bytes pass from the block of LineReader as a string_view into
 * parseEventLine, which fills an EventRecord that is reused from line to line. EventPass joins the
 * two: open() skips the header and the events before the range, and next() then delivers one event
 * per call. Format errors are handed back as a line number and a text of what was found there, not
 * thrown.
 */
#include "expdata/event_set.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/file_io.h"
#include "core/numeric.h"
#include "core/text_format.h"

namespace zarp {

// ---- LineReader ---------------------------------------------------------------------------------

LineReader::LineReader(size_t blockSize) : buf_(std::max<size_t>(blockSize, 64)) {}

LineReader::~LineReader() {
    close();
}

// A reader can be opened again: the previous file is closed first and the position, end flag and
// line count start over, while a block that has grown keeps its size. After a failed open, next()
// and skip() of a line return false.
bool LineReader::open(const std::string& path) {
    close();
    // Event files are as large as the runs that made them; only a FIFO or a device is refused.
    std::string why;
    file_ = openRegularStream(path, UINT64_MAX, why);
    if (!file_) return false;
    // The block is our buffer: the stream's own would copy every byte once more.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    pos_ = end_ = 0;
    eof_ = false;
    started_ = false;
    line_ = 0;
    return true;
}

void LineReader::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

// Adds bytes behind the unread part, which lies between pos_ and end_. The move and the resize
// both invalidate string_views handed out earlier, so a line must be used up before the reader is
// called again.
bool LineReader::fill() {
    if (eof_ || !file_) return false;
    // The unread part moves to the front; a line that fills the whole block doubles it.
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    // pos_ is 0 here, so a full block means one unfinished line fills it. Without the growth fread
    // would be asked for 0 bytes and its 0 would be taken for the end of the file.
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
    const size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
    if (got == 0) {
        eof_ = true;
        return false;
    }
    end_ += got;
    // A UTF-8 byte order mark is stepped over once, after the first read. Left in place it would
    // stick to the first token, and a number there would not parse.
    if (!started_) {
        started_ = true;
        if (end_ >= 3 && static_cast<unsigned char>(buf_[0]) == 0xEF &&
            static_cast<unsigned char>(buf_[1]) == 0xBB && static_cast<unsigned char>(buf_[2]) == 0xBF)
            pos_ = 3;
    }
    return true;
}

// The line comes back as a view into the block, without its line feed and without one carriage
// return before it. lineNumber() afterwards is the 1-based number of this line, which the error
// messages rely on.
bool LineReader::next(std::string_view& line) {
    if (!file_) return false;
    size_t scanned = pos_;
    for (;;) {
        const char* b = buf_.data();
        const void* nl = std::memchr(b + scanned, '\n', end_ - scanned);
        if (nl) {
            const size_t e = static_cast<size_t>(static_cast<const char*>(nl) - b);
            size_t le = e;
            if (le > pos_ && b[le - 1] == '\r') --le;
            line = std::string_view(b + pos_, le - pos_);
            pos_ = e + 1;
            ++line_;
            return true;
        }
        // fill() shifts the unread part to the front and may reallocate the block, so the scan
        // position is kept relative to pos_ and the block's address is taken again on the next
        // turn.
        const size_t offset = scanned - pos_;
        if (!fill()) break;
        scanned = pos_ + offset;
    }
    // The last line of a file without a final line end.
    if (pos_ >= end_) return false;
    // At least one byte is left here, so reading b[le - 1] is valid. A file that ends with a line
    // feed does not get here and yields no extra empty line.
    const char* b = buf_.data();
    size_t le = end_;
    if (b[le - 1] == '\r') --le;
    line = std::string_view(b + pos_, le - pos_);
    pos_ = end_;
    ++line_;
    return true;
}

// When the file is too short the line count stops at the last line present, so callers report
// lineNumber() + 1 as the first missing line. A count of 0 or less skips nothing and succeeds.
bool LineReader::skip(int64_t n) {
    std::string_view l;
    for (int64_t i = 0; i < n; ++i)
        if (!next(l)) return false;
    return true;
}

// May have to read a block to find out, which invalidates the view of the last line but leaves the
// line count alone.
bool LineReader::atEnd() {
    if (!file_) return true;
    if (pos_ < end_) return false;
    return !fill();
}

// ---- numbers ------------------------------------------------------------------------------------

namespace {

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

inline const char* skipBlanks(const char* p, const char* end) {
    while (p < end && isBlank(*p)) ++p;
    return p;
}

// What the reader found at p, for the log: the token there, or the end of the line.
std::string tokenAt(const char* p, const char* end) {
    p = skipBlanks(p, end);
    if (p == end) return "the end of the line";
    // The token is cut after 40 characters, which bounds the length of the message.
    const char* q = p;
    while (q < end && !isBlank(*q) && q - p < 40) ++q;
    return "\"" + std::string(p, q) + "\"";
}

// A whole integer token (a hit count or a capture coordinate).
const char* parseIntegerToken(const char* p, const char* end, int64_t& v) {
    // from_chars does not take a leading plus sign, so it is stepped over here.
    if (p < end && *p == '+') ++p;
    auto [q, ec] = std::from_chars(p, end, v);
    // The token must end at a blank or at the end of the line: "12.5" stops at the point and is
    // refused, as is a value that does not fit 64 bits.
    if (ec != std::errc() || (q < end && !isBlank(*q))) return nullptr;
    return q;
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool isDigit(char c) {
    // One comparison covers both limits: a character below '0' wraps to a large unsigned value,
    // for example '/' to 255.
    return static_cast<unsigned char>(c - '0') < 10;
}

// Indexed by the length of a digit run, 0 to 8.
constexpr uint64_t kPow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Eight characters at a time: `x` holds them with '0' subtracted by xor (the first character in the
// lowest byte), so digits are the bytes 0..9. The number of leading digits, without a branch.
inline int leadingDigits(uint64_t x) {
    // Adding 0x76 to the low seven bits sets a byte's top bit from 10 upwards: 9 gives 0x7F, 10
    // gives 0x80. Masking first keeps a carry out of the next byte, and the "| x" catches bytes
    // that had the top bit set already.
    const uint64_t nonDigit =
        (((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL;
    return nonDigit ? __builtin_ctzll(nonDigit) >> 3 : 8;
}

// The value of the first n (1..8) digit bytes of x, by multiply-and-add on pairs, fours and eights.
inline uint64_t digitsValue(uint64_t x, int n) {
    // n must not be 0, since a shift by 64 bits is undefined; the callers test for it. For "123"
    // the shift is 40 bits and the bytes become 0 0 0 0 0 1 2 3.
    x <<= 8 * (8 - n);  // leading zero digits in front
    // Every second byte now holds a two-digit pair; 99 is the largest, so nothing carries. In the
    // example the pairs are 00, 00, 01 and 23.
    x = x * 10 + (x >> 8);
    // The upper half of the sum collects the pairs times 1000000, 10000, 100 and 1, so the shift
    // by 32 leaves 1 * 100 + 23 = 123.
    x = (((x & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
         (((x >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
        32;
    return x;
}

// A run of digits at p into m (m * 10^count + digits; it wraps beyond 19 digits, which the caller
// refuses); `count` grows by the run's length.
inline const char* digitRun(const char* p, const char* end, uint64_t& m, int& count) {
    while (end - p >= 8) {
        uint64_t v;
        // memcpy allows any alignment. The first character lands in the lowest byte on a
        // little-endian machine, an order that leadingDigits and digitsValue depend on.
        std::memcpy(&v, p, 8);
        v ^= 0x3030303030303030ULL;
        const int n = leadingDigits(v);
        if (n == 0) return p;
        // With m = 12 and the run "345" this gives 12 * 1000 + 345 = 12345. A run of 8 may
        // continue in the next word, a shorter one ends the loop.
        m = m * kPow10Int[n] + digitsValue(v, n);
        p += n;
        count += n;
        if (n < 8) return p;
    }
    while (p < end && isDigit(*p)) m = m * 10 + static_cast<uint64_t>(*p++ - '0'), ++count;
    return p;
}

// The numbers of a data file are mostly short decimals ("1234.567"). With at most 19 digits, a
// mantissa not above 2^53 and a power of ten within 10^22 (all exact doubles), the value is one
// correctly rounded multiplication or division: exactly the double that from_chars returns.
// Anything else (nullptr) goes to from_chars.
[[gnu::always_inline]] inline const char* shortDecimal(const char* p, const char* end, double& value) {
    // The sign is kept apart and applied to the finished value, so "-0" gives a negative zero, as
    // from_chars does.
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    // The usual number in one word, then its separator: "1234.567 ", "12 ", ".5\t". Where the
    // number ends is found without a branch on its length.
    if (end - p > 8) {
        // More than eight characters are left, so p[8] may be read below when the separator
        // follows a full word.
        uint64_t v;
        std::memcpy(&v, p, 8);
        const uint64_t x = v ^ 0x3030303030303030ULL;
        const uint64_t nonDigit =
            (((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL;
        if (nonDigit) {
            const int i = __builtin_ctzll(nonDigit) >> 3;
            // The test for i > 0 avoids the undefined shift in digitsValue for numbers such as
            // ".5".
            const uint64_t whole = i > 0 ? digitsValue(x, i) : 0;
            const char c = p[i];
            if (c == '.') {
                // The next non-digit of the word, or the ninth character.
                const uint64_t rest = nonDigit & (nonDigit - 1);
                // With no further non-digit in the word, the added top bit gives index 7 and the
                // last term makes it 8. For "1234.567 " i is 4 and j is 8, which leaves f = 3
                // decimals.
                const int j = (__builtin_ctzll(rest | 0x8000000000000000ULL) >> 3) + (rest == 0);
                const int f = j - i - 1;
                if (isBlank(p[j]) && (i > 0 || f > 0)) {
                    const uint64_t frac = f > 0 ? digitsValue(x >> (8 * (i + 1)), f) : 0;
                    // At most seven digits are involved, so the integer is exact and the division
                    // rounds once: (1234 * 1000 + 567) / 1000 = 1234.567.
                    const double r = static_cast<double>(whole * kPow10Int[f] + frac) / kPow10[f];
                    value = negative ? -r : r;
                    return p + j;
                }
            } else if (isBlank(c) && i > 0) {
                const double r = static_cast<double>(whole);
                value = negative ? -r : r;
                return p + i;
            }
        }
    }
    // Exponents, runs of eight or more digits and numbers near the end of the line arrive here. p
    // still stands after the sign, because the fast path moves it only when it returns.
    uint64_t m = 0;
    int digits = 0;
    p = digitRun(p, end, m, digits);
    int e10 = 0;
    if (p < end && *p == '.') {
        const int before = digits;
        p = digitRun(p + 1, end, m, digits);
        // The digits after the point count as a negative exponent: "12.345" gives m = 12345 and
        // e10 = 2 - 5 = -3.
        e10 = before - digits;
    }
    // A lone point has no digits, and beyond 19 digits m may have wrapped. Leading zeros count as
    // digits too, which merely sends such a number to from_chars.
    if (digits == 0 || digits > 19) return nullptr;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool eNeg = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        const char* e0 = p;
        int e = 0;
        while (p < end && isDigit(*p) && p - e0 < 4) e = e * 10 + (*p++ - '0');
        // At most four exponent digits are taken, so e cannot overflow; a fifth digit or a missing
        // exponent leaves the token to from_chars.
        if (p == e0 || (p < end && isDigit(*p))) return nullptr;
        // "1.5e3" has m = 15 and e10 = -1 + 3 = 2, hence 15 * 100 = 1500.
        e10 += eNeg ? -e : e;
    }
    if (p < end && !isBlank(*p)) return nullptr;
    if (m > (uint64_t{1} << 53) || e10 < -22 || e10 > 22) return nullptr;
    double x = static_cast<double>(m);
    x = e10 < 0 ? x / kPow10[-e10] : x * kPow10[e10];
    value = negative ? -x : x;
    return p;
}

// Every other number form, by the standard library.
[[gnu::noinline]] const char* generalNumber(const char* p, const char* end, double& value) {
    // A value outside the range of double, such as "1e999", comes back with an error code and is
    // refused, so the numbers accepted here are finite.
    auto [q, ec] = std::from_chars(p, end, value, std::chars_format::general);
    if (ec != std::errc() || (q < end && !isBlank(*q))) return nullptr;
    return q;
}

[[gnu::always_inline]] inline const char* numberAt(const char* p, const char* end, double& value) {
    // A sign, then a digit or a point: "inf", "nan" and hexadecimal forms are no numbers here.
    if (p < end && *p == '+') ++p;
    const char* d = (p < end && *p == '-') ? p + 1 : p;
    // A sign alone stops here too. A decimal comma passes this test but fails afterwards, since a
    // token has to end at a blank or at the end of the line.
    if (d == end || !(isDigit(*d) || *d == '.')) return nullptr;
    if (const char* q = shortDecimal(p, end, value)) return q;
    return generalNumber(p, end, value);
}

}  // namespace

// Blanks are not skipped here: p must already stand on the token, otherwise the result is nullptr.
const char* parseNumberToken(const char* p, const char* end, double& value) {
    return numberAt(p, end, value);
}

// The first token alone decides: a line starting with "12.5" counts as an event line, one starting
// with "Run 12" or a blank one does not.
bool isEventLine(std::string_view line) {
    const char* p = skipBlanks(line.data(), line.data() + line.size());
    const char* end = line.data() + line.size();
    if (p == end) return false;
    double v = 0;
    return parseNumberToken(p, end, v) != nullptr;
}

bool parseEventLine(std::string_view line, const EventLineShape& shape, EventRecord& ev, std::string& found) {
    const char* p = line.data();
    const char* const end = p + line.size();
    int read = 0;
    // For a simulated set with 64 PMs and an energy column this is 4 + 64 + 1 = 69.
    const int expected = (shape.simulated ? 4 : 0) + shape.pmCount + (shape.energy ? 1 : 0);
    auto fail = [&](const char* at) {
        // The message gives the offending token and how many numbers were read before it. The
        // record keeps the values already stored, so after a failure its contents are a mix of two
        // events.
        found = tokenAt(at, end) + " after " + std::to_string(read) + " of " + std::to_string(expected) +
                " numbers";
        return false;
    };
    if (shape.simulated) {
        int64_t ix = 0, iy = 0;
        p = skipBlanks(p, end);
        const char* q = parseIntegerToken(p, end, ix);
        // The range is tested on the 64-bit value, before the narrowing below could change it.
        if (!q || ix < INT32_MIN || ix > INT32_MAX) return fail(p);
        ++read;
        p = skipBlanks(q, end);
        q = parseIntegerToken(p, end, iy);
        if (!q || iy < INT32_MIN || iy > INT32_MAX) return fail(p);
        ++read;
        ev.TrueX = static_cast<int32_t>(ix);
        ev.TrueY = static_cast<int32_t>(iy);
        p = skipBlanks(q, end);
        q = numberAt(p, end, ev.RecX);
        if (!q) return fail(p);
        ++read;
        p = skipBlanks(q, end);
        q = numberAt(p, end, ev.RecY);
        if (!q) return fail(p);
        ++read;
        p = q;
    }
    // Signals are stored by PM number, so the first one goes to slot 1 and slot 0 is not written.
    double* sig = ev.Signal.data();
    for (int i = 1; i <= shape.pmCount; ++i) {
        p = skipBlanks(p, end);
        const char* q;
        if (shape.integerHits) {
            int64_t h = 0;
            q = parseIntegerToken(p, end, h);
            sig[i] = static_cast<double>(h);
        } else {
            q = numberAt(p, end, sig[i]);
        }
        if (!q) return fail(p);
        ++read;
        p = q;
    }
    if (shape.energy) {
        p = skipBlanks(p, end);
        const char* q = numberAt(p, end, ev.Energy);
        if (!q) return fail(p);
    }
    // Anything after the expected numbers is not looked at, so lines with additional columns are
    // accepted.
    return true;
}

// ---- range --------------------------------------------------------------------------------------

EventRange eventRange(const ExpDataSettings& exp, int32_t eventCount) {
    if (!exp.cbuseFirstEvents) return {1, eventCount};
    // A range typed for a longer file ends with this one.
    return {static_cast<int32_t>(exp.eUseEventsFrom.value),
            std::min(static_cast<int32_t>(exp.euseEventsTo.value), eventCount)};
}

// ---- EventPass ----------------------------------------------------------------------------------

EventPass::EventPass(const EventSet& set, int pmCount, const EventRange& range, bool energy, size_t blockSize)
    : set_(set), range_(range), reader_(blockSize) {
    shape_.pmCount = pmCount;
    shape_.simulated = set.Simulated;
    shape_.energy = energy;
    // Events are numbered from 1. A smaller start would make open() skip too few lines and hand
    // header text to the parser.
    range_.from = std::max(range_.from, 1);
}

// Calling it again restarts the pass at the first event of the range. On false, an error is set
// when the file is too short and stays empty when the file could not be opened.
bool EventPass::open() {
    error_.reset();
    next_ = range_.from;
    if (!reader_.open(set_.FileName)) return false;
    if (!reader_.skip(int64_t{set_.HeaderLines} + range_.from - 1)) {
        error_ = EventFileError{reader_.lineNumber() + 1,
                                "the end of the file before event " + std::to_string(range_.from)};
        reader_.close();
        return false;
    }
    return true;
}

// False means either the end of the range or an error; the stored error tells them apart. After an
// error the reader is closed, so further calls stay false. A blank line inside the range is an
// error, too.
bool EventPass::next() {
    if (next_ > range_.to || !reader_.isOpen()) return false;
    std::string_view line;
    if (!reader_.next(line)) {
        error_ = EventFileError{reader_.lineNumber() + 1,
                                "the end of the file before event " + std::to_string(next_)};
        reader_.close();
        return false;
    }
    if (!parseEventLine(line, shape_, ev_, found_)) {
        error_ = EventFileError{reader_.lineNumber(), found_};
        reader_.close();
        return false;
    }
    ev_.Number = next_++;
    // The file is released with the last event of the range, without waiting for the call that
    // returns false.
    if (next_ > range_.to) reader_.close();
    return true;
}

int EventPass::percent() const {
    const int64_t n = range_.count();
    if (n <= 0) return 100;
    // next_ is the event still to come, so 50 events read of the range 1 to 200 give 100 * 50 /
    // 200 = 25. The 64-bit product cannot overflow for large sets.
    return static_cast<int>(int64_t{100} * (next_ - range_.from) / n);
}

// ---- loading ------------------------------------------------------------------------------------

std::optional<int32_t> scanHeaderLines(const std::string& path) {
    LineReader r;
    if (!r.open(path)) return std::nullopt;
    std::string_view line;
    while (r.next(line)) {
        if (isEventLine(line)) {
            // An event line that ends the file does not make a data set.
            if (r.atEnd()) return std::nullopt;
            // The event line itself is already counted, hence the minus one. The call of atEnd()
            // above does not change the count.
            const int64_t before = r.lineNumber() - 1;
            if (before > std::numeric_limits<int32_t>::max()) return std::nullopt;
            return static_cast<int32_t>(before);
        }
    }
    return std::nullopt;
}

// Every event line is parsed in full, so a set that counts without error has the same number of
// readable signals per line. On an error, ok is not set and neither count nor maximum is filled
// in.
EventCountResult countEvents(const std::string& path, int32_t headerLines, const EventLineShape& shape,
                             const std::function<void(int32_t)>& progress) {
    EventCountResult res;
    LineReader r;
    if (!r.open(path)) {
        res.error = EventFileError{0, "a file that cannot be opened"};
        return res;
    }
    if (!r.skip(headerLines)) {
        res.error = EventFileError{r.lineNumber() + 1, "the end of the file"};
        return res;
    }
    // The counting pass reads the signals only: the energy column is not part of the maximum.
    EventLineShape s = shape;
    s.energy = false;
    EventRecord ev;
    std::string found;
    std::string_view line;
    int64_t count = 0;
    int64_t blankRun = 0;  // blank lines seen since the last event: no events if the file ends there
    int64_t firstBlank = 0;
    double maxSignal = -std::numeric_limits<double>::infinity();
    while (r.next(line)) {
        const char* p = skipBlanks(line.data(), line.data() + line.size());
        if (p == line.data() + line.size()) {
            // Blank lines become an error when another event follows, and the message then points
            // at the first of them, not at that event.
            if (blankRun++ == 0) firstBlank = r.lineNumber();
            continue;
        }
        if (blankRun > 0) {
            res.error = EventFileError{firstBlank, "an empty line between events"};
            return res;
        }
        if (!parseEventLine(line, s, ev, found)) {
            res.error = EventFileError{r.lineNumber(), found};
            return res;
        }
        // Four running maxima (the numbers read are finite, so the order does not matter).
        double m4[4] = {maxSignal, maxSignal, maxSignal, maxSignal};
        // With 10 PMs the blocks start at 1 and 5, and the single loop takes PMs 9 and 10.
        int i = 1;
        for (; i + 3 <= s.pmCount; i += 4)
            for (int k = 0; k < 4; ++k) m4[k] = std::max(m4[k], ev.Signal[i + k]);
        for (; i <= s.pmCount; ++i) m4[0] = std::max(m4[0], ev.Signal[i]);
        maxSignal = std::max(std::max(m4[0], m4[1]), std::max(m4[2], m4[3]));
        // The counter has 64 bits so that passing the 32-bit limit is seen before the result is
        // narrowed.
        if (++count > std::numeric_limits<int32_t>::max()) {
            res.error = EventFileError{r.lineNumber(), "more events than a data set can hold"};
            return res;
        }
        if (progress && count % 1000 == 0) progress(static_cast<int32_t>(count));
    }
    res.ok = true;
    res.count = static_cast<int32_t>(count);
    // Without events the running maximum is still minus infinity, so 0 is returned instead.
    res.maxSignal = count > 0 && s.pmCount > 0 ? maxSignal : 0.0;
    return res;
}

namespace {

// Centre lines after `skipLines` header lines: `leading` numbers before X and Y (the PM number of
// PMTmap.dat), blank lines at the end ignored.
PmPositionsFile readCentres(const std::string& path, int skipLines, int leading) {
    PmPositionsFile f;
    LineReader r;
    if (!r.open(path)) return f;
    // Looks ahead without consuming a line. A file that cannot be opened has already returned with
    // the default status, which keeps it apart from an empty one.
    if (r.atEnd()) {
        f.status = PmPositionsFile::Status::Empty;
        return f;
    }
    // The result is not needed: a file with nothing but header lines gives no centres and ends as
    // Empty below.
    r.skip(skipLines);
    std::string_view line;
    int64_t blankLine = 0;
    while (r.next(line)) {
        const char* p = skipBlanks(line.data(), line.data() + line.size());
        const char* end = line.data() + line.size();
        if (p == end) {
            if (blankLine == 0) blankLine = r.lineNumber();
            continue;
        }
        // The centres read before the error stay in the result; the status tells whether they form
        // a complete list.
        auto wrong = [&](int64_t at, std::string found) {
            f.status = PmPositionsFile::Status::WrongFormat;
            f.error = EventFileError{at, std::move(found)};
            return f;
        };
        if (blankLine != 0) return wrong(blankLine, "an empty line between PMs");
        // Room for one leading number plus X and Y, so `leading` must not exceed 1.
        double v[3] = {0, 0, 0};
        for (int k = 0; k < leading + 2; ++k) {
            p = skipBlanks(p, end);
            const char* q = parseNumberToken(p, end, v[k]);
            if (!q) return wrong(r.lineNumber(), tokenAt(p, end) + " where a number is expected");
            p = q;
        }
        if (static_cast<int>(f.centres.size()) == kMaxPms)
            return wrong(r.lineNumber(), "more than " + std::to_string(kMaxPms) + " PMs");
        // A leading PM number has to be a number, but its value is not used: PMs are numbered by
        // the order of their lines.
        f.centres.push_back({v[leading], v[leading + 1]});
    }
    f.status = f.centres.empty() ? PmPositionsFile::Status::Empty : PmPositionsFile::Status::Loaded;
    return f;
}

}  // namespace

PmPositionsFile readPmPositions(const std::string& path) {
    PmPositionsFile f;
    // A line per PM, kMaxPms of them, in far less than this.
    std::string why;
    std::FILE* in = openRegularStream(path, kMiB, why);
    if (!in) return f;
    std::string text;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, n);
    std::fclose(in);
    const PmPositionsRead r = parsePmPositions(text, kMaxPms);
    f.centres = r.centres;
    // The first PM without complete coordinates is the one after those read.
    const auto k = static_cast<int64_t>(r.centres.size()) + 1;
    if (r.lines == 0) {
        f.status = PmPositionsFile::Status::Empty;
    } else if (!r.wellFormed) {
        f.status = PmPositionsFile::Status::WrongFormat;
        f.error = EventFileError{k, "no X and Y of PM " + std::to_string(k)};
    } else if (r.lines > kMaxPms) {
        f.status = PmPositionsFile::Status::WrongFormat;
        f.error = EventFileError{k, "more than " + std::to_string(kMaxPms) + " PMs"};
    } else {
        f.status = PmPositionsFile::Status::Loaded;
    }
    return f;
}

PmPositionsFile readPmtMap(const std::string& path) {
    return readCentres(path, 1, 1);
}

// ---- array geometry -----------------------------------------------------------------------------

ArrayGeometry EvaluateArrayGeometry(const PmArray& pm, double tolerancePercent) {
    ArrayGeometry g;
    const int n = pm.Count;
    const double t = tolerancePercent / 100.0;
    if (n < 1) return g;
    // The top row: the smallest Y of PM 1 and the active PMs; its leftmost active PM.
    double minY = pm.Y[1];
    for (int i = 2; i <= n; ++i)
        if (pm.Active[i] && pm.Y[i] < minY) minY = pm.Y[i];
    int top = 0;
    for (int i = 1; i <= n; ++i)
        if (pm.Active[i] && pm.Y[i] == minY && (top == 0 || pm.X[i] < pm.X[top])) top = i;
    // No active PM lies at the smallest Y when an inactive PM 1 is above the others; PM 1 then
    // serves as the corner. The exact comparison above works because minY is a copy of one of the
    // values.
    if (top == 0) top = 1;
    g.topLeft = top;
    const double xt = pm.X[top], yt = pm.Y[top];
    // The step: the nearest neighbour in the top row, else the nearest one below in the column.
    double d = kUnknownStep;
    bool inRow = false;
    for (int i = 1; i <= n; ++i)
        if (i != top && pm.Active[i] && pm.Y[i] == yt) {
            d = std::min(d, pm.X[i] - xt);
            inRow = true;
        }
    if (!inRow)
        for (int i = 1; i <= n; ++i)
            if (i != top && pm.Active[i] && pm.X[i] == xt) d = std::min(d, pm.Y[i] - yt);
    // Without a neighbour there is no step, whatever the tolerance.
    if (d == kUnknownStep) return g;
    // Square needs a PM exactly one step below the corner; the tolerance plays no part. A step
    // taken from the column always meets this, so a single column is reported as square.
    bool square = false;
    for (int i = 1; i <= n && !square; ++i)
        square = i != top && pm.Active[i] && pm.X[i] == xt && pm.Y[i] - yt == d;
    // In hexagonal packing the next row is shifted by half a step and lies 0.866 (half the square
    // root of 3) steps lower. With a step of 1000 and a tolerance of 5 %, X must be off by 450 to
    // 550 and Y by 816 to 916, limits excluded.
    bool hexagonal = false;
    if (!square)
        for (int i = 1; i <= n && !hexagonal; ++i)
            hexagonal = pm.Active[i] && std::abs(std::abs(pm.X[i] - xt) - 0.5 * d) < t * d &&
                        std::abs(std::abs(pm.Y[i] - yt) - 0.866 * d) < t * d;
    if (square || hexagonal) {
        // Symmetry 1 is square and 2 hexagonal; when neither fits it stays unset along with the
        // step, although topLeft is already filled in.
        g.symmetry = square ? 1 : 2;
        g.step = d;
    }
    return g;
}

std::string arrayGeometryReport(const ArrayGeometry& g) {
    if (g.symmetry == 0) return "Failed to understand the array geometry! Set data manually!\r\n";
    std::string s = g.symmetry == 1 ? "Assuming square packing\r\n" : "Assuming haxagonal packing\r\n";
    s += "Top Left PMT number: " + std::to_string(g.topLeft) +
         "      PMT positioning step: " + formatGeneral(g.step, 15) + "\r\n";
    return s;
}

void showArrayGeometry(ExpDataSettings& exp, const ArrayGeometry& g) {
    exp.cbLoadedArraySymmetry = g.symmetry;
    if (g.symmetry == 0) {
        exp.eStep = TextValue{"??", kUnknownStep};
        exp.lAEresult = "Fail!";
    } else {
        // The field shows 7 significant digits while its value keeps the full precision, so the
        // text should not be parsed back for calculations.
        exp.eStep = TextValue{formatGeneral(g.step, 7), g.step};
        exp.lAEresult = "OK!";
    }
}

// ---- fields -------------------------------------------------------------------------------------

namespace {

// Resets a field after bad input and reports the new text, value and message together. `text` must
// not point into `field`: the assignment may free that string before it is copied into the
// outcome.
CommitOutcome refused(TextValue& field, const char* text, double value, const char* message) {
    CommitOutcome o;
    o.reset = true;
    field = TextValue{text, value};
    o.text = text;
    o.value = value;
    o.message = message;
    o.changes = Change::Settings;
    return o;
}

TextValue countText(int64_t n) {
    return TextValue{std::to_string(n), static_cast<double>(n)};
}

}  // namespace

CommitOutcome commitEventsFrom(ExpDataSettings& exp, int32_t eventCount, std::string_view typed) {
    const std::optional<double> v = parseReal(typed);
    if (!v)
        return refused(exp.eUseEventsFrom, "1", 1,
                       "Ivalid input in the start of event region of interest. Resetting");
    // Halves go to the even neighbour, so "2.5" becomes 2 and "0.5" becomes 0, which is then
    // refused.
    const double n = roundHalfEven(*v);
    if (n <= 0) return refused(exp.eUseEventsFrom, "1", 1, "Number of events should be positive. Resetting");
    CommitOutcome o;
    o.accepted = true;
    o.changes = Change::Settings;
    const double before = exp.eUseEventsFrom.value;
    // Testing against the event count first also keeps a huge typed number away from the integer
    // conversion below.
    if (n > eventCount) {
        exp.eUseEventsFrom = exp.euseEventsTo = countText(eventCount);
    } else {
        exp.eUseEventsFrom = countText(static_cast<int64_t>(n));
        // The end follows the start so that the range does not turn around: 10 to 50 with 80 typed
        // becomes 80 to 80.
        if (n > exp.euseEventsTo.value) exp.euseEventsTo = exp.eUseEventsFrom;
    }
    o.value = exp.eUseEventsFrom.value;
    o.text = exp.eUseEventsFrom.text;
    o.changed = o.value != before;
    return o;
}

CommitOutcome commitEventsTo(ExpDataSettings& exp, int32_t eventCount, std::string_view typed) {
    const std::optional<double> v = parseReal(typed);
    if (!v) {
        // A local copy supplies the text for refused(), which overwrites the field. Unreadable
        // input falls back to the last event, whereas a number that is not positive falls back to
        // 1.
        const TextValue all = countText(eventCount);
        CommitOutcome o = refused(exp.euseEventsTo, all.text.c_str(), all.value,
                                  "Ivalid input in the stop of event region of interest. Resetting");
        if (exp.eUseEventsFrom.value > exp.euseEventsTo.value) exp.eUseEventsFrom = exp.euseEventsTo;
        return o;
    }
    const double n = roundHalfEven(*v);
    if (n <= 0) {
        CommitOutcome o = refused(exp.euseEventsTo, "1", 1, "Number of events should be positive. Resetting");
        if (exp.eUseEventsFrom.value > 1) exp.eUseEventsFrom = exp.euseEventsTo;
        return o;
    }
    CommitOutcome o;
    o.accepted = true;
    o.changes = Change::Settings;
    const double before = exp.euseEventsTo.value;
    // The limit is applied while the number is still a double, so the conversion to an integer
    // stays in range.
    exp.euseEventsTo = countText(static_cast<int64_t>(std::min<double>(n, eventCount)));
    // Here the start gives way: 10 to 50 with 5 typed becomes 5 to 5.
    if (exp.eUseEventsFrom.value > exp.euseEventsTo.value) exp.eUseEventsFrom = exp.euseEventsTo;
    o.value = exp.euseEventsTo.value;
    o.text = exp.euseEventsTo.text;
    o.changed = o.value != before;
    return o;
}

CommitOutcome commitTolerance(ExpDataSettings& exp, std::string_view typed) {
    const std::optional<double> v = parseReal(typed);
    if (!v) return refused(exp.eTolerance, "1", 1, "Ivalid input in the tolerance value!");
    if (*v < 1 || *v > 100)
        return refused(exp.eTolerance, "1", 1, "Tolerance value should be in the range from 1 to 100");
    CommitOutcome o;
    o.accepted = true;
    o.changed = *v != exp.eTolerance.value;
    // The text is kept as typed, unlike the event numbers, which are rewritten from the rounded
    // value.
    exp.eTolerance = TextValue{std::string(typed), *v};
    o.value = *v;
    o.text = exp.eTolerance.text;
    o.changes = Change::Settings;
    return o;
}

CommitOutcome commitStep(ExpDataSettings& exp, std::string_view typed) {
    CommitOutcome o;
    o.changes = Change::Settings;
    // The placeholder for an unknown step is valid input and has to be caught before parseReal,
    // which is meant for numbers.
    if (typed == "??") {
        o.accepted = true;
        o.changed = exp.eStep.value != kUnknownStep;
        exp.eStep = TextValue{"??", kUnknownStep};
    } else {
        const std::optional<double> v = parseReal(typed);
        if (!v || *v < 0)
            return refused(exp.eStep, "??", kUnknownStep,
                           "Ivalid input in the PMT center-to-center distance!");
        o.accepted = true;
        o.changed = *v != exp.eStep.value;
        exp.eStep = TextValue{std::string(typed), *v};
    }
    o.value = exp.eStep.value;
    o.text = exp.eStep.text;
    return o;
}

void setAutomaticArrayData(ExpDataSettings& exp, bool on) {
    exp.cbAutomaticArrayData = on;
    // Switching on discards the step and symmetry, so old values are not mistaken for a fresh
    // result; switching off leaves both as they are.
    if (on) {
        exp.eStep = TextValue{"??", kUnknownStep};
        exp.cbLoadedArraySymmetry = 0;
    }
}

}  // namespace zarp
