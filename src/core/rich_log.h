#pragma once
// The rich-text log of the main window: paragraphs of coloured and bold runs with tab stops, newest
// at the top. The model lives in the engine so that the automatic log file is written as RTF here;
// the window only mirrors it.

#include <cstdint>
#include <functional>
#include <string>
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

    const std::vector<LogParagraph>& paragraphs() const { return paras_; }
    std::string plainText() const;

    // Rich Text Format of the whole log (colour table, bold runs, tab stops, \uN escapes).
    std::string toRtf() const;
    bool saveRtf(const std::string& path) const;

    // Called after every change; the window that mirrors the log sets it.
    std::function<void()> onChanged;

private:
    void changed();
    std::vector<LogParagraph> paras_;
};

}  // namespace zarp
