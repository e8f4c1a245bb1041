#pragma once

namespace quorvant {

// SIGTERM, SIGINT and SIGHUP end the program as closing with nothing to ask does: the event
// loop quits and the program ends with status 0, without the question about unsaved rows (the
// user or the system asked it to end). A save in progress is not waited for: its scratch file
// is removed and the signal ends the process at once, with the status it conventionally gives.
// A signal that the program was started ignoring (nohup, a background job) stays ignored.

// First thing in main(): the handlers. A signal before the event loop runs is kept for it.
void handleEndingSignals();

// Once the application object is made: the signals quit its event loop.
void quitOnEndingSignals();

} // namespace quorvant
