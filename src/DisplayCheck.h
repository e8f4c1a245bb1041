#pragma once

#include <optional>
#include <string>

namespace quorvant {

// Why the window has no display to open on, in one line for the terminal: none is named, or
// the one named does not answer (Qt would abort on either). Empty when a display answers, or
// when the platform named (-platform, QT_QPA_PLATFORM) needs none, offscreen say. Takes at
// most a few seconds, however the display fails.
std::optional<std::string> displayProblem(int argc, char** argv);

} // namespace quorvant
