#pragma once

#include <QString>

#include <string>

namespace quorvant {

// Writes `bytes` as the whole content of `fileName`, replacing any file of that name. The
// bytes go to a temporary file in the same folder, which is renamed into place only when all
// of them have been written, so a failure never destroys an existing file. Failures throw
// Error naming the full native path and the system's reason:
// "Cannot create file PATH: REASON" or "Cannot write file PATH: REASON".
void writeFileAtomically(const QString& fileName, const std::string& bytes);

} // namespace quorvant
