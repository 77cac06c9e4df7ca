// Ctrl+C, SIGTERM and SIGHUP during a run: what the run has staged is removed, then the process ends by
// the signal.
#pragma once

namespace QorCmd {

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every thread started after it,
// and starts a thread that waits for them. On one, the outputs still staged are removed with the
// folders made for them (OutputStaging::removeAllForExit), and the process ends by that signal as if
// it had not been caught (a status of 128 + its number). A signal ignored when the program started
// (nohup, a background job) stays ignored. Called first in main, before any other thread exists.
void removeStagedOutputsOnInterruption();

} // namespace QorCmd
