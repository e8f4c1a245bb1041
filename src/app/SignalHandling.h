#pragma once

namespace quorvant {

// SIGTERM and SIGINT quit the event loop of the application made by then (status 0), as a close
// with nothing to ask does; during a save, its scratch file is removed and the signal ends the
// process as by default. SIGHUP (the terminal closed) closes the window as its close box does,
// asking about unsaved rows, after a save in progress. A signal the program was started ignoring
// (nohup) stays ignored.
void handleEndingSignals();

} // namespace quorvant
