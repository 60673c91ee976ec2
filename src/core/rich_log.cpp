#include "core/rich_log.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zarp {

RichLog::Block& RichLog::Block::add(std::string text, uint32_t color, bool bold) {
    // Line breaks inside the text start new paragraphs.
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string piece = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!piece.empty() && piece.back() == '\r') piece.pop_back();
        if (!piece.empty()) paras_.back().runs.push_back({piece, color, bold});
        if (nl == std::string::npos) break;
        newline();
        start = nl + 1;
    }
    return *this;
}

RichLog::Block& RichLog::Block::tabs(std::vector<int> stops) {
    tabs_ = std::move(stops);
    paras_.back().tabStops = tabs_;
    return *this;
}

RichLog::Block& RichLog::Block::newline() {
    paras_.push_back(LogParagraph{{}, tabs_});
    return *this;
}

namespace {
// A block that ends with a line break carries one empty trailing paragraph, which is the break itself.
std::vector<LogParagraph> blockParagraphs(const RichLog::Block& b) {
    auto p = b.paragraphs();
    if (p.size() > 1 && p.back().runs.empty()) p.pop_back();
    return p;
}

// Colours of the paragraphs in the order of their first appearance.
std::vector<uint32_t> colorsInOrder(const std::vector<LogParagraph>& paras) {
    std::vector<uint32_t> colors;
    for (const auto& p : paras)
        for (const auto& r : p.runs)
            if (std::find(colors.begin(), colors.end(), r.color) == colors.end()) colors.push_back(r.color);
    return colors;
}

bool contains(const std::vector<uint32_t>& v, uint32_t c) {
    return std::find(v.begin(), v.end(), c) != v.end();
}

}  // namespace

void RichLog::insertAtTop(const Block& block) {
    auto p = blockParagraphs(block);
    // The block's colours now come first in the table, the others follow in their old order. The
    // stored text keeps its colour numbers as long as the old table is the start of the new one,
    // which holds for reports that open with the colours the log already opens with.
    std::vector<uint32_t> colors = colorsInOrder(p);
    for (uint32_t c : colors_)
        if (!contains(colors, c)) colors.push_back(c);
    const bool renumbered = !std::equal(colors_.begin(), colors_.end(), colors.begin());
    colors_ = std::move(colors);
    const size_t n = p.size();
    paras_.insert(paras_.begin(), std::make_move_iterator(p.begin()), std::make_move_iterator(p.end()));
    growth_.atTop += n;
    if (renumbered) {
        body_ = encode(0, paras_.size());
        bodyStart_ = 0;
    } else {
        prependToBody(encode(0, n));
    }
    changed();
}

void RichLog::append(const Block& block) {
    auto p = blockParagraphs(block);
    // New colours join the end of the table: the numbers already given stay.
    for (uint32_t c : colorsInOrder(p))
        if (!contains(colors_, c)) colors_.push_back(c);
    const size_t n = p.size();
    paras_.insert(paras_.end(), std::make_move_iterator(p.begin()), std::make_move_iterator(p.end()));
    growth_.atBottom += n;
    body_ += encode(paras_.size() - n, n);
    changed();
}

void RichLog::clear() {
    paras_.clear();
    colors_.clear();
    body_ = std::string();
    bodyStart_ = 0;
    growth_ = Growth{growth_.clears + 1, 0, 0};
    changed();
}

void RichLog::changed() {
    if (onChanged) onChanged();
}

std::string RichLog::plainText() const {
    std::string s;
    for (size_t i = 0; i < paras_.size(); ++i) {
        for (const auto& r : paras_[i].runs) s += r.text;
        if (i + 1 < paras_.size()) s += '\n';
    }
    return s;
}

namespace {

// Decodes one UTF-8 code point; invalid bytes come back as U+FFFD.
uint32_t nextCodePoint(const std::string& s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = (c >= 0xF0) ? 3 : (c >= 0xE0) ? 2 : (c >= 0xC0) ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

void appendRtfText(std::string& out, const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = nextCodePoint(text, i);
        if (cp == '\\' || cp == '{' || cp == '}') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\t') {
            out += "\\tab ";
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp <= 0xFFFF) {
            out += "\\u" + std::to_string(static_cast<int16_t>(cp)) + "?";
        } else {  // outside the BMP: a UTF-16 surrogate pair
            uint32_t v = cp - 0x10000;
            out += "\\u" + std::to_string(static_cast<int16_t>(0xD800 + (v >> 10))) + "?";
            out += "\\u" + std::to_string(static_cast<int16_t>(0xDC00 + (v & 0x3FF))) + "?";
        }
    }
}

}  // namespace

std::string RichLog::encode(size_t first, size_t count) const {
    std::string out;
    for (size_t i = first; i < first + count; ++i) {
        const LogParagraph& p = paras_[i];
        out += "\\pard";
        for (int t : p.tabStops) out += "\\tx" + std::to_string(t * 15);  // 15 twips per pixel at 96 dpi
        out += ' ';
        for (const auto& r : p.runs) {
            size_t ci = std::find(colors_.begin(), colors_.end(), r.color) - colors_.begin() + 1;
            out += "\\cf" + std::to_string(ci) + (r.bold ? "\\b " : "\\b0 ");
            appendRtfText(out, r.text);
        }
        out += "\\par\r\n";
    }
    return out;
}

void RichLog::prependToBody(const std::string& text) {
    if (text.size() > bodyStart_) {
        // Move the text to the end of a buffer with at least as much room in front as it holds, so
        // that the moves add up to a few times the log's length over a whole session.
        const size_t used = body_.size() - bodyStart_;
        const size_t room = std::max(used, text.size()) + text.size();
        std::string grown(room + used, '\0');
        std::copy(body_.begin() + static_cast<std::ptrdiff_t>(bodyStart_), body_.end(),
                  grown.begin() + static_cast<std::ptrdiff_t>(room));
        body_.swap(grown);
        bodyStart_ = room;
    }
    bodyStart_ -= text.size();
    std::copy(text.begin(), text.end(), body_.begin() + static_cast<std::ptrdiff_t>(bodyStart_));
}

std::string RichLog::rtfHeader() const {
    std::vector<uint32_t> colors = colors_;
    if (colors.empty()) colors.push_back(0);
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n{\\colortbl ;";
    for (uint32_t c : colors)
        out += "\\red" + std::to_string((c >> 16) & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) +
               "\\blue" + std::to_string(c & 0xFF) + ";";
    out += "}\r\n\\viewkind4\\uc1\\f0\\fs20\r\n";
    return out;
}

namespace {
const char kRtfEnd[] = "}\r\n";
}

std::string RichLog::toRtf() const {
    std::string out = rtfHeader();
    out.reserve(out.size() + body().size() + sizeof kRtfEnd - 1);
    out += body();
    out += kRtfEnd;
    return out;
}

bool RichLog::saveRtf(const std::string& path) const {
    // The new text goes over the old file in place, and the file is cut only where the new text is
    // shorter. Emptying the file first would make the file system flush it to the disk at every
    // save (ext4 does so for a file rewritten after truncation, to guard against empty files after a
    // crash), and the next save would wait for that flush: with the log saved after every run, a long
    // session spent most of its time there.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!f) {
        f.clear();
        f.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    }
    if (!f) return false;
    const std::string header = rtfHeader();
    const std::string_view b = body();
    f.write(header.data(), static_cast<std::streamsize>(header.size()));
    f.write(b.data(), static_cast<std::streamsize>(b.size()));
    f << kRtfEnd;
    f.close();
    if (!f) return false;
    const std::uintmax_t size = header.size() + b.size() + sizeof kRtfEnd - 1;
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) > size && !ec) std::filesystem::resize_file(path, size, ec);
    return !ec;
}

}  // namespace zarp
