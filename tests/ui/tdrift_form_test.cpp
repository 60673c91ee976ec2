// The capture and drift window on the offscreen platform: its controls by name, the commits and
// choices reaching the engine, the values shown, the event file, the look-ups and the generator test.

#include "ui/tdrift_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QTest>

#include "session/drift_fields.h"
#include "session/main_fields.h"
#include "support/recording_bus.h"
#include "support/recording_plotter.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "ui/tcalc_form.h"

namespace zarp {
namespace {

// The form is built last, in SetUp, because the program directory and the plotter must be in the
// state before it. Being declared last it is also destroyed first, while the state and the bus it
// was given still exist. The bus only records, so a test that changes the state behind the form's
// back has to call refreshFor itself.
class DriftWindow : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    RecordingPlotter plotter;
    std::unique_ptr<TDriftForm> form;
    void SetUp() override {
        // The look-ups read their data tables under this directory, so the tests run on the files
        // of the source tree.
        s.ProgramDir = ZARP_SOURCE_DIR;
        s.graph.plotter = &plotter;
        plotter.graph = &s.graph;
        form = std::make_unique<TDriftForm>(s, bus);
    }
    // Setting the text does not commit it; the signal emitted afterwards does, as a key press
    // would.
    void type(const QString& field, const QString& text) {
        NumericEdit* e = form->edit(field);
        e->setText(text);
        Q_EMIT e->commitRequested(e);
    }
    QString shownText(const char* name) { return form->shown(name)->text(); }
};

TEST_F(DriftWindow, ControlsCarryTheirNamesAndDefaults) {
    EXPECT_EQ(form->windowTitle(), "Neutron capture and electron drift");
    // The names come from the session's own list, so a field added there without a control of the
    // same name fails here.
    for (const std::string& n : driftFields())
        EXPECT_NE(form->findChild<NumericEdit*>(QString::fromStdString(n)), nullptr) << n;
    const std::pair<const char*, const char*> edits[] = {
        {"eNeutrWave", "1.8"},
        {"eTanX", "0"},
        {"eTanY", "0"},
        {"iDeltaX", "0"},
        {"iDeltaY", "0"},
        {"iCurNIndex", "1"},
        {"eSourceDistance", "10000"},
        {"eDriftSpeed", "13"},
        {"eDtrans", "0.00012"},
    };
    for (const auto& [name, text] : edits) EXPECT_EQ(form->edit(name)->text(), text) << name;
    // These show results and file data; being read-only, they can change only through the program.
    for (const char* n :
         {"eNeutronCrossSection", "eMeanFreePath", "eFractionCaptured", "eEventFileName", "eTotEvents",
          "eCurNData", "eRMSdev", "eTotDens", "eEoverN", "ePrimElAtMS", "eSecPhPrimEl"}) {
        QLineEdit* e = form->findChild<QLineEdit*>(n);
        ASSERT_NE(e, nullptr) << n;
        EXPECT_TRUE(e->isReadOnly()) << n;
    }
    const std::pair<const char*, const char*> boxes[] = {
        {"cbMonochromNeutrons", "Monochromatic neutrons"},
        {"cbFromEventFile", "Neutron data from event file"},
        {"cbSimEleDrift", "Simulate transverse diffusion"},
    };
    for (const auto& [name, caption] : boxes) EXPECT_EQ(form->box(name)->text(), caption);
    EXPECT_TRUE(form->box("cbMonochromNeutrons")->isChecked());
    EXPECT_FALSE(form->box("cbFromEventFile")->isChecked());
    const std::pair<const char*, const char*> buttons[] = {
        {"SpeedButton1", "Test neutron generator"},
        {"bRecDriftVfromCF4", "Evaluate base on pure CF4 data"},
        {"bRecDriftVfromHe50CF4", "Evaluate based on 50% He - 50% CF4 data"},
        {"bRecDtFromPurCF4", "Evaluate based on pure CF4 Dt/w data"},
        {"bSetCalc", "Set"},
        {"bSetPhPerPrEl", "Set"},
    };
    for (const auto& [name, caption] : buttons) EXPECT_EQ(form->button(name)->text(), caption) << name;
    EXPECT_EQ(form->button("bRecDtFromPurCF4")->toolTip(), "Have to re-evaluate after changing w!");
    EXPECT_EQ(form->pcMonoType()->tabText(0), "  Parallel beam of neutrons   ");
    EXPECT_EQ(form->pcMonoType()->tabText(1), "     Point source of neutrons    ");
    EXPECT_EQ(form->pcMonoType()->currentIndex(), 0);
    EXPECT_EQ(form->cbDistUnits()->count(), 3);
    // With no event file open there is no record to choose, so the index stays disabled.
    EXPECT_FALSE(form->edit("iCurNIndex")->isEnabled());
}

TEST_F(DriftWindow, OpeningShowsTheEngineValues) {
    form->bringUp(WindowPanel::Whole);
    // Each text is compared with what the session formats for the same name. This tests that the
    // right value lands in the right field, not the physics behind it.
    for (const char* n : {"eNeutronCrossSection", "eMeanFreePath", "eFractionCaptured", "eRMSdev", "eTotDens",
                          "eEoverN", "ePrimElAtMS", "eSecPhPrimEl"})
        EXPECT_EQ(shownText(n).toStdString(), driftDisplayText(s, n)) << n;
    // Two empty texts would also be equal, so one value is checked to be there at all.
    EXPECT_FALSE(shownText("eMeanFreePath").isEmpty());
    // A change of the gas in the main window reaches the shown values.
    const QString density = shownText("eTotDens");
    // This commit goes to the session and not through the form, so the form still shows the old
    // density until it is told of the change.
    commitField(s, "iCF4P", "3");
    form->refreshFor(Change::Settings);
    EXPECT_NE(shownText("eTotDens"), density);
    EXPECT_EQ(shownText("eTotDens").toStdString(), driftDisplayText(s, "eTotDens"));
}

TEST_F(DriftWindow, CommitsReachTheEngineAndShowItsMessages) {
    form->bringUp(WindowPanel::Whole);
    const QString fraction = shownText("eFractionCaptured");
    type("eTanX", "1");
    EXPECT_EQ(s.settings.drift.eTanX.value, 1.0);
    // Only a change is asked for, which shows that the derived values are worked out again on a
    // commit.
    EXPECT_NE(shownText("eFractionCaptured"), fraction);
    // Corrections differ by field: a wavelength of 40 is cut to the library's maximum of 20, a
    // drift speed of -1 brings back the earlier 13, and a source position that is no number
    // becomes 0.
    type("eNeutrWave", "40");
    EXPECT_EQ(host.lastMessage(), "Current wavelength is above the maximum value in the library file!");
    EXPECT_EQ(form->edit("eNeutrWave")->text(), "20");
    EXPECT_EQ(s.settings.drift.eNeutrWave.value, 20.0);
    type("eDriftSpeed", "-1");
    EXPECT_EQ(host.lastMessage(), "Electron drift speed should be positive. Resetting!");
    EXPECT_EQ(form->edit("eDriftSpeed")->text(), "13");
    type("iDeltaX", "x");
    EXPECT_EQ(host.lastMessage(), "Invalid Source X-position. Setting to 0");
    type("eSourceDistance", "2.5");
    form->pcMonoType()->setCurrentIndex(1);
    EXPECT_EQ(s.settings.drift.pcMonoType, 1);
    form->cbDistUnits()->setCurrentIndex(2);
    EXPECT_EQ(s.settings.drift.cbDistUnits, 2);
    EXPECT_GT(bus.count(Change::Capture), 0);
}

TEST_F(DriftWindow, TheDiffusionBoxIsTheMainWindowSwitch) {
    form->box("cbSimEleDrift")->click();
    EXPECT_TRUE(s.settings.sim.cbFsimEleDrift);
    EXPECT_TRUE(s.settings.sim.cbDrift);  // diffusion needs the capture
    EXPECT_GT(bus.count(Change::Settings), 0);
    // Switching the capture off has to take the diffusion with it, the reverse of the rule above.
    // The box shows this only after the refresh.
    setChoice(s, "cbDrift", 0);
    form->refreshFor(Change::Settings);
    EXPECT_FALSE(form->box("cbSimEleDrift")->isChecked());
}

TEST_F(DriftWindow, TheEventFileIsOpenedAndItsRecordsSelected) {
    TempDir dir;
    // Three records, one to a line, with five numbers each.
    dir.write("n.dat", "100 200 0.1 0 1.8\n-300 400 0 0.2 2.5\n500 -600 0 0 4\n");
    // The answer must be queued before the click, because the click itself asks the host for a
    // file name.
    host.dialogAnswers.push_back(dir.str() + "/n.dat");
    form->box("cbFromEventFile")->click();
    EXPECT_TRUE(form->box("cbFromEventFile")->isChecked());
    EXPECT_FALSE(form->box("cbMonochromNeutrons")->isChecked());
    EXPECT_EQ(shownText("eTotEvents"), "3");
    EXPECT_EQ(shownText("eEventFileName").toStdString(), dir.str() + "/n.dat");
    EXPECT_EQ(shownText("eCurNData"), "100 200 0.1 0 1.8");
    EXPECT_TRUE(form->edit("iCurNIndex")->isEnabled());
    // An index past the end is cut to the last record: 5 of 3 becomes 3, and the shown data
    // follow.
    type("iCurNIndex", "5");
    EXPECT_EQ(form->edit("iCurNIndex")->text(), "3");
    EXPECT_EQ(shownText("eCurNData"), "500 -600 0 0 4");
    // Monochromatic neutrons again: the file is closed.
    form->box("cbMonochromNeutrons")->click();
    EXPECT_FALSE(form->box("cbFromEventFile")->isChecked());
    EXPECT_EQ(shownText("eTotEvents"), "");
    EXPECT_FALSE(form->edit("iCurNIndex")->isEnabled());
    // An unreadable file: the message, and the box stays clear.
    dir.write("bad.dat", "1 2\n");
    host.dialogAnswers.push_back(dir.str() + "/bad.dat");
    form->box("cbFromEventFile")->click();
    EXPECT_EQ(host.lastMessage(), "Error loading event file!");
    EXPECT_FALSE(form->box("cbFromEventFile")->isChecked());
    EXPECT_TRUE(form->box("cbMonochromNeutrons")->isChecked());
}

TEST_F(DriftWindow, TheLookUpsWriteTheFieldsOrShowTheirMessage) {
    // 2000 V/cm in 2 bar at 24 C is about 4 Td: inside both tables.
    form->button("bRecDriftVfromCF4")->click();
    EXPECT_TRUE(host.messages.empty());
    // The expected value comes from the same look-up with the same reduced field. As a check of
    // its size: 2 bar at 297 K is about 4.9e19 molecules per cubic centimetre, and 2000 / 4.9e19
    // is 4.1e-17 V cm2, or 4.1 Td.
    const DriftLookup w = EvalDriftSpeed(s.ProgramDir, false, s.physics.EoverN);
    ASSERT_TRUE(w.value);
    EXPECT_EQ(form->edit("eDriftSpeed")->text().toStdString(), formatGeneral(*w.value, 3));
    EXPECT_EQ(s.settings.drift.eDriftSpeed.text, formatGeneral(*w.value, 3));
    form->button("bRecDtFromPurCF4")->click();
    EXPECT_TRUE(host.messages.empty());
    // The drift speed used here is the one the first button has just stored, already rounded to
    // its text, and not *w.value. The two clicks therefore cannot change places without changing
    // the expected result.
    const DriftLookup dt = EvalDt(s.ProgramDir, s.physics.EoverN, s.settings.drift.eDriftSpeed.value, 2000.0);
    ASSERT_TRUE(dt.value);
    EXPECT_EQ(form->edit("eDtrans")->text().toStdString(), formatExponent(*dt.value, 3));
    EXPECT_EQ(shownText("eRMSdev").toStdString(), driftDisplayText(s, "eRMSdev"));
    // A reduced field far above every table gives the look-ups' messages.
    commitField(s, "eDriftField", "1e9");
    form->button("bRecDriftVfromHe50CF4")->click();
    EXPECT_EQ(host.lastMessage(), "E/N is outside of the database range");
    form->button("bRecDtFromPurCF4")->click();
    EXPECT_EQ(host.lastMessage(), "Not possible to evaluate Dt: E/N is outside of the database range");
}

TEST_F(DriftWindow, TheGeneratorTestDrawsTheDepthDistribution) {
    form->button("SpeedButton1")->click();
    EXPECT_EQ(plotter.kind, "Neutron generator");
    EXPECT_EQ(plotter.xCaption, "Distance");
    EXPECT_EQ(plotter.yCaption, "Events per bin, a.u.");
    // Stops the test before max_element on an empty list would give an iterator that must not be
    // dereferenced.
    ASSERT_FALSE(plotter.y.empty());
    // Captures crowd towards the entrance of the gap: the first bin is the largest.
    EXPECT_DOUBLE_EQ(*std::max_element(plotter.y.begin(), plotter.y.end()), 1.0);
    // The second bin is compared with the last but one, which leaves the two bins at the edges out
    // of the comparison.
    EXPECT_GT(plotter.y[1], plotter.y[plotter.y.size() - 2]);
}

TEST_F(DriftWindow, TheSetButtonsOpenThePhotonsPerNeutronWindow) {
    // Nothing opens here: the bus keeps the requests in the order of the clicks, each with the
    // group of fields to point out.
    form->button("bSetCalc")->click();
    form->button("bSetPhPerPrEl")->click();
    ASSERT_EQ(bus.shown.size(), 2u);
    EXPECT_EQ(bus.shown[0], std::make_pair(WindowKey::TCalcForm, WindowPanel::PrimaryElectronFields));
    EXPECT_EQ(bus.shown[1], std::make_pair(WindowKey::TCalcForm, WindowPanel::PhotonsPerElectronFields));
}

TEST_F(DriftWindow, ThePhotonsPerNeutronWindowFlashesTheFieldsAsked) {
    TCalcForm calc{s, bus};
    calc.bringUp(WindowPanel::PrimaryElectronFields);
    EXPECT_TRUE(calc.isVisible());
    for (const char* f : {"Edit3", "iW", "eCollectionFactor"}) EXPECT_TRUE(calc.edit(f)->highlighted()) << f;
    for (const char* f : {"iGain", "iPhEl"}) EXPECT_FALSE(calc.edit(f)->highlighted()) << f;
    // Twice on and off, then back to normal for good (a field without the focus).
    NumericEdit* iW = calc.edit("iW");
    // The first highlight is already on, so the waits follow the rest of the flashing: off, on,
    // off. Each wait ends as soon as its state is seen, and 5000 ms is only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !iW->highlighted(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return iW->highlighted(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !iW->highlighted(); }, 5000));
    // A further flash would show within this pause, so the check after it tells the end from
    // another gap between flashes.
    QTest::qWait(300);
    EXPECT_FALSE(iW->highlighted());
    calc.bringUp(WindowPanel::PhotonsPerElectronFields);
    EXPECT_TRUE(calc.edit("iGain")->highlighted());
    EXPECT_TRUE(calc.edit("iPhEl")->highlighted());
    EXPECT_FALSE(calc.edit("iW")->highlighted());
    // Brought up, the window took the focus: its field commits on losing it, while the window is whole.
    if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    calc.hide();
}

TEST_F(DriftWindow, TheWindowStaysOpenWhileAFieldNeededACorrection) {
    form->show();
    // The text is set but not committed, so it is the closing that has to commit it. The 0 is
    // refused and corrected, and the window stays open for the user to see that. The second
    // attempt finds a valid value and goes through.
    form->edit("eDtrans")->setText("0");
    // A QCloseEvent starts out accepted, so finding it not accepted proves that the window refused
    // it. sendEvent returns after the handler has run, and the flag can be read at once.
    QCloseEvent refused;
    QCoreApplication::sendEvent(form.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(host.lastMessage(), "Transverse diffusion coefficient should be positive. Resetting!");
    QCloseEvent accepted;
    QCoreApplication::sendEvent(form.get(), &accepted);
    EXPECT_TRUE(accepted.isAccepted());
}

}  // namespace
}  // namespace zarp
