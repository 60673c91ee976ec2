// The single-point run buttons of the main window: one event, N events, stop, the two saves and the
// log legend, with the results drawn on the detector view.

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "program_fixture.h"
#include "reconstruction/cog.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "ui/talg_form.h"
#include "ui/tf1.h"
#include "ui/tlsform.h"

namespace zarp {
namespace {

class SinglePointRuns : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (HasFatalFailure()) return;
        f1()->pcMain()->setCurrentIndex(1);  // "  Simulations  ", page "  Single point  "
        program->state().settings.menu.Autosafe2 = false;
    }
    QPushButton* button(const char* name) {
        auto* b = f1()->findChild<QPushButton*>(name);
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
};

TEST_F(SinglePointRuns, OneEventReportsAndEnablesSavePmtHits) {
    RunState& s = program->state();
    EXPECT_TRUE(button("bSimulateOneNeutron")->isEnabled());
    EXPECT_FALSE(button("bSAVEpmtHitsOne")->isEnabled());
    QTest::mouseClick(button("bSimulateOneNeutron"), Qt::LeftButton);
    EXPECT_TRUE(s.flags.SingleResultShown);
    EXPECT_EQ(s.log.paragraphs()[0].runs[0].text.substr(0, 26), "---Simulation # 1  Run # 1");
    EXPECT_TRUE(button("bSAVEpmtHitsOne")->isEnabled());
    EXPECT_TRUE(button("bSimulateOneNeutron")->isEnabled());  // the run bracket gave the controls back
    EXPECT_TRUE(s.detView.hasReconstructed);

    host.dialogAnswers.push_back(dir.str() + "/hits.dat");
    QTest::mouseClick(button("bSAVEpmtHitsOne"), Qt::LeftButton);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "hits.dat"));
    EXPECT_TRUE(s.flags.AdvanceSimNumber);
}

TEST_F(SinglePointRuns, NEventsRegisterDrawAndSave) {
    RunState& s = program->state();
    s.settings.sim.iNN = 30;
    QTest::mouseClick(button("bSimNneutr"), Qt::LeftButton);
    EXPECT_FALSE(button("bSimNneutr")->isChecked());  // released
    EXPECT_TRUE(s.flags.RepeatResultShown);
    EXPECT_EQ(s.events.records.size(), 30u);
    EXPECT_TRUE(button("bSaveNNdata")->isEnabled());
    // The detector view drew the events: some pixel of the picture carries the colour scale.
    TLSform* ls = program->detectorView();
    const QImage& pic = ls->picture();
    bool coloured = false;
    for (int y = 0; y < pic.height() && !coloured; ++y)
        for (int x = 0; x < pic.width() && !coloured; ++x) {
            const QColor c = pic.pixelColor(x, y);
            coloured = c.blue() == 255 && c.red() == 0 && c.green() < 255;  // low end of the scale
        }
    EXPECT_TRUE(coloured);

    host.dialogAnswers.push_back(dir.str() + "/rec.dat");
    QTest::mouseClick(button("bSaveNNdata"), Qt::LeftButton);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "rec.dat"));
}

TEST_F(SinglePointRuns, FiredSiPMPixelsAreDrawnInLime) {
    RunState& s = program->state();
    s.settings.det.cbxPMsi = 1;
    s.settings.sim.cbShowSiPMpixels = true;
    auto limePixels = [&] {
        const QImage& pic = program->detectorView()->picture();
        int n = 0;
        for (int y = 0; y < pic.height(); ++y)
            for (int x = 0; x < pic.width(); ++x) n += pic.pixel(x, y) == qRgb(0, 255, 0);
        return n;
    };
    QTest::mouseClick(button("bSimulateOneNeutron"), Qt::LeftButton);
    ASSERT_TRUE(s.flags.SingleResultShown);
    EXPECT_GT(limePixels(), 100);
    s.settings.sim.cbShowSiPMpixels = false;
    program->detectorView()->redraw();
    EXPECT_EQ(limePixels(), 0);
}

// A host whose window events run as in the program, so that a click on "Stop" reaches the run.
class PumpingHost : public TestHost {
public:
    void processEvents() override {
        TestHost::processEvents();
        QCoreApplication::processEvents();
    }
};

TEST(SinglePointStop, StopDuringTheRunEndsItWithoutStatistics) {
    TempDir dir;
    PumpingHost host;
    Program program(host, dir.str());
    ASSERT_TRUE(program.start());
    program.mainWindow()->pcMain()->setCurrentIndex(1);
    RunState& s = program.state();
    s.settings.sim.iNN = 10000;
    auto* stop = program.mainWindow()->findChild<QPushButton*>("bStopSingle");
    auto* simN = program.mainWindow()->findChild<QPushButton*>("bSimNneutr");
    ASSERT_TRUE(stop && simN);
    // Pressed once the events run (a press during the verbosity flash before them is cleared).
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (s.flags.RunInProgress && !s.events.records.empty()) QTest::mouseClick(stop, Qt::LeftButton);
    });
    presser.start(50);
    QTest::mouseClick(simN, Qt::LeftButton);
    EXPECT_FALSE(s.flags.RunInProgress);
    EXPECT_FALSE(s.flags.StopRequested);
    EXPECT_FALSE(s.flags.RepeatResultShown);
    EXPECT_GT(s.events.records.size(), 0u);
    EXPECT_LT(s.events.records.size(), 10000u);
    EXPECT_FALSE(program.mainWindow()->findChild<QPushButton*>("bSaveNNdata")->isEnabled());
    EXPECT_FALSE(simN->isChecked());
}

// The counter beside the gauge says how many of the N events were done; "Stop" writes it to the log.
TEST(SinglePointStop, CounterAndLogSayHowFarTheRunGot) {
    TempDir dir;
    PumpingHost host;
    Program program(host, dir.str());
    ASSERT_TRUE(program.start());
    Tf1* w = program.mainWindow();
    w->pcMain()->setCurrentIndex(1);
    RunState& s = program.state();
    s.settings.menu.Autosafe2 = false;
    s.settings.sim.iNN = 10000;
    auto* counter = w->findChild<QLabel*>("lRunCounter");
    ASSERT_NE(counter, nullptr);
    QString seen;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (!s.flags.RunInProgress || s.events.records.size() < 5) return;
        w->showProgress();  // as its timer does
        seen = counter->text();
        QTest::mouseClick(w->button("bStopSingle"), Qt::LeftButton);
    });
    presser.start(50);
    QTest::mouseClick(w->button("bSimNneutr"), Qt::LeftButton);
    ASSERT_FALSE(s.flags.RunInProgress);
    EXPECT_TRUE(seen.endsWith(" / 10000")) << seen.toStdString();
    const std::string done = std::to_string(s.events.records.size());
    EXPECT_EQ(counter->text().toStdString(), done + " / 10000");
    EXPECT_NE(s.log.plainText().find("Stopped after " + done + " of 10000 events"), std::string::npos);
}

// An LRF generation started in the algorithms window is shown by the main window's gauge too, and its
// "Stop" ends it: closing the algorithms window mid-generation leaves a "Stop" and the progress.
TEST(SinglePointStop, MainWindowStopsAGenerationOfTheClosedAlgorithmsWindow) {
    TempDir dir;
    PumpingHost host;
    Program program(host, dir.str());
    ASSERT_TRUE(program.start());
    Tf1* w = program.mainWindow();
    RunState& s = program.state();
    TAlgForm* alg = nullptr;
    for (QWidget* x : program.windows())
        if (auto* a = dynamic_cast<TAlgForm*>(x)) alg = a;
    ASSERT_NE(alg, nullptr);
    // A fine 2D table takes long enough to be caught midway.
    s.settings.alg.cbForce2Dresponse = true;
    s.settings.alg.iAreaStep = 50;
    alg->show();
    QString counterSeen;
    bool stopEnabled = false;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!s.lrf.GenerationRunning || s.lrf.GenerationProgress == 0) return;
        alg->close();
        w->showProgress();
        counterSeen = w->findChild<QLabel*>("lRunCounter")->text();
        stopEnabled = w->button("bStopSingle")->isEnabled();
        QTest::mouseClick(w->button("bStopSingle"), Qt::LeftButton);
    });
    sampler.start(20);
    QTest::mouseClick(alg->findChild<QPushButton*>("sbGenResp"), Qt::LeftButton);
    EXPECT_TRUE(counterSeen.startsWith("LRF ")) << counterSeen.toStdString();
    EXPECT_TRUE(stopEnabled);
    EXPECT_FALSE(s.flags.LrfReady);  // stopped
    EXPECT_FALSE(s.flags.RunInProgress);
}

// After a run of 1000 events the main window shows the report at the top of the log, the gauge full
// with its counter, and the run buttons in sight. With ZARP_SCREENSHOT naming a file, the window is
// also saved there as a picture (run under a display server to see it as the user does).
TEST(SinglePointReport, AfterAThousandEvents) {
    // The run's duration by the real clock, as the program measures it.
    class ClockHost : public TestHost {
    public:
        uint64_t tickMs() override {
            return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
        }
    };
    TempDir dir;
    ClockHost host;
    Program program(host, dir.str());
    ASSERT_TRUE(program.start());
    Tf1* w = program.mainWindow();
    w->pcMain()->setCurrentIndex(1);
    RunState& s = program.state();
    s.settings.menu.Autosafe2 = false;
    s.settings.sim.iNN = 1000;
    QTest::mouseClick(w->button("bSimNneutr"), Qt::LeftButton);
    ASSERT_TRUE(s.flags.RepeatResultShown);
    w->showProgress();
    EXPECT_EQ(w->findChild<QProgressBar*>("ProgressBar")->value(), 100);
    EXPECT_EQ(w->findChild<QLabel*>("lRunCounter")->text(), "1000 / 1000");
    const std::string log = s.log.plainText();
    EXPECT_EQ(log.rfind("---Simulation # 1  Run # 1", 0), 0u);
    EXPECT_NE(log.find("\nCenter of Gravity, 4 PMTs, 1000 events, 250000 photons/n, "), std::string::npos);
    if (const char* path = std::getenv("ZARP_SCREENSHOT")) {
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(QString::fromLocal8Bit(path)));
    }
}

TEST_F(SinglePointRuns, StopOutsideARunIsIgnored) {
    RunState& s = program->state();
    QTest::mouseClick(button("bStopSingle"), Qt::LeftButton);
    EXPECT_FALSE(s.flags.StopRequested);
    QTest::mouseClick(button("bSimulateOneNeutron"), Qt::LeftButton);
    EXPECT_TRUE(s.flags.SingleResultShown);
}

TEST_F(SinglePointRuns, LegendExplainsTheLog) {
    QTest::mouseClick(button("bLegend"), Qt::LeftButton);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.lastMessage().substr(0, 16), "      Log legend");
    EXPECT_NE(host.lastMessage().find("\"Show displacement-corrected reconstr.\""), std::string::npos);
}

// "Generate LRF" of the main window: the LRF of the set-up, in a run bracket, shown as ready by the
// algorithms window.
TEST_F(SinglePointRuns, GenerateLrfFromTheMainWindow) {
    RunState& s = program->state();
    TAlgForm* alg = nullptr;
    for (QWidget* w : program->windows())
        if (auto* a = dynamic_cast<TAlgForm*>(w)) alg = a;
    ASSERT_NE(alg, nullptr);
    ASSERT_FALSE(s.flags.LrfReady);
    QTest::mouseClick(button("bGenResponse"), Qt::LeftButton);
    EXPECT_TRUE(s.flags.LrfReady);
    EXPECT_GT(s.lrf.ResponseMaxIndex, 0);
    EXPECT_GT(s.lrf.CommonResponse[0], s.lrf.CommonResponse[s.lrf.ResponseMaxIndex]);
    EXPECT_TRUE(alg->check("cbResponseReady")->isChecked());
    EXPECT_FALSE(s.flags.RunInProgress);
    EXPECT_TRUE(button("bGenResponse")->isEnabled());
}

// The gauges move while the runs go, and "Stop" reaches the run: the main window's gauge during N
// events, the stretch gauge and its caption of the algorithms window during the automatic stretch
// evaluation. A sampler looks at the windows as the run processes window events; once it has seen a
// gauge between its ends it presses "Stop".
TEST(SinglePointProgress, GaugesMoveAndStopIsHeard) {
    struct Case {
        const char* name;
        bool stretch;
    };
    for (const Case c : {Case{"N events", false}, Case{"automatic stretch", true}}) {
        TempDir dir;
        PumpingHost host;
        Program program(host, dir.str());
        ASSERT_TRUE(program.start());
        Tf1* w = program.mainWindow();
        w->pcMain()->setCurrentIndex(1);
        RunState& s = program.state();
        s.settings.menu.Autosafe2 = false;
        s.settings.sim.iNN = 10000;
        TAlgForm* alg = nullptr;
        for (QWidget* x : program.windows())
            if (auto* a = dynamic_cast<TAlgForm*>(x)) alg = a;
        ASSERT_NE(alg, nullptr);
        if (c.stretch) {
            w->combo("coAlgorithmSelector")->setCurrentIndex(kStretchedCoG);
            Q_EMIT w->combo("coAlgorithmSelector")->activated(kStretchedCoG);
            alg->check("cbAutomaticStrech")->click();
            ASSERT_TRUE(s.settings.alg.cbAutomaticStrech) << c.name;
        }
        auto* gauge = c.stretch ? alg->findChild<QProgressBar*>("pbStrech")
                                : w->findChild<QProgressBar*>("ProgressBar");
        auto* caption = alg->findChild<QLabel*>("lS");
        ASSERT_TRUE(gauge && caption) << c.name;
        bool midway = false, calculating = false;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (!s.flags.RunInProgress) return;
            calculating = calculating || caption->text() == "Calculating strech data";
            if (gauge->value() > 0 && gauge->value() < 100) {
                midway = true;
                QTest::mouseClick(w->button("bStopSingle"), Qt::LeftButton);
            }
        });
        sampler.start(20);
        QTest::mouseClick(w->button("bSimNneutr"), Qt::LeftButton);
        EXPECT_TRUE(midway) << c.name;
        EXPECT_EQ(calculating, c.stretch) << c.name;
        EXPECT_FALSE(s.flags.RunInProgress) << c.name;
        EXPECT_FALSE(s.flags.RepeatResultShown) << c.name;  // stopped before its statistics
    }
}

}  // namespace
}  // namespace zarp
