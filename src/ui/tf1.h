#pragma once
// The main window: detector set-up, simulation settings and commands, the log.

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QMap>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include "session/run_state.h"
#include "ui/area_scan_controls.h"
#include "ui/experimental_page.h"
#include "ui/mask_page.h"
#include "ui/widgets/numeric_edit.h"
#include "ui/widgets/rich_log_view.h"
#include "ui/window_bus.h"

class QFormLayout;
class QLabel;
class QProgressBar;

namespace zarp {

class Tf1 : public QMainWindow, public ProgramWindow {
    Q_OBJECT
public:
    Tf1(RunState& state, WindowBus& bus, QWidget* parent = nullptr);

    // Shows the settings, enabled states and result commands of the state.
    void refresh() override;
    Changes shows() const override {
        return Change::Settings | Change::Schematic | Change::SignalDistribution;
    }
    // The experimental-data page draws a due signal distribution.
    void refreshFor(Changes c) override;
    void bringUp(WindowPanel panel) override {
        show();
        raise();
        if (panel == WindowPanel::CutOffs) showCutOffs();
    }
    void showCutOffs();

    NumericEdit* edit(const QString& name) const { return edits_.value(name); }
    QCheckBox* check(const QString& name) const { return checks_.value(name); }
    QComboBox* combo(const QString& name) const { return combos_.value(name); }
    QPushButton* button(const QString& name) const { return buttons_.value(name); }
    QAction* action(const QString& name) const { return actions_.value(name); }
    QTabWidget* pcMain() const { return pcMain_; }
    QTabWidget* pcSimType() const { return pcSimType_; }
    ExperimentalPage* experimentalPage() const { return expPage_; }
    MaskPage* maskPage() const { return maskPage_; }

    // The gauge and the counter of the run that holds the program (a timer calls it while runs
    // process window events).
    void showProgress();

    // The two layouts of the window.
    void setVerticalOrientation(bool vertical);
    bool verticalOrientation() const { return state_.settings.menu.VerticalOrientation; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    NumericEdit* addEdit(QFormLayout* f, const QString& label, const QString& name, const QString& unit = {});
    QCheckBox* makeCheck(const QString& caption, const QString& name);
    QCheckBox* addCheck(QBoxLayout* l, const QString& caption, const QString& name);
    QCheckBox* addCheck(QFormLayout* f, const QString& caption, const QString& name);
    QComboBox* addCombo(QFormLayout* f, const QString& label, const QString& name, const QStringList& items);
    QPushButton* addButton(QBoxLayout* l, const QString& caption, const QString& name, bool built);
    void commit(NumericEdit* e);
    void typingStarted(NumericEdit* e);
    void choiceChanged(const QString& name, int value);
    void buildMenus();
    QWidget* buildDetectorPage();
    QWidget* buildSimulationPage();
    void buildRandomGenerators(QFormLayout* f);  // page " Misc": generator choice, seed, tests
    void runGeneratorTest(bool phi);
    void buildResponseMenus();  // "Configure" of the PM response options: load and show the data
    void refreshResponseControls();
    void responseSettingsChanged();  // expected photoelectrons follow the source and the options
    void showAreaResponses();        // the detector view's area-response panel

    RunState& state_;
    QTabWidget* pcMain_ = nullptr;
    QTabWidget* pcSimType_ = nullptr;
    ExperimentalPage* expPage_ = nullptr;
    QList<QBoxLayout*> halves_;  // the two halves of each page: stacked or side by side
    QMap<QString, NumericEdit*> edits_;
    QMap<QString, QCheckBox*> checks_;
    QMap<QString, QComboBox*> combos_;
    QMap<QString, QPushButton*> buttons_;
    QMap<QString, QAction*> actions_;
    QSlider* tbDisplayVerbosity_ = nullptr;
    QProgressBar* ProgressBar_ = nullptr;
    QLabel* lRunCounter_ = nullptr;  // "k / N" beside the gauge
    QTimer progressTimer_;
    QWidget* gbSiPM_ = nullptr;
    QLabel* imDet_ = nullptr;  // the schematic of the gas cell
    QLineEdit* ePixels_ = nullptr;
    QLineEdit* ePixelSize_ = nullptr;
    QLineEdit* eCPUcores_ = nullptr;
    AreaScanControls* areaControls_ = nullptr;  // the area page's scan, maps and correction field
    MaskPage* maskPage_ = nullptr;              // the mask page's runs, logger and saves
    QSpinBox* iPMTNcog_ = nullptr;
    QLineEdit* eAreaCoGx_ = nullptr;
    QLineEdit* eAreaCoGy_ = nullptr;
    RichLogView* re1_ = nullptr;
    // Controls of subsystems not built yet: shown, disabled.
    QSet<QString> notBuilt_;
    bool refreshing_ = false;
};

}  // namespace zarp
