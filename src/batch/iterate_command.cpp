/*
 * Runs the iterations from options to committed folder in one pass. The set-up, data set and event
 * range go into a RunState, the LRF of the command line is loaded on top, and the cycles then work
 * in a staging folder. Every failure returns before commitOutput, the only step that hands over
 * the results.
 */
#include "batch/iterate_command.h"

#include <filesystem>

#include "batch/batch_support.h"
#include "batch/staged_output.h"
#include "reconstruction/cog.h"
#include "session/iteration_commands.h"
#include "session/iteration_fields.h"
#include "session/lrf_file_commands.h"
#include "session/parameter_file.h"
#include "session/process_commands.h"
#include "session/run_state.h"

namespace zarp {

namespace fs = std::filesystem;

int runIterate(BatchHost& host, const BatchOptions& o) {
    // Relies on kExitOk being zero, here and in the calls below: any other code leaves at once.
    // Checking the options first spares a bad command line the loading.
    if (int rc = checkDataSetOptions(host, o, "iterate")) return rc;
    if (o.lrfFile.empty()) {
        say(host, "iterate: give the zero-iteration LRF with --lrf FILE");
        return kExitBadCommand;
    }
    RunState s{host};
    startState(s, o);
    if (int rc = loadSetup(host, s, o)) return rc;
    BatchOptions setupOptions = o;
    setupOptions.method.clear();  // the method is the processing's, chosen after the load
    if (int rc = applyOverrides(host, s, setupOptions)) return rc;
    if (int rc = loadDataSet(host, s, o)) return rc;
    if (int rc = applyRange(host, s, o)) return rc;
    if (!o.method.empty())
        chooseProcessMethod(s, o.method == "ml"   ? kMaximumLikelihood
                               : o.method == "ls" ? kLeastSquares
                                                  : kCenterOfGravity);
    // Messages of the earlier steps must not fail the LRF load.
    host.messageCount = 0;
    if (!LoadShapingLrfFrom(s, o.lrfFile).done || host.messageCount > 0) {
        say(host, "iterate: the LRF " + o.lrfFile + " did not load (see above); nothing written");
        return kExitFailed;
    }
    // Without --cycles the number of iterations in the set-up stays.
    if (o.cycles) {
        const CommitOutcome c = commitIterationField(s, "iNumIter", std::to_string(*o.cycles));
        if (!c.message.empty() || !c.accepted || static_cast<int64_t>(c.value) != *o.cycles) {
            if (!c.message.empty()) host.message(c.message);
            say(host, "--cycles " + std::to_string(*o.cycles) + ": not accepted");
            return kExitBadCommand;
        }
    }

    StagedOutput out;
    if (int rc = openOutput(host, out, o)) return rc;
    ProgressLine progress(host, o.quiet);
    // Zero units leave the rate out, so the line shows the percentage and the time left only.
    progress.begin("iterate", 0, "");
    // Holds references to locals while the host outlives this function, so it has to be removed as
    // soon as the run returns.
    host.onProcessEvents = [&] { progress.update(s.iteration.pbExp); };
    host.messageCount = 0;
    // The run gets the staging folder as its place to write, which is why the output is opened
    // before it.
    const IterationOutcome r = PerformIterationsIn(s, out.stagingDir());
    host.onProcessEvents = nullptr;
    if (!r.finished || host.messageCount > 0) {
        say(host, "the iterations did not complete (see above); nothing written");
        return kExitFailed;
    }
    progress.update(100);
    if (!o.quiet) say(host, "iterate: " + std::to_string(r.cycles) + " cycles");
    // The LRFs and the set-up go into the same staging folder, so both must be there before the
    // commit.
    if (SaveIterationLrfsTo(s, (fs::path(out.stagingDir()) / kIteratedLrfFile).string()).empty())
        return kExitFailed;
    if (saveParametersBesideResult(s, out.stagingDir()).empty()) return kExitFailed;
    return commitOutput(host, out);
}

}  // namespace zarp
