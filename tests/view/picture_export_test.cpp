// Size, resolution and save dialog of the picture exports.

#include "session/export_commands.h"

#include <gtest/gtest.h>

#include "session/run_state.h"
#include "support/test_host.h"

namespace zarp {
namespace {

TEST(PictureExport, PixelsAndPrintedPoints) {
    PictureExportSettings e;  // 2x at 192 dpi: the screen's printed size
    EXPECT_EQ(exportedPixels(470, e.scale), 940);
    // Points are pixels * 72 / dpi: 470 * 2 = 940 pixels, and 940 * 72 / 192 = 352.5.
    EXPECT_EQ(exportedPoints(470, e), 352);  // 352.5, to even
    EXPECT_EQ(exportedPoints(370, e), 278);  // 277.5
    e.scale = 0.5;
    e.dpi = 300;
    EXPECT_EQ(exportedPixels(3, e.scale), 2);  // 1.5, to even
    // 0.5 would round to 0, so the result is raised to one pixel.
    EXPECT_EQ(exportedPixels(1, e.scale), 1) << "never empty";
    // 600 * 0.5 = 300 pixels at 300 dpi is one inch, or 72 points.
    EXPECT_EQ(exportedPoints(600, e), 72);
}

TEST(PictureExport, SizeInputKeepsTheValueInForceOnBadInput) {
    // One run of the two questions, size first and then resolution. An empty answer stands for a
    // cancelled dialog.
    struct Case {
        std::vector<std::optional<std::string>> answers;
        double scale;
        int dpi;
        // One message for each answer that is refused; cancelling gives none.
        size_t messages;
        // Whether a setting ends up different, not whether the dialogs were completed: entering
        // the values in force gives false, and a new size followed by a cancel gives true.
        bool changed;
    };
    const Case cases[] = {
        {{"3", "300"}, 3.0, 300, 0, true},        {{"2", "192"}, 2.0, 192, 0, false},
        {{"0.5", "36"}, 0.5, 36, 0, true},         // the lower limits
        {{"8", "2400"}, 8.0, 2400, 0, true},       // the upper limits
        {{"8.01", "35"}, 2.0, 192, 2, false},      // both outside
        {{"two", "150.5"}, 2.0, 192, 2, false},    // not a number, not whole
        {{"1,5", "150"}, 2.0, 150, 1, true},       // "." is the decimal point
        {{std::nullopt}, 2.0, 192, 0, false},      // cancelled: the resolution is not asked
        {{"4", std::nullopt}, 4.0, 192, 0, true},  // cancelled after the size
    };
    for (const Case& c : cases) {
        TestHost host;
        for (const auto& a : c.answers) host.dialogAnswers.push_back(a);
        // Fresh settings for each case, so a refused answer must leave the defaults of 2.0 and
        // 192.
        PictureExportSettings e;
        EXPECT_EQ(askPictureExportSize(host, e), c.changed) << c.answers[0].value_or("-");
        EXPECT_EQ(e.scale, c.scale) << c.answers[0].value_or("-");
        EXPECT_EQ(e.dpi, c.dpi) << c.answers[0].value_or("-");
        EXPECT_EQ(host.messages.size(), c.messages) << c.answers[0].value_or("-");
        // A refused size still leads to the resolution question, while a cancelled one ends the
        // sequence after a single question.
        EXPECT_EQ(host.questions.size(), c.answers.size());
    }
}

TEST(PictureExport, SaveDialogStartsInTheDataFolderThenWhereTheLastFileWent) {
    TestHost host;
    RunState s{host};
    s.ProgramDir = "/opt/zarp";
    PictureExportSettings e;
    // No answer is queued, so the dialog returns no path; what it was offered can still be
    // inspected.
    EXPECT_FALSE(choosePictureExportPath(s, e, "Save", "PDF document|*.pdf", "pdf", "graph"));
    EXPECT_EQ(host.dialogs.back().initialDir, "/opt/zarp") << "before start-up made the data folder";
    EXPECT_EQ(host.dialogs.back().fileName, "graph.pdf");
    s.WorkDir = "/data/day";
    host.dialogAnswers.push_back("/papers/fig/lrf.pdf");
    EXPECT_EQ(choosePictureExportPath(s, e, "Save", "PDF document|*.pdf", "pdf", "graph"),
              "/papers/fig/lrf.pdf");
    EXPECT_EQ(host.dialogs.back().initialDir, "/data/day");
    EXPECT_EQ(host.dialogs.back().defaultExt, "pdf");
    // The folder of the chosen file is remembered in the settings and from then on takes
    // precedence over the data folder.
    EXPECT_EQ(e.folder, "/papers/fig");
    host.dialogAnswers.push_back(std::nullopt);  // cancelled: the folder stays
    // A different file type with the same settings object, so the remembered folder carries over
    // from the PDF to the CSV export.
    EXPECT_FALSE(choosePictureExportPath(s, e, "Save", "CSV table|*.csv", "csv", "events"));
    EXPECT_EQ(host.dialogs.back().initialDir, "/papers/fig");
    EXPECT_EQ(e.folder, "/papers/fig");
}

TEST(PictureExport, OneLogLineAtTheTop) {
    TestHost host;
    RunState s{host};
    RichLog::Block b;
    b.add("earlier").newline();
    // An older entry has to be there first, otherwise adding at the top and at the end would look
    // the same.
    s.log.insertAtTop(b);
    logExportedFile(s, "Graph picture (PNG)", "/papers/fig/a.png");
    // rfind with position 0 can match only at the start, so this tests that the log begins with
    // the new line.
    EXPECT_EQ(s.log.plainText().rfind("Graph picture (PNG) saved to /papers/fig/a.png", 0), 0u)
        << s.log.plainText();
}

}  // namespace
}  // namespace zarp
