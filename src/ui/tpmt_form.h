#pragma once
// The PM table window: the centres of every PM in a grid that can be edited, extended, shortened,
// reordered and mirrored, PM positions files, and the overlap check of the current shape.

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "ui/satellite_window.h"

namespace zarp {

struct PmTableOutcome;

class TPMTform : public SatelliteWindow {
    Q_OBJECT
public:
    TPMTform(RunState& s, WindowBus& bus, QWidget* parent = nullptr);

    // Fills the grid from the PM table and shows the overlap check.
    void refresh() override;
    Changes shows() const override { return Change::Settings | Change::DetectorView; }
    void bringUp(WindowPanel) override;

    QTableWidget* sgPMTs() const { return sgPMTs_; }
    QLabel* labConflict() const { return labConflict_; }
    QPushButton* bAddPMT() const { return bAddPMT_; }
    QPushButton* bRemoveThisPMT() const { return bRemoveThisPMT_; }
    QAction* action(const QString& name) const;

    void bAddPMTClick();
    void bRemoveThisPMTClick();
    void LoadPMTsClick();
    void SavePMTClick();
    void InvertYClick();
    void miSwapXYClick();
    // A row dragged from `from` to `to` (1-based rows).
    void moveRow(int from, int to);
    // The PM of the selected row outlined on the detector view.
    void showSelectedPm();

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void cellEdited(QTableWidgetItem* item);
    void applyGrid();
    void fillGrid();
    void showOverlaps();
    void fitHeight();
    void done(const PmTableOutcome& o);

    QTableWidget* sgPMTs_ = nullptr;
    QLabel* labConflict_ = nullptr;
    QPushButton* bAddPMT_ = nullptr;
    QPushButton* bRemoveThisPMT_ = nullptr;
    QList<QAction*> actions_;
    QLayout* buttons_ = nullptr;
    bool filling_ = false;
    bool refuseClose_ = false;  // a cell edit was refused: the next close request is refused too
};

}  // namespace zarp
