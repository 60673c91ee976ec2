#pragma once
// The filter controls of the experimental-data page: the "  Spatial filters  " tab, the energy
// filter group of the "   Energy   " tab and the "   Chi-square filter   " tab. Each is a widget of
// its own that the page places; they forward every click and entry to the engine and show the
// outcome.

#include <QCheckBox>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>

#include "session/filter_commands.h"
#include "session/run_state.h"
#include "ui/widgets/numeric_edit.h"
#include "ui/window_bus.h"

namespace zarp {

// What the three widgets share: the commit of their fields and the report of their commands.
class FilterControlsBase : public QWidget {
    Q_OBJECT
public:
    FilterControlsBase(RunState& s, WindowBus& bus, QWidget* parent);
    // Shows the settings again (the page calls it when it refreshes).
    virtual void refresh() = 0;
    NumericEdit* edit(const QString& name) const { return edits_.value(name); }
    QPushButton* button(const QString& name) const { return buttons_.value(name); }

protected:
    NumericEdit* addEdit(const QString& name, bool real);
    QPushButton* addButton(const QString& caption, const QString& name);
    void commit(NumericEdit* e);
    // Reports a command's changes and shows the settings again.
    void report(const FilterCommandResult& r);
    virtual void flash(bool /*firstFilter*/) {}

    RunState& state_;
    WindowBus& bus_;
    QMap<QString, NumericEdit*> edits_;
    QMap<QString, QPushButton*> buttons_;
};

// "  Spatial filters  ": the first filter (after CoG) and the second (after ML/LS), the filters file.
class SpatialFiltersTab : public FilterControlsBase {
    Q_OBJECT
public:
    SpatialFiltersTab(RunState& s, WindowBus& bus, QWidget* parent = nullptr);
    void refresh() override;

    QCheckBox* activate(bool firstFilter) const { return firstFilter ? cbAfterCoGfilter_ : cbAfterMLfilter_; }
    QRadioButton* round(bool firstFilter) const { return firstFilter ? rbAfterCoGRound_ : rbAfterMLRound_; }
    QCheckBox* square(bool firstFilter) const { return firstFilter ? cbAfterCoGSquare_ : cbAfterMLSquare_; }
    QCheckBox* polygon(bool firstFilter) const {
        return firstFilter ? cbAfterCoGPolygon_ : cbAfterMLPolygon_;
    }
    QToolButton* defineButton(FilterDefine d) const { return defines_.value(static_cast<int>(d)); }

protected:
    void flash(bool firstFilter) override;
    // While the tab is shown the detector view draws both filters, acting or not.
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QWidget* buildFilter(bool firstFilter);
    void defineClicked(FilterDefine d, bool down);

    QCheckBox *cbAfterCoGfilter_ = nullptr, *cbAfterMLfilter_ = nullptr;
    QRadioButton *rbAfterCoGRound_ = nullptr, *rbAfterMLRound_ = nullptr;
    QCheckBox *cbAfterCoGSquare_ = nullptr, *cbAfterMLSquare_ = nullptr;
    QCheckBox *cbAfterCoGPolygon_ = nullptr, *cbAfterMLPolygon_ = nullptr;
    QMap<int, QToolButton*> defines_;
};

// The energy filter of the "   Energy   " tab: "Allow energy from " ... "to" ..., and the copy of the
// maps' fixed energy scale.
class EnergyFilterGroup : public FilterControlsBase {
    Q_OBJECT
public:
    EnergyFilterGroup(RunState& s, WindowBus& bus, QWidget* parent = nullptr);
    void refresh() override;
    QCheckBox* cbEnergyFilter() const { return cbEnergyFilter_; }

private:
    QCheckBox* cbEnergyFilter_ = nullptr;
};

// "   Chi-square filter   ".
class ChiSquareFilterTab : public FilterControlsBase {
    Q_OBJECT
public:
    ChiSquareFilterTab(RunState& s, WindowBus& bus, QWidget* parent = nullptr);
    void refresh() override;
    QCheckBox* cbActivateErrorFilter() const { return cbActivateErrorFilter_; }

private:
    QCheckBox* cbActivateErrorFilter_ = nullptr;
};

}  // namespace zarp
