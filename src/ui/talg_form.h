#pragma once
// "Reconstruction algorithms and Light Response Function": the LRF panel (generation, span, files,
// plot, look-up at an offset) and the stretched centre-of-gravity group. The right column keeps room
// for the maximum-likelihood and least-squares groups.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/satellite_window.h"
#include "ui/talg_ml_ls_groups.h"
#include "ui/widgets/numeric_edit.h"

class QFormLayout;

namespace zarp {

class TAlgForm : public SatelliteWindow {
    Q_OBJECT
public:
    TAlgForm(RunState& s, WindowBus& bus, QWidget* parent = nullptr);

    void refresh() override;
    Changes shows() const override { return Change::Algorithms | Change::Lrf; }

    NumericEdit* edit(const QString& name) const { return edits_.value(name); }
    QPushButton* button(const QString& name) const { return buttons_.value(name); }
    QCheckBox* check(const QString& name) const { return checks_.value(name); }
    QLineEdit* eRespMode() const { return eRespMode_; }
    QLabel* lResponseReady() const { return lResponseReady_; }
    QLabel* lS() const { return lS_; }
    QPlainTextEdit* Memo1() const { return Memo1_; }
    QProgressBar* MemoProgress() const { return MemoProgress_; }
    QProgressBar* pbStrech() const { return pbStrech_; }
    // The column beside the LRF panel where the maximum-likelihood and least-squares groups go.
    QVBoxLayout* methodGroupsColumn() const { return methodGroups_; }
    // The "Maximum Likelihood" and "Least Squares" groups in that column.
    TAlgMlLsGroups* mlLsGroups() const { return mlLs_; }

    void sbGenRespClick();          // "Generate LRF"
    void bRespStopClick();          // "Stop"
    void sSaveRespClick();          // "Save LRF"
    void bSaveRespArrayClick();     // "Save 2D array"
    void Button1Click();            // "Plot LRF"
    void bShowRespClick();          // "Show LRF at the offset of:"
    void sbShowHideRespHitsDown();  // "Show expected PMT hits using LRF" pressed ...
    void sbShowHideRespHitsUp();    // ... and released

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Closing runs the validations of the search and fit fields; an error keeps the window open.
    void closeEvent(QCloseEvent* e) override;

private:
    NumericEdit* addEdit(QFormLayout* f, const QString& label, const QString& name, bool real,
                         const QString& unit = {});
    QPushButton* addButton(const QString& caption, const QString& name);
    QCheckBox* addCheck(const QString& caption, const QString& name);
    void commit(NumericEdit* e);
    void generate(std::optional<double> spanUm);
    void showProgress();  // gauge and memo; shows the window while a generation runs

    QMap<QString, NumericEdit*> edits_;
    QMap<QString, QPushButton*> buttons_;
    QMap<QString, QCheckBox*> checks_;
    QLineEdit* eRespMode_ = nullptr;
    QLabel* lResponseReady_ = nullptr;
    QLabel* lS_ = nullptr;
    QPlainTextEdit* Memo1_ = nullptr;
    QProgressBar* MemoProgress_ = nullptr;
    QProgressBar* pbStrech_ = nullptr;
    QVBoxLayout* methodGroups_ = nullptr;
    TAlgMlLsGroups* mlLs_ = nullptr;
    QTimer progressTimer_;
    bool followingGeneration_ = false;  // the window was shown for the generation under way
    bool hiddenBeforeGeneration_ = false;
    bool refreshing_ = false;
};

}  // namespace zarp
