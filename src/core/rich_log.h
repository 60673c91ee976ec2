#pragma once
// The rich-text log of the main window: paragraphs of coloured and bold runs with tab stops, newest
// at the top. The model lives in the engine so that the automatic log file is written as RTF here;
// the window only mirrors it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zarp {

struct LogRun {
    std::string text;    // UTF-8, may contain '\t'
    uint32_t color = 0;  // 0xRRGGBB
    bool bold = false;
};

struct LogParagraph {
    std::vector<LogRun> runs;
    std::vector<int> tabStops;  // in pixels at 96 dpi, as the log shows them
};

class RichLog {
public:
    // Builds a block of text that is then inserted at the top in one piece (so that a report written
    // run by run reads in order).
    class Block {
    public:
        Block& add(std::string text, uint32_t color = 0, bool bold = false);
        Block& tabs(std::vector<int> stops);  // tab stops of the current and following paragraphs
        Block& newline();
        const std::vector<LogParagraph>& paragraphs() const { return paras_; }

    private:
        friend class RichLog;
        std::vector<LogParagraph> paras_{1};
        std::vector<int> tabs_;
    };

    void insertAtTop(const Block& block);
    void append(const Block& block);
    void clear();

    // Newest first. A deque, so that a report put at the top of a long session's log costs its own
    // length and not that of the log.
    const std::deque<LogParagraph>& paragraphs() const { return paras_; }
    std::string plainText() const;

    // Rich Text Format of the whole log (colour table, bold runs, tab stops, \uN escapes).
    std::string toRtf() const;
    // The automatic log file is saved after every run. Each block is encoded to RTF once, when it
    // enters the log, and kept in one piece with the rest, so a save writes stored text in a few calls
    // and encodes nothing.
    bool saveRtf(const std::string& path) const;

    // How the log grew since it was last emptied, for a view that mirrors it piece by piece: the
    // number of clears so far and the paragraphs put at the top and at the bottom since the last one.
    struct Growth {
        uint64_t clears = 0;
        size_t atTop = 0, atBottom = 0;
    };
    Growth growth() const { return growth_; }

    // Called after every change; the window that mirrors the log sets it.
    std::function<void()> onChanged;

private:
    void changed();
    std::string rtfHeader() const;
    std::string encode(size_t first, size_t count) const;
    void prependToBody(const std::string& text);
    std::string_view body() const { return std::string_view(body_).substr(bodyStart_); }

    std::deque<LogParagraph> paras_;
    // The colour table: colours in the order they first appear from the top of the log.
    std::vector<uint32_t> colors_;
    // The RTF of all paragraphs, top first, from bodyStart_ to the end of body_; the room in front is
    // for the next report put at the top.
    std::string body_;
    size_t bodyStart_ = 0;
    Growth growth_;
};

}  // namespace zarp
