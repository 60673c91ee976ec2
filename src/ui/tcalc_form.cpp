#include "ui/tcalc_form.h"

namespace zarp {

TCalcForm::TCalcForm(RunState& s, QWidget* parent) : SatelliteWindow(s, "TCalcForm", "Photons per neutron", parent) {
    resize(420, 360);
}

}  // namespace zarp
