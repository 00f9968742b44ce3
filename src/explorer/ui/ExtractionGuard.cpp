// The main window's close guard asks about every running extraction: the
// SIS Explorer's own, the main window's (through the hidden explorer) and
// the Batch Files tool's; its OK stops them all.
#include "explorer/ui/ExtractionGuard.h"

#include "commands/lifecycle/ui/LifecycleCommands.h"
#include "explorer/ui/BatchFilesFace.h"
#include "explorer/ui/Form8.h"
#include "mainwindow/ui/Form1.h"

namespace {

Form8 *explorerWindow()
{
    return qobject_cast<Form8 *>(Form1::ExplorerWindow());
}

bool anyExtractionRuns()
{
    const Form8 *w = explorerWindow();
    const BatchFilesFace *batch = BatchFilesFace::find();
    return (w && w->running()) || (batch && batch->running())
        || (Form1::isLoaded() && Form1::instance().state.IsExtracting);
}

void stopExtractions()
{
    Form8 *w = explorerWindow();
    BatchFilesFace *batch = BatchFilesFace::find();
    if (w && w->running())
        w->state.IsExtractionAborted = true;
    if (batch)
        batch->stopRun();
    // The close goes on once the runs have ended at their next check: a
    // program ending under a run would leave its half-written temporary
    // file behind.
    if (w)
        w->waitForRun();
    if (batch)
        batch->waitForRun();
    if (Form1::isLoaded()) {
        Form1::instance().state.IsExtracting = false;
        Form1::instance().state.IsBatchExtracting = false;
    }
}

} // namespace

void InstallExtractionGuard()
{
    lifecycleui::hooks.isExtracting = anyExtractionRuns;
    lifecycleui::hooks.abortExtraction = stopExtractions;
}
