// The PM centres files: the parameter file's table, the experimental data's PM positions, and the
// PM-hits log's map.
#include "expdata/event_set.h"
#include "fuzz_support.h"
#include "geometry/pm_table.h"
#include "persistence/parameter_side_files.h"

using namespace zarp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::clearScratch();
    const std::string path = fuzz::writeScratch("PMTcenterPositions.dat", text);
    (void)parsePmPositions(text, kMaxPms);
    fuzz::Program& p = fuzz::program();
    const int count = size == 0 ? 1 : 1 + data[0] % kMaxPms;
    if (readPmCentres(p.s().pm, path, count)) (void)pmCentresText(p.s().pm);
    (void)readPmPositions(path);
    (void)readPmtMap(path);
    return 0;
}
