#pragma once
// The registered events of the repeated-event and mask runs and of data processing: one record per
// reconstructed event, kept in order.

#include <cstdint>
#include <vector>

namespace zarp {

// One registered event (simulation runs and data processing).
class TOneEvent {
public:
    TOneEvent(int32_t number, double x, double y, double energy, double chi2, double extra)
        : Number(number), X(x), Y(y), Energy(energy), Chi2(chi2), Extra(extra) {}
    int32_t Number;
    double X, Y;
    double Energy;
    double Chi2;
    double Extra;  // filled by data processing
};

// The registered events in order. The list exists from the first run that registers events
// (`created`); records are freed when cleared.
struct EventList {
    bool created = false;
    std::vector<TOneEvent> records;
};

}  // namespace zarp
