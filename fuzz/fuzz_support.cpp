/*
 * Gives the fuzz targets their files and their program state. Inputs are cut into named texts by
 * splitFiles, written below one folder per process, and read back by the code under test through
 * those paths. The states live in two static slots whose program folder is that same scratch
 * folder, so clearing it also removes whatever was written there by earlier inputs.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "session/parameter_session.h"

namespace fs = std::filesystem;

namespace zarp::fuzz {

const std::string& scratchFolder() {
    static const std::string dir = [] {
        fs::path p = fs::temp_directory_path() / ("zarp-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(p);
        // The folder goes with the process, whichever way it ends normally.
        static const std::string kept = p.string();
        // The handler captures nothing, so it can only reach a static. That string is constructed
        // before the registration and therefore destroyed after the handler has run.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(kept, ec);
        });
        return p.string();
    }();
    return dir;
}

void clearScratch() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(scratchFolder(), ec)) fs::remove_all(e.path(), ec);
}

std::string scratchPath(const std::string& name) {
    return (fs::path(scratchFolder()) / name).string();
}

std::string writeScratch(const std::string& name, std::string_view content) {
    const std::string path = scratchPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return path;
}

namespace {

// Without separators or dot names, a file name from the input cannot lead out of the scratch
// folder.
bool plainName(std::string_view n) {
    if (n.empty() || n == "." || n == "..") return false;
    return std::all_of(n.begin(), n.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
}

}  // namespace

std::vector<InputFile> splitFiles(std::string_view input, const std::string& firstName) {
    static constexpr std::string_view kMark = "@@file ";
    std::vector<InputFile> files;
    std::string name = firstName;
    size_t at = 0;
    for (;;) {
        size_t mark = input.find(kMark, at);
        // A marker counts only at the start of the input or right after a newline; elsewhere it
        // stays part of the text.
        while (mark != std::string_view::npos && mark != 0 && input[mark - 1] != '\n')
            mark = input.find(kMark, mark + 1);
        const size_t end = mark == std::string_view::npos ? input.size() : mark;
        if (plainName(name)) {
            auto same =
                std::find_if(files.begin(), files.end(), [&](const InputFile& f) { return f.name == name; });
            // The first file of a name wins, and later ones are dropped with their text.
            if (same == files.end()) files.push_back({name, std::string(input.substr(at, end - at))});
        }
        if (mark == std::string_view::npos) break;
        const size_t nameStart = mark + kMark.size();
        size_t eol = input.find('\n', nameStart);
        if (eol == std::string_view::npos) eol = input.size();
        name = std::string(input.substr(nameStart, eol - nameStart));
        if (!name.empty() && name.back() == '\r') name.pop_back();
        at = std::min(eol + 1, input.size());
        // A marker line with no newline after it ends the split before its file is added:
        // "a\n@@file b" gives only the first file, holding "a\n".
        if (eol == input.size()) break;
    }
    return files;
}

std::string joinFiles(const std::vector<InputFile>& files) {
    std::string t;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i > 0) {
            // The next marker must start a line, so a text lacking its final newline gains one and
            // does not come back from splitFiles byte for byte.
            if (!t.empty() && t.back() != '\n') t += '\n';
            t += "@@file " + files[i].name + "\n";
        }
        t += files[i].text;
    }
    return t;
}

Program& program(int slot, bool atStartUp) {
    static Program programs[2];
    static bool started[2] = {false, false};
    Program& p = programs[slot];
    // The host's records are emptied on every call, even when the state itself is kept.
    p.host.messages.clear();
    p.host.questions.clear();
    p.host.dialogs.clear();
    if (atStartUp || !started[slot]) {
        p.state->ProgramDir = scratchFolder();
        resetSetupToStartupDefaults(*p.state);
        started[slot] = true;
    }
    return p;
}

std::vector<InputFile> folderFiles(const std::string& folder) {
    std::vector<InputFile> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        out.push_back({e.path().filename().string(), ss.str()});
    }
    // Directory iteration has no specified order, so sorting keeps the result repeatable.
    std::sort(out.begin(), out.end(), [](const InputFile& a, const InputFile& b) { return a.name < b.name; });
    return out;
}

void finding(const std::string& what) {
    std::fprintf(stderr, "\n==== finding: %s\n", what.c_str());
    // Abort skips the atexit handlers, so the scratch folder stays behind after a finding.
    std::abort();
}

}  // namespace zarp::fuzz
