// Result files and their folders against a folder that is not what it should be.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/text_format.h"
#include "session/parameter_session.h"
#include "session/result_files.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace fs = std::filesystem;

namespace zarp {
namespace {

TEST(ResultFileSaves, AFolderThatCannotBeMadeSaysWhy) {
    TempDir dir;
    // A plain file takes the name Data, so nothing can be created below it. This fails for any
    // user, even one whose rights override folder permissions.
    dir.write("Data", "a file where the data folder should be");
    TestHost host;
    RunState s{host};
    s.ProgramDir = dir.str();
    EXPECT_EQ(prepareDatedFolder(s), "");
    ASSERT_EQ(host.messages.size(), 1u);
    const std::string day = (dir.path() / "Data" / formatDate(host.now())).string();
    EXPECT_EQ(host.messages[0], "Cannot create folder " + day + ": Not a directory");
    EXPECT_EQ(createResultFolder(s, (dir.path() / "Data").string()), "");
    // The rest of the folder name is left open: only the path up to "/#" and the reason at the end
    // are compared.
    EXPECT_EQ(host.lastMessage().rfind("Cannot create folder " + (dir.path() / "Data").string() + "/#", 0),
              0u)
        << host.lastMessage();
    EXPECT_NE(host.lastMessage().find(": Not a directory"), std::string::npos) << host.lastMessage();
}

TEST(ResultFileSaves, ALinkedResultFileIsReplacedAndAFailureSaysWhy) {
    TempDir dir;
    dir.write("thesis.tex", "my thesis");
    // The link points at an existing file, so writing through it would overwrite thesis.tex. The
    // two reads below tell a replaced link from a followed one.
    fs::create_symlink(dir.path() / "thesis.tex", dir.path() / "result.dat");
    TestHost host;
    RunState s{host};
    EXPECT_TRUE(writeResultFile(s, (dir.path() / "result.dat").string(), "1 2 3\r\n"));
    EXPECT_EQ(dir.read("thesis.tex"), "my thesis");
    EXPECT_EQ(dir.read("result.dat"), "1 2 3\r\n");
    // The parent folder "none" does not exist, and the write must report that instead of creating
    // it.
    const std::string missing = (dir.path() / "none" / "result.dat").string();
    EXPECT_FALSE(writeResultFile(s, missing, "1 2 3\r\n"));
    EXPECT_EQ(host.lastMessage(), "I/O error: cannot write file " + missing + ": No such file or directory");
}

}  // namespace
}  // namespace zarp
