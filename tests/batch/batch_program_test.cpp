// The batch program as a process: what its command line prints and returns, and that it is built
// without the window system.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "batch/batch_cli.h"
#include "batch/batch_fixture.h"

namespace zarp {
namespace {

using namespace testing_batch;

// Exit stays -1 unless the process ended normally, so it cannot be mistaken for one of the
// program's own codes.
struct Ran {
    int exit = -1;
    std::string out, err;
};

// Sends both streams to files in a temporary folder, which has to exist until they are read back.
// The arguments go to the shell unquoted, so it splits them at spaces.
Ran runProgram(const std::string& args) {
    TempDir d;
    const std::string o = (d.path() / "out.txt").string(), e = (d.path() / "err.txt").string();
    const std::string cmd = std::string("'") + ZARP_BATCH_EXE + "' " + args + " >'" + o + "' 2>'" + e + "'";
    const int status = std::system(cmd.c_str());
    Ran r;
    // system() returns a wait status, not the exit code itself, so the code has to be taken out of
    // it.
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(o);
    r.err = readFile(e);
    return r;
}

TEST(BatchProgram, VersionAndHelpOfEverySubcommand) {
    const Ran v = runProgram("--version");
    EXPECT_EQ(v.exit, 0);
    EXPECT_EQ(v.out, std::string(kBatchVersion) + "\n");
    const Ran h = runProgram("--help");
    EXPECT_EQ(h.exit, 0);
    for (const char* word : {"simulate", "generate-lrf", "merge", "defaults", "--version"})
        EXPECT_NE(h.out.find(word), std::string::npos) << word;
    const Ran s = runProgram("simulate --help");
    EXPECT_EQ(s.exit, 0);
    for (const char* word : {"PARAMFILE", "--out", "--events", "--at", "--points", "--threads", "--seed",
                             "--method", "--parallel-streams", "--shard", "--quiet"})
        EXPECT_NE(s.out.find(word), std::string::npos) << word;
    const Ran l = runProgram("generate-lrf --help");
    for (const char* word : {"PARAMFILE", "--out", "--threads", "--method"})
        EXPECT_NE(l.out.find(word), std::string::npos) << word;
    EXPECT_NE(runProgram("merge --help").out.find("SHARDS"), std::string::npos);
    EXPECT_NE(runProgram("defaults --help").out.find("--name"), std::string::npos);
}

TEST(BatchProgram, BadCommandLineExitsWithItsReason) {
    const Ran r = runProgram("simulate");
    // Written as numbers because these are what a calling script sees: 2 for a bad command line, 1
    // for a failed run.
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find("PARAMFILE"), std::string::npos) << r.err;
    const Ran m = runProgram("simulate /nonexistent.ini --out /tmp");
    EXPECT_EQ(m.exit, 1);
    // Compared whole, so the reason must be the only thing on the error stream.
    EXPECT_EQ(m.err, "zarp-batch: No such parameter file: /nonexistent.ini\n");
}

TEST(BatchProgram, LinksNoQt) {
    const Ran r = runProgram("--version");
    ASSERT_EQ(r.exit, 0);
    TempDir d;
    const std::string o = (d.path() / "ldd.txt").string();
    // ldd lists the shared libraries the program loads, including those needed by other libraries.
    ASSERT_EQ(std::system(("ldd '" + std::string(ZARP_BATCH_EXE) + "' >'" + o + "'").c_str()), 0);
    const std::string libs = readFile(o);
    // An empty or useless listing would pass the Qt check below, so a library that must be there
    // is looked for first.
    EXPECT_NE(libs.find("libc.so"), std::string::npos) << libs;
    EXPECT_EQ(libs.find("libQt"), std::string::npos) << libs;
}

}  // namespace
}  // namespace zarp
