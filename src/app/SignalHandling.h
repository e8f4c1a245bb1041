#pragma once

namespace quorvant {

// SIGTERM, SIGINT and SIGHUP end the program as closing with nothing to ask does: the event loop
// of the application made by then quits, status 0. A save in progress is not waited for: its
// scratch file is removed and the signal ends the process as it does by default. A signal the
// program was started ignoring (nohup) stays ignored.
void handleEndingSignals();

} // namespace quorvant
