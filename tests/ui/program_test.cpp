// The program's refresh routine: a command in one window changes what another window shows, and that
// window shows it with no wiring between the two.

#include "ui/program.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <ostream>
#include <stdexcept>

#include "program_fixture.h"
#include "session/main_fields.h"
#include "ui/detector_view/detector_painter.h"
#include "view/detector_view_geometry.h"

namespace zarp {
namespace {

// Searches the program's windows by dynamic type and returns the first match, or null when there
// is none.
template <class W>
W* windowOf(Program& p) {
    for (QWidget* w : p.windows())
        if (auto* found = dynamic_cast<W*>(w)) return found;
    return nullptr;
}

// Emits the commit signal by hand in place of a user finishing the entry, so no key or focus
// events are needed.
void commit(NumericEdit* e, const QString& text) {
    e->setText(text);
    Q_EMIT e->commitRequested(e);
}

QString mainField(Program& p, const char* name) {
    return p.mainWindow()->edit(name)->text();
}

// Reduces a picture to a short string so that it fits the text comparison of Crossing. The raw
// buffer is hashed, so equal keys are expected only from pictures of the same format and row
// layout.
QString pictureKey(const QImage& img) {
    return QString::number(qHashBits(img.constBits(), static_cast<size_t>(img.sizeInBytes())), 16);
}

// A command in window A (after an optional preparation), what window B shows, and what it should show.
struct Crossing {
    const char* name;
    // May be null. It runs before the first reading of shown, so its own effects do not count as
    // the change under test.
    void (*prepare)(Program&);
    void (*act)(Program&);
    QString (*shown)(Program&);
    // Called after act. It takes the expected text from the run state, or from a repaint of it,
    // and not from window B.
    QString (*truth)(Program&);
};

// The lambdas capture nothing, which lets them convert to the plain function pointers of Crossing;
// all they need comes through the Program argument.
const Crossing kCrossings[] = {
    {"LightYieldAcceptToMainPhotons", nullptr,
     [](Program& p) {
         auto* calc = windowOf<TCalcForm>(p);
         calc->show();
         commit(calc->edit("iGain"), "140");
         calc->Button1Click();
     },
     [](Program& p) { return mainField(p, "iNE"); },
     [](Program& p) { return QString::number(p.state().settings.sim.iNE); }},
    {"MainSmearingSwitchToLightYield",
     [](Program& p) {
         p.mainWindow()->check("cbApplySmearingMain")->setChecked(true);  // brings the window up
         windowOf<TCalcForm>(p)->hide();
     },
     [](Program& p) { p.mainWindow()->check("cbApplySmearingMain")->setChecked(false); },
     [](Program& p) { return QString::number(windowOf<TCalcForm>(p)->cbActivateSmearing()->isChecked()); },
     [](Program& p) { return QString::number(p.state().settings.sim.cbApplySmearingMain); }},
    {"DarkCountCopyToMainProbability", nullptr,
     [](Program& p) {
         auto* dark = windowOf<TDarkCountF>(p);
         commit(dark->eTotalRate(), "2000");
         dark->bCopyClick();
     },
     [](Program& p) { return mainField(p, "edarkCountProbability"); },
     [](Program& p) { return QString::fromStdString(p.state().settings.det.edarkCountProbability.text); }},
    {"DetectorViewSourceClickToMainSource", nullptr,
     [](Program& p) {
         TLSform* ls = p.detectorView();
         ls->chooseMode(ViewMode::PointSource);
         // The press needs a pixel, so the detector point (5000, 3000) is converted with the
         // view's current settings and picture size.
         const ViewTransform t =
             viewTransform(p.state().detView, ls->picture().width(), ls->picture().height());
         const PixelPoint at = t.toPicture(5000, 3000);
         ls->picturePressed({at.x, at.y}, Qt::LeftButton, {});
     },
     [](Program& p) { return mainField(p, "iSH") + " " + mainField(p, "iSV"); },
     [](Program& p) {
         // The stored source is compared, not the literals 5000 and 3000, because going through a
         // whole pixel can shift the point slightly.
         const auto& sim = p.state().settings.sim;
         return QString::number(sim.iSH) + " " + QString::number(sim.iSV);
     }},
    {"GraphExportToMainSimNumber", nullptr, [](Program& p) { p.graphWindow()->exportImage(false); },
     [](Program& p) { return mainField(p, "SimNumber"); },
     [](Program& p) { return QString::number(p.state().settings.sim.SimNumber); }},
    {"MainPageToDetectorView", nullptr, [](Program& p) { p.mainWindow()->pcMain()->setCurrentIndex(1); },
     [](Program& p) { return pictureKey(p.detectorView()->picture()); },
     [](Program& p) {
         // The copy brings the right size and format. QImage detaches on writing, so painting on
         // it leaves the view's own picture as it was.
         QImage fresh = p.detectorView()->picture();
         paintDetectorView(fresh, p.state());
         return pictureKey(fresh);
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Crossing. Failure messages then show the row's name instead of its bytes.
void PrintTo(const Crossing& c, std::ostream* os) {
    *os << c.name;
}

class WindowToWindow : public ProgramFixture, public ::testing::WithParamInterface<Crossing> {};

TEST_P(WindowToWindow, TheOtherWindowShowsTheNewState) {
    const Crossing& c = GetParam();
    if (c.prepare) c.prepare(*program);
    const QString before = c.shown(*program);
    c.act(*program);
    const QString after = c.shown(*program);
    // Both checks are needed: this one fails if the act changed nothing, the next if the window
    // shows a wrong value. In the smearing row the text must go from "1" to "0", and the state
    // must also give "0".
    EXPECT_NE(after, before);
    EXPECT_EQ(after, c.truth(*program));
}

INSTANTIATE_TEST_SUITE_P(Program, WindowToWindow, ::testing::ValuesIn(kCrossings),
                         [](const ::testing::TestParamInfo<Crossing>& i) {
                             // The row name becomes part of the test name, so it must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(i.param.name);
                         });

// A parameter file read closes the windows of one-off work; the others stay where they are.
using ParameterFileRead = ProgramFixture;

TEST_F(ParameterFileRead, ClosesTheOneOffWindows) {
    const std::string path = (dir.path() / "set.ini").string();
    // The answer is queued before the trigger because the save dialog takes it during the call.
    // The file saved here is the one loaded below.
    host.dialogAnswers = {path};
    f1()->action("Saveparameters1")->trigger();
    auto* alg = windowOf<TAlgForm>(*program);
    auto* calc = windowOf<TCalcForm>(*program);
    auto* wave = windowOf<TWaveF>(*program);
    // All four are shown first, so a window found hidden afterwards was closed by the load. The
    // algorithms window is the one of them that must stay.
    for (QWidget* w : std::initializer_list<QWidget*>{alg, calc, wave, program->graphWindow()}) w->show();
    host.dialogAnswers = {path};
    f1()->action("Loadparameters1")->trigger();
    EXPECT_TRUE(alg->isVisible());
    EXPECT_FALSE(calc->isVisible());
    EXPECT_FALSE(wave->isVisible());
    EXPECT_FALSE(program->graphWindow()->isVisible());
    EXPECT_TRUE(ls()->isVisible());
}

// A failure that escapes a window's handler ends what the handler started: the user is told, the
// run bracket is closed and the program goes on with its set-up.
TEST_F(ProgramFixture, FailureEscapingAHandlerEndsItsCommandOnly) {
    RunState& s = program->state();
    // A value set before the failure, read again at the end to show that the set-up survived.
    commitField(s, "iNN", "250");
    // The timer makes the exception arise during event delivery, as in a real handler, and not in
    // the test body. It fires in the processEvents call below.
    QTimer::singleShot(0, [&s] {
        // Opens a run that the throw leaves open, so only the failure handling can clear
        // RunInProgress and give the host its closing call.
        BeginRun(s, 1);
        throw std::length_error("vector::_M_default_append");
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(host.lastMessage(),
              "The command failed (vector::_M_default_append). It was stopped; the set-up is kept.");
    EXPECT_FALSE(s.flags.RunInProgress);
    EXPECT_FALSE(host.bracket.back());
    EXPECT_EQ(s.settings.sim.iNN, 250);
    EXPECT_TRUE(s.canStartRun());
}

}  // namespace
namespace {

// The detector view has no close box; hidden or minimised, the main window's menu brings it back.
TEST_F(ProgramFixture, DetectorViewCanAlwaysBeShownAgain) {
    QAction* show = f1()->findChild<QAction*>("ShowDetectorView1");
    ASSERT_NE(show, nullptr);
    ls()->hide();
    show->trigger();
    EXPECT_TRUE(ls()->isVisible());
    ls()->setWindowState(Qt::WindowMinimized);
    show->trigger();
    // The window state is a set of flags, so only the minimised bit is tested. Qt counts a
    // minimised window as visible, so isVisible alone would not prove that it was restored.
    EXPECT_FALSE(ls()->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(ls()->isVisible());
}

}  // namespace
}  // namespace zarp
