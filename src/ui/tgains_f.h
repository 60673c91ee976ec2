#pragma once
// The window "Estimate gains using flood field illumination data": the three methods, their
// settings, the marking of central PMs and of sets of four PMs on the detector view, and "Estimate
// gains".

#include <QCheckBox>
#include <QComboBox>
#include <QMap>
#include <QPushButton>
#include <QString>

#include "ui/satellite_window.h"
#include "ui/widgets/numeric_edit.h"

namespace zarp {

class TGainsF : public SatelliteWindow {
    Q_OBJECT
public:
    TGainsF(RunState& s, WindowBus& bus, QWidget* parent = nullptr);

    void refresh() override;
    Changes shows() const override { return Change::Settings | Change::DetectorView; }

    NumericEdit* edit(const QString& name) const { return edits_.value(name); }
    QCheckBox* check(const QString& name) const { return checks_.value(name); }
    QPushButton* button(const QString& name) const { return buttons_.value(name); }
    QComboBox* cbDefinedQuartets() const { return cbDefinedQuartets_; }

    void EstimateGainsClick();
    // Commits a field; true when its text was accepted.
    bool commit(NumericEdit* e);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    NumericEdit* makeEdit(const QString& name, bool real);
    QCheckBox* makeCheck(const QString& caption, const QString& name);
    QPushButton* makeButton(const QString& caption, const QString& name);
    bool commitAll();

    QMap<QString, NumericEdit*> edits_;
    QMap<QString, QCheckBox*> checks_;
    QMap<QString, QPushButton*> buttons_;
    QComboBox* cbDefinedQuartets_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace zarp
