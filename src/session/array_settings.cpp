/*
 * Carries a change of an array setting through to the PM table. The setting is stored first;
 * onArraySettingChanged then couples size and pitch or resets the PMs, and ends in
 * updateArrayForRedraw, which rebuilds the centres and selects the active PMs. Choosing an
 * arrangement branches off to ApplyArrangement, which writes a whole preset and does its own
 * rebuild. The functions share the detector settings and s.pm, and s.pm.FromTable records whether
 * the centres belong to the table or to the array controls.
 */
#include "session/array_settings.h"

#include "core/text_format.h"
#include "geometry/active_pms.h"
#include "geometry/detector_couplings.h"
#include "geometry/pm_layout.h"

namespace zarp {

namespace {

void forgetAreaResponses(RunState& s) {
    // The bound is inclusive because PMs are numbered from 1 and kMaxPms is itself a valid number;
    // -1 stands for no area file.
    for (int i = 0; i <= kMaxPms; ++i) s.pm.AreaFile[i] = -1;
    s.settings.det.cbLoadArea = false;
    s.settings.sim.cbApplyArea = false;
}

}  // namespace

void ApplyArrangement(RunState& s) {
    DetectorSettings& d = s.settings.det;
    const int a = d.coPMTarrangement;
    if (a == kArrangementNbyM) {
        // The array controls follow FromTable; the centres are regenerated at the redraw.
        s.pm.FromTable = false;
        // Leaving here keeps the disabled PMs, the gains, the area responses and the view as the
        // previous arrangement left them.
        updateArrayForRedraw(s);
        return;
    }
    // The table is the one choice past this point that may keep its SiPMs; a preset goes back to
    // photomultipliers.
    if (a != kArrangementFromTable) d.cbxPMsi = 0;
    InvalidateResults(s);
    forgetAreaResponses(s);
    s.settings.sim.cbApplyAngular = false;
    s.pm.FromTable = false;

    DetectorViewState& v = s.detView;
    v.mode = ViewMode::Navigation;
    if (const LayoutPreset* p = layoutPreset(a)) {
        d.iNhor = p->columns;
        d.iNvert = p->rows;
        d.lbCellType = p->cellType;
        d.iPMTd = p->activeSize;
        d.iOFFPMT = p->pitch;
        d.cbPMTshape = p->shape;
        d.lbActiveMode = 1;  // "All PMs"
        s.pm.DisabledCount = 0;
        for (int i = 0; i <= kMaxPms; ++i) s.pm.Disabled[i] = false;
        // Entries of zero or below in the preset's list name no PM and are skipped. The flags were
        // all cleared just above, so the count starts again from zero with them.
        for (int n : p->disabled)
            if (n > 0) s.pm.Disabled[n] = true, ++s.pm.DisabledCount;
        // The hexagonal photocathodes of the 37-PM camera are described by one radial LRF. "Force 1D"
        // is the complement of "Force 2D", which is what the LRF generation reads: clear both ways.
        if (a == kArrangement37) {
            AlgSettings& alg = s.settings.alg;
            // Tested before the two modes are overwritten: an LRF already made in 1D stays ready,
            // and one made or requested in 2D has to be generated again.
            if (alg.cbForce2Dresponse || s.lrf.Mode2D) s.flags.LrfReady = false;
            alg.cbForce2Dresponse = false;
            alg.cbForce1Dresponse = true;
            s.lrf.Mode2D = false;
        }
        v.seMagni = p->magnification;
        v.panX = v.panY = 0;
    } else {
        s.pm.FromTable = true;
    }
    v.screenBinsStale = true;
    updateSipmPixels(d);
    // Called directly and not through updateArrayForRedraw, which does nothing while
    // GeneratedLayout is off; a chosen arrangement has to take effect in either case. The centres
    // come first, as the selection works on them.
    BuildArray(s.pm, s.settings.det);
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
}

// The size just typed wins and the pitch gives way, but it is only ever widened: a pitch that is
// already large enough stays.
void coupleAfterSizeCommit(RunState& s) {
    DetectorSettings& d = s.settings.det;
    if (d.coPMTarrangement == kArrangementFromTable) return;  // the PM table checks its own overlaps
    const double size = d.iPMTd;
    if (d.cbPMTshape == 2) {
        const bool hexPacking =
            d.lbCellType == 1 || (!s.flags.SimulationMode && d.coPMTarrangement == kArrangement7);
        if (hexPacking) {
            // Shape 2 in hexagonal packing counts with 0.866 of its size. Example: size 30 needs
            // 25.98, so a pitch of 25 becomes 26, while a pitch of 26 is left alone.
            if (0.866 * size > d.iOFFPMT) d.iOFFPMT = static_cast<int32_t>(roundToInt(0.866 * size));
        } else if (d.iOFFPMT < d.iPMTd) {
            d.iOFFPMT = d.iPMTd;
        }
    } else if (d.iOFFPMT < d.iPMTd) {
        d.iOFFPMT = d.iPMTd;
    }
    updateSipmPixels(d);
}

// The mirror image of coupleAfterSizeCommit: here the pitch wins and the size is only ever
// reduced. The factor 1.15473 is the reciprocal of 0.866. Example: with pitch 26 and size 31,
// 26.85 exceeds 26, so the size becomes 30.02, rounded to 30.
void coupleAfterPitchCommit(RunState& s) {
    DetectorSettings& d = s.settings.det;
    if (d.cbPMTshape == 2 && d.lbCellType == 1) {
        if (0.866 * d.iPMTd > d.iOFFPMT)
            d.iPMTd = static_cast<int32_t>(roundToInt(d.iOFFPMT * 1.1547344110854503));
    } else if (d.iOFFPMT < d.iPMTd) {
        d.iPMTd = d.iOFFPMT;
    }
    updateSipmPixels(d);
}

void resetPmsAfterArrayChange(RunState& s) {
    // Selecting the active PMs is left to updateArrayForRedraw, which onArraySettingChanged calls
    // afterwards.
    BuildArray(s.pm, s.settings.det);
    for (int i = 0; i <= kMaxPms; ++i) {
        s.pm.Disabled[i] = false;
        s.pm.AreaFile[i] = -1;
        s.pm.Gain[i] = 1.0;
    }
    s.pm.DisabledCount = 0;
    s.settings.det.cbLoadArea = false;
    s.settings.sim.cbApplyArea = false;
}

bool isArraySetting(std::string_view c) {
    return c == "coPMTarrangement" || c == "lbCellType" || c == "iNhor" || c == "iNvert" || c == "iOFFPMT" ||
           c == "iPMTd" || c == "cbPMTshape" || c == "lbActiveMode" || c == "iNumRings" || c == "cbxPMsi" ||
           c == "iPixelsSide";
}

void onArraySettingChanged(RunState& s, std::string_view c, bool changed) {
    DetectorSettings& d = s.settings.det;
    if (c == "coPMTarrangement") {
        // Choosing an entry applies it, also when it is the one shown: it restores the preset.
        ApplyArrangement(s);
        return;
    }
    if (c == "iPMTd") {
        coupleAfterSizeCommit(s);
    } else if (c == "iOFFPMT") {
        coupleAfterPitchCommit(s);
    } else if (c == "iNhor" || c == "iNvert" || c == "lbCellType") {
        // Committing the same value again, or reading a parameter file, must not wipe the disabled
        // flags, gains and area files.
        if (changed && !s.flags.LoadingParameters) {
            resetPmsAfterArrayChange(s);
            // With another number of columns or rows the array no longer matches its preset; a
            // change of packing alone keeps the arrangement entry.
            if (c != "lbCellType") d.coPMTarrangement = kArrangementNbyM;
        }
    } else if (c == "cbxPMsi") {
        // SiPMs come in user-defined arrays only.
        if (d.cbxPMsi == 1 && layoutPreset(d.coPMTarrangement) != nullptr) {
            d.coPMTarrangement = kArrangementNbyM;
            s.pm.FromTable = false;
        }
        updateSipmPixels(d);
    }
    updateArrayForRedraw(s);
}

void updateArrayForRedraw(RunState& s) {
    if (!s.flags.GeneratedLayout && !s.flags.LoadingParameters) return;
    BuildArray(s.pm, s.settings.det);
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
}

bool arrayControlEnabled(const RunState& s, std::string_view c) {
    // While the table is in charge, the PM size and shape stay editable, as does the arrangement
    // list that leads back out of this state.
    if (!s.pm.FromTable) return true;
    return !(c == "lbCellType" || c == "iNhor" || c == "iNvert" || c == "iOFFPMT" || c == "lbActiveMode" ||
             c == "iNumRings");
}

const char* pmSizeCaption(int shape) {
    return shape == 0 ? "Active diameter:" : "Active size:";
}

}  // namespace zarp
