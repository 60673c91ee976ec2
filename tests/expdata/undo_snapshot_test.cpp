/*
 * Writes gain, LRF and sigma tables out as an undo snapshot, reads them back, and checks the files
 * and the return codes. tables() builds the data, TakeUndoSnapshot stores it in the folder that
 * undoFolder names, and emptyLike() prepares the target that ReadUndoSnapshot fills. The tests
 * share no state, as the fixture makes a new folder for each, so a read succeeds only after a
 * snapshot taken in the same test.
 */
#include "expdata/undo_snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace zarp {
namespace {

namespace fs = std::filesystem;

class UndoSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("zarp_undo_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The seed can be the same in two runs and the name then repeats, so what an aborted run
        // left behind has to go first.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The 40-bit significand the LRF tables store their values with.
    static double round40(double x) {
        // frexp gives m from 0.5 up to 1, so m times 2^40 has 40 integer bits and nearbyint drops
        // the rest. For 1234.5, e is 11 and the step is 2^-29; zero stays zero.
        int e = 0;
        const double m = std::frexp(x, &e);
        return std::ldexp(std::nearbyint(std::ldexp(m, 40)), e - 40);
    }
    static std::vector<double> lrfTable(double scale, int last) {
        std::vector<double> v(static_cast<size_t>(last + 1));
        for (int b = 0; b <= last; ++b) v[static_cast<size_t>(b)] = round40(scale * std::exp(-b / 7.0));
        return v;
    }
    // The tables as the LRF store keeps them after reading: 15 digits of text give back every
    // 40-bit value once rounded to that format again.
    static std::vector<std::vector<double>> stored(std::vector<std::vector<double>> t) {
        for (auto& row : t)
            for (double& x : row) x = round40(x);
        return t;
    }

    UndoTables tables(bool individual) const {
        UndoTables t;
        t.gains = {1.0, 0.8125, 1.25e-3};
        t.individual = individual;
        t.last = 30;
        // PM 2 has a gain but no table, so files named by position instead of PM number would be
        // noticed. The scale differs by one between the tables, so a mix-up of the two PMs fails
        // the comparison.
        if (individual) t.pms = {1, 3};
        const size_t count = individual ? 2 : 1;
        for (size_t k = 0; k < count; ++k) {
            t.lrf.push_back(lrfTable(1234.5 + static_cast<double>(k), t.last));
            t.sigma.push_back(lrfTable(35.1 + static_cast<double>(k), t.last));
        }
        return t;
    }

    static UndoTables emptyLike(const UndoTables& t) {
        UndoTables r;
        // tables() has no negative gain, so a gain the read leaves alone shows up. Mode, PM list
        // and last bin are given in advance; lrf and sigma start empty.
        r.gains.assign(t.gains.size(), -1.0);
        r.individual = t.individual;
        r.pms = t.pms;
        r.last = t.last;
        return r;
    }

    fs::path dir;
};

TEST_F(UndoSnapshotTest, TheSnapshotReadsBackExactlyInBothLrfModes) {
    for (bool individual : {false, true}) {
        const UndoTables t = tables(individual);
        ASSERT_EQ(TakeUndoSnapshot(dir.string(), t), SnapshotStatus::Taken);
        const fs::path undo = undoFolder(dir.string());
        EXPECT_EQ(fs::exists(undo / "LRF.dat"), !individual);
        EXPECT_EQ(fs::exists(undo / "Sigma-3.dat"), individual);
        EXPECT_FALSE(fs::exists(undo / "LRF-2.dat"));
        UndoTables r = emptyLike(t);
        ASSERT_EQ(ReadUndoSnapshot(dir.string(), r), 0);
        EXPECT_EQ(r.gains, t.gains);
        EXPECT_EQ(stored(r.lrf), t.lrf);
        EXPECT_EQ(stored(r.sigma), t.sigma);
        // The snapshot stays: a second read gives the same.
        UndoTables again = emptyLike(t);
        ASSERT_EQ(ReadUndoSnapshot(dir.string(), again), 0);
        EXPECT_EQ(stored(again.lrf), t.lrf);
    }
}

TEST_F(UndoSnapshotTest, ANewSnapshotReplacesTheOldFolder) {
    ASSERT_EQ(TakeUndoSnapshot(dir.string(), tables(true)), SnapshotStatus::Taken);
    ASSERT_EQ(TakeUndoSnapshot(dir.string(), tables(false)), SnapshotStatus::Taken);
    // The first snapshot wrote LRF-1.dat; merely writing over the folder would leave it beside the
    // new LRF.dat.
    EXPECT_FALSE(fs::exists(fs::path(undoFolder(dir.string())) / "LRF-1.dat"));
    std::ifstream f(fs::path(undoFolder(dir.string())) / "LRF.dat");
    std::string first;
    std::getline(f, first);
    EXPECT_EQ(first, "0  1.23450000000000E+0003\r");
}

TEST_F(UndoSnapshotTest, FailuresGiveTheirCodes) {
    const fs::path undo = undoFolder(dir.string());
    UndoTables none = emptyLike(tables(false));
    // No snapshot has been taken in this folder yet, which is code 1.
    EXPECT_EQ(ReadUndoSnapshot(dir.string(), none), 1);

    struct Case {
        bool individual;
        const char* file;
        bool remove;  // else the file is cut short
        int code;
    };
    const Case cases[] = {
        {false, "undo_gains.dat", true, 2}, {false, "undo_gains.dat", false, 3},
        {false, "LRF.dat", true, 4},        {false, "LRF.dat", false, 5},
        {false, "Sigma.dat", true, 6},      {false, "Sigma.dat", false, 7},
        {true, "LRF-3.dat", true, 4},       {true, "LRF-3.dat", false, 5},
        {true, "Sigma-3.dat", true, 44},    {true, "Sigma-1.dat", false, 55},
    };
    for (const Case& c : cases) {
        const UndoTables t = tables(c.individual);
        // A new snapshot per case replaces the files the previous case damaged.
        ASSERT_EQ(TakeUndoSnapshot(dir.string(), t), SnapshotStatus::Taken);
        if (c.remove) {
            fs::remove(undo / c.file);
        } else {
            // One value is too few for 3 gains or for 31 bins. The temporary stream closes at the
            // end of the statement, so the text is written before the read.
            std::ofstream(undo / c.file, std::ios::trunc) << "0 1.5";
        }
        UndoTables r = emptyLike(t);
        EXPECT_EQ(ReadUndoSnapshot(dir.string(), r), c.code) << c.file;
    }
    EXPECT_EQ(undoFailedMessage(44), "Undo failed with error code 44");
}

}  // namespace
}  // namespace zarp
