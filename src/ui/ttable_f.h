#pragma once
// The node tables of the two filter polygons: one grid per polygon (header row, one row per node and
// an empty row after the last), edited cell by cell, and "Add node".

#include <QPushButton>
#include <QTableWidget>
#include <QVector>

#include "ui/satellite_window.h"

namespace zarp {

class TTableF : public SatelliteWindow {
    Q_OBJECT
public:
    TTableF(RunState& s, WindowBus& bus, QWidget* parent = nullptr);

    // Rebuilds both grids from the node lists (not while a cell is being edited).
    void refresh() override;
    // "Show nodes": the grids as the node lists are now.
    void bringUp(WindowPanel) override;
    Changes shows() const override { return Change::Settings | Change::DetectorView | Change::ParameterFile; }

    QTableWidget* sgCoG() const { return sgCoG_; }
    QTableWidget* sgML() const { return sgML_; }
    QPushButton* bCoGadd() const { return bCoGadd_; }
    QPushButton* Button1() const { return Button1_; }

    void bCoGaddClick();
    void Button1Click();
    // The cell (row, column) of a grid was left after editing: its text is checked and the nodes are
    // read back.
    void cellEdited(bool firstFilter, int row, int column);

private:
    QTableWidget* makeGrid(const char* name);
    void fillGrid(QTableWidget* g, bool firstFilter);
    void addNode(bool firstFilter);

    QTableWidget* sgCoG_ = nullptr;
    QTableWidget* sgML_ = nullptr;
    QPushButton* bCoGadd_ = nullptr;
    QPushButton* Button1_ = nullptr;
    // The texts the cells were given when the grids were built: what an entry that is refused gets back.
    QVector<QStringList> shownCoG_, shownML_;
    bool filling_ = false;
};

}  // namespace zarp
