/*
 * Checks saving, reading and path tests on real files in a temporary folder made afresh by each
 * test. A save must end with either the complete new file or the untouched old one, so the save
 * tests look at the returned error, the content and often the list of names left in the folder.
 * The reading tests use special files, links and a size limit to show what is refused. Failures
 * are compared by their exact text, an empty string meaning success.
 */
#include "core/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "support/temp_dir.h"
#include "support/without_root.h"

namespace fs = std::filesystem;

namespace zarp {

namespace {

// The names in a folder, for "nothing was left behind".
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
    // A directory iterator gives names in no specified order, so they are sorted before being
    // compared.
    std::sort(n.begin(), n.end());
    return n;
}

TEST(SavedFile, ReplacesTheOldFileAndKeepsItsPermissions) {
    TempDir dir;
    dir.write("a.cfg", "old");
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement that
    // kept default permissions would show.
    fs::permissions(dir.path() / "a.cfg", fs::perms(0640));
    EXPECT_EQ(saveFile((dir.path() / "a.cfg").string(), std::string("new text")), "");
    EXPECT_EQ(dir.read("a.cfg"), "new text");
    EXPECT_EQ(fs::status(dir.path() / "a.cfg").permissions(), fs::perms(0640));
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"a.cfg"});
}

TEST(SavedFile, ReplacesALinkAndNeverWritesThroughIt) {
    TempDir dir;
    dir.write("thesis.tex", "chapter one");
    // Opening a.cfg for writing would follow the link and overwrite thesis.tex; the save has to
    // replace the name a.cfg itself.
    fs::create_symlink(dir.path() / "thesis.tex", dir.path() / "a.cfg");
    EXPECT_EQ(saveFile((dir.path() / "a.cfg").string(), std::string("saved")), "");
    EXPECT_EQ(dir.read("thesis.tex"), "chapter one");
    EXPECT_FALSE(fs::is_symlink(dir.path() / "a.cfg"));
    EXPECT_EQ(dir.read("a.cfg"), "saved");
}

TEST(SavedFile, AWriterThatFailsHalfWayKeepsTheOldFile) {
    TempDir dir;
    dir.write("a.cfg", "old");
    // The callback returns normally, so the failure can be noticed only from the state of the
    // stream.
    const std::string error = saveFile((dir.path() / "a.cfg").string(), [](std::ostream& out) {
        out << "half of the";
        out.setstate(std::ios::badbit);  // as a stream that lost its disk
    });
    EXPECT_EQ(error, "Input/output error");
    EXPECT_EQ(dir.read("a.cfg"), "old");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"a.cfg"});
}

TEST(SavedFile, AnUncommittedFileLeavesTheOldOne) {
    TempDir dir;
    dir.write("a.cfg", "old");
    {
        // The inner scope matters: f is destroyed without a commit before the folder is examined.
        SavedFile f;
        std::string error;
        ASSERT_TRUE(f.open((dir.path() / "a.cfg").string(), error));
        std::fputs("killed before the end", f.file());
    }
    EXPECT_EQ(dir.read("a.cfg"), "old");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"a.cfg"});
}

TEST(SavedFile, AReadOnlyFolderKeepsTheOldFileAndSaysWhy) {
    TempDir dir;
    dir.write("ro/a.cfg", "old");
    // The outer folder must be open to other users too, so that the path can still be reached
    // without root's rights.
    fs::permissions(dir.path(), fs::perms(0755));
    // Without write permission on the folder no name in it can be created or replaced, whatever
    // the mode of a.cfg. Root ignores such permissions, hence withoutRoot around the save.
    fs::permissions(dir.path() / "ro", fs::perms(0555));
    const std::string path = (dir.path() / "ro" / "a.cfg").string();
    const std::string error = withoutRoot([&] { return saveFile(path, std::string("new")); });
    // Write permission returns before the checks, since an ordinary user cannot delete entries
    // from a 0555 folder.
    fs::permissions(dir.path() / "ro", fs::perms(0755));
    EXPECT_EQ(error, "Permission denied");
    EXPECT_EQ(dir.read("ro/a.cfg"), "old");
    EXPECT_EQ(names(dir.path() / "ro"), std::vector<std::string>{"a.cfg"});
}

TEST(SavedFile, AMissingFolderSaysWhy) {
    TempDir dir;
    const std::string path = (dir.path() / "none" / "a.cfg").string();
    EXPECT_EQ(saveFile(path, std::string("x")), "No such file or directory");
}

TEST(InputFile, TakesRegularFilesOnlyAndNoMoreThanTheLimit) {
    TempDir dir;
    dir.write("ten.txt", "0123456789");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir.path() / "ten.txt", dir.path() / "link");
    // The limit is inclusive: ten bytes open with a limit of 10 and are refused with 9. A link to
    // a regular file is accepted, while /dev/zero must be refused by its type because reading it
    // would never reach an end.
    struct Case {
        std::string path;
        uint64_t limit;
        std::string error;  // empty: opens
    } cases[] = {
        {(dir.path() / "ten.txt").string(), 10, ""},
        {(dir.path() / "link").string(), 10, ""},
        {(dir.path() / "ten.txt").string(), 9, "larger than 9 bytes, more than this file can hold"},
        {(dir.path() / "fifo").string(), kMiB, "not a regular file"},  // opening it alone would block
        {"/dev/zero", kMiB, "not a regular file"},
        {dir.str(), kMiB, "not a regular file"},
        {(dir.path() / "none").string(), kMiB, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        InputFile in;
        std::string error;
        EXPECT_EQ(in.open(c.path, c.limit, error), c.error.empty());
        EXPECT_EQ(error, c.error);
        std::string read;
        // After a refused open the stream must yield nothing, so the string stays empty.
        std::getline(in, read);
        EXPECT_EQ(read, c.error.empty() ? "0123456789" : "");
        auto whole = readRegularFile(c.path, c.limit, error);
        EXPECT_EQ(whole.has_value(), c.error.empty());
        if (whole) {
            EXPECT_EQ(*whole, "0123456789");
        }
    }
}

TEST(RegularFileInside, ResolvesLinksBeforeLooking) {
    TempDir dir;
    dir.write("set/p.ini", "x");
    dir.write("set/data.dat", "x");
    dir.write("set/sub/deep.dat", "x");
    dir.write("other/far.dat", "x");
    const fs::path set = dir.path() / "set";
    fs::create_symlink(set / "data.dat", set / "near.lnk");
    fs::create_symlink(dir.path() / "other" / "far.dat", set / "far.lnk");
    fs::create_symlink("/etc/hostname", set / "host.lnk");
    fs::create_symlink(set / "gone.dat", set / "dangling.lnk");
    ASSERT_EQ(::mkfifo((set / "fifo").c_str(), 0600), 0);
    // The target decides, not where the link lies: near.lnk and far.lnk are both in the set, but
    // only the first leads to a file there. The path ending in ../other/far.dat begins with the
    // set's own path, so comparing prefixes without resolving it would wrongly accept it.
    const std::pair<const char*, bool> cases[] = {
        {"data.dat", true},  {"near.lnk", true},          {"sub/deep.dat", true}, {"far.lnk", false},
        {"host.lnk", false}, {"dangling.lnk", false},     {"fifo", false},        {"sub", false},
        {"gone.dat", false}, {"../other/far.dat", false},
    };
    for (const auto& [name, inside] : cases)
        EXPECT_EQ(regularFileInside(set.string(), (set / name).string()), inside) << name;
}

TEST(CreateFolder, SaysWhyItCannot) {
    TempDir dir;
    dir.write("file", "x");
    // Neither a nor b exists yet, so one call has to make both levels.
    EXPECT_EQ(createFolder((dir.path() / "a" / "b").string()), "");
    EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b"));
    // A regular file stands where a parent folder is needed, so the system's reason is "Not a
    // directory".
    const std::string blocked = (dir.path() / "file" / "sub").string();
    EXPECT_EQ(createFolder(blocked), "Cannot create folder " + blocked + ": Not a directory");
}

TEST(SameContent, ComparesBytes) {
    TempDir dir;
    dir.write("a", std::string(200000, 'x'));
    dir.write("b", std::string(200000, 'x'));
    // Same length as the others, 199999 + 1 bytes, and different only in the last one: comparing
    // sizes or just the beginning would not tell them apart.
    dir.write("c", std::string(199999, 'x') + "y");
    EXPECT_TRUE(sameContent((dir.path() / "a").string(), (dir.path() / "b").string()));
    EXPECT_FALSE(sameContent((dir.path() / "a").string(), (dir.path() / "c").string()));
    EXPECT_TRUE(sameContent((dir.path() / "a").string(), (dir.path() / "a").string()));
}

}  // namespace
}  // namespace zarp
