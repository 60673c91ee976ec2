/*
 * Writes the gains and the LRF and sigma tables as text files below tmp/UNDO and reads them back.
 * Both directions build the same file names from `individual` and `pms`. The files record neither
 * the PM list nor the table length, so a read needs `pms`, `last` and the number of gains as they
 * were at the write.
 */
#include "expdata/undo_snapshot.h"

#include <filesystem>
#include <fstream>

#include "core/text_format.h"

namespace zarp {

namespace fs = std::filesystem;

namespace {

std::string tableText(const std::vector<double>& v, int last) {
    std::string out;
    // The longest line has 32 characters: bin 4000 gives the 6 digits 400000, then a blank, 23
    // characters of value and "\r\n".
    out.reserve(static_cast<size_t>(last + 1) * 32);
    for (int b = 0; b <= last; ++b) {
        out += std::to_string(b * 100);
        out += ' ';
        out += formatSci23(v[static_cast<size_t>(b)]);
        out += "\r\n";
    }
    return out;
}

// Binary mode keeps the "\r\n" of the text as it is. A file that did not open leaves the stream
// failed, so the test at the end catches that too.
bool writeFile(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(f);
}

// Reads the next blank-separated word as a real; false at the end or on a bad word.
bool nextReal(std::istream& in, double& v) {
    std::string w;
    if (!(in >> w)) return false;
    const auto r = parseReal(w);
    if (!r) return false;
    v = *r;
    return true;
}

// 0, or openCode when the file does not open, readCode when a line does not hold "integer value".
int readTable(const fs::path& p, int last, std::vector<double>& v, int openCode, int readCode) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return openCode;
    v.assign(static_cast<size_t>(last + 1), 0.0);
    for (int b = 0; b <= last; ++b) {
        double distance = 0.0;
        // The distance must parse but is not compared with b: the order of the lines alone assigns
        // the bins.
        if (!nextReal(f, distance) || !nextReal(f, v[static_cast<size_t>(b)])) return readCode;
    }
    return 0;
}

std::string pmFile(const char* stem, int n) {
    return std::string(stem) + "-" + std::to_string(n) + ".dat";
}

}  // namespace

std::string undoFolder(const std::string& programDir) {
    return (fs::path(programDir) / "tmp" / "UNDO").string();
}

SnapshotStatus TakeUndoSnapshot(const std::string& programDir, const UndoTables& t) {
    std::error_code ec;
    const fs::path tmp = fs::path(programDir) / "tmp";
    // An error here needs no test of its own: without tmp, creating UNDO below fails and gives
    // WriteFailed.
    fs::create_directories(tmp, ec);
    const fs::path undo = tmp / "UNDO";
    // symlink_status looks at the entry itself, so a link whose target is gone is found and
    // removed too.
    if (fs::exists(fs::symlink_status(undo, ec))) {
        fs::remove_all(undo, ec);
        if (ec || fs::exists(fs::symlink_status(undo))) return SnapshotStatus::DeleteFailed;
    }
    // create_directory returns false without an error when the folder already exists; that counts
    // as a failure, so files of two snapshots never mix.
    if (!fs::create_directory(undo, ec) || ec) return SnapshotStatus::WriteFailed;

    std::string gains;
    for (double g : t.gains) gains += formatSci23(g) + " ";
    gains += "\r\n";
    if (!writeFile(undo / "undo_gains.dat", gains)) return SnapshotStatus::WriteFailed;
    if (!t.individual) {
        if (t.lrf.empty() || t.sigma.empty()) return SnapshotStatus::WriteFailed;
        if (!writeFile(undo / "LRF.dat", tableText(t.lrf[0], t.last)) ||
            !writeFile(undo / "Sigma.dat", tableText(t.sigma[0], t.last)))
            return SnapshotStatus::WriteFailed;
        return SnapshotStatus::Taken;
    }
    // Table k belongs to PM pms[k], and the file carries the PM number, not k: pms {3, 7} gives
    // LRF-3.dat and LRF-7.dat.
    for (size_t k = 0; k < t.pms.size(); ++k) {
        if (!writeFile(undo / pmFile("LRF", t.pms[k]), tableText(t.lrf[k], t.last)) ||
            !writeFile(undo / pmFile("Sigma", t.pms[k]), tableText(t.sigma[k], t.last)))
            return SnapshotStatus::WriteFailed;
    }
    return SnapshotStatus::Taken;
}

int ReadUndoSnapshot(const std::string& programDir, UndoTables& t) {
    const fs::path undo = fs::path(programDir) / "tmp" / "UNDO";
    std::error_code ec;
    if (!fs::is_directory(undo, ec)) return 1;
    {
        std::ifstream f(undo / "undo_gains.dat", std::ios::binary);
        if (!f) return 2;
        // The size of `gains` sets how many words are read: 4 expected but 3 in the file returns
        // 3, while surplus words are ignored.
        for (double& g : t.gains)
            if (!nextReal(f, g)) return 3;
    }
    if (!t.individual) {
        t.lrf.resize(1);
        t.sigma.resize(1);
        if (const int c = readTable(undo / "LRF.dat", t.last, t.lrf[0], 4, 5)) return c;
        return readTable(undo / "Sigma.dat", t.last, t.sigma[0], 6, 7);
    }
    t.lrf.resize(t.pms.size());
    t.sigma.resize(t.pms.size());
    for (size_t k = 0; k < t.pms.size(); ++k) {
        if (const int c = readTable(undo / pmFile("LRF", t.pms[k]), t.last, t.lrf[k], 4, 5)) return c;
        if (const int c = readTable(undo / pmFile("Sigma", t.pms[k]), t.last, t.sigma[k], 44, 55)) return c;
    }
    return 0;
}

}  // namespace zarp
