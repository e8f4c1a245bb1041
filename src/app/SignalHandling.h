#pragma once

namespace quorvant {

// SIGTERM, SIGINT and SIGHUP quit the event loop of the application made by then (status 0), as a
// close with nothing to ask does. During a save, its scratch file is removed and the signal ends the
// process as by default. A signal the program was started ignoring (nohup) stays ignored.
void handleEndingSignals();

} // namespace quorvant
