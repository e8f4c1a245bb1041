#pragma once

#include "common/Error.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace quorvant {

// Why a file could not be written, from a system error code (errno), in Russian in every locale.
std::string failureReason(int code);

// Writes all of `bytes` to `fd`: 0, or the system error code that stopped it.
int writeAll(int fd, std::string_view bytes);

// The file a save builds beside its target and renames over it in one step, so that a failure never
// destroys an existing file. Each save has its own, without a name where the file system allows, else
// under a random hidden name that it holds locked: a later save removes only one that no save holds.
// Links are followed; an existing target keeps its permissions. Where only the target may be written,
// not its folder, it is written in place. Not QSaveFile, whose errors lose the system's code that the
// reason comes from and whose spare name, the target's lengthened, does not fit beside the longest.
class ScratchFile {
public:
    explicit ScratchFile(const QString& fileName); // throws Error
    ~ScratchFile(); // removes the scratch file unless it was committed
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void write(std::string_view bytes); // through a 64 KiB buffer; throws Error
    void commit(); // writes out the buffer, syncs, puts the file in place of the target; throws Error

    // A name that opens the file the bytes go to; the folder for the save's temporary files. System encoding.
    const QByteArray& path() const { return path_; }
    const QByteArray& folder() const { return folder_; }

    Error failure(const std::string& reason) const
    {
        return Error("Не удалось сохранить файл " + shownPath_ + ": " + reason);
    }
    Error failure(int code) const { return failure(failureReason(code)); }

private:
    void writeOut(std::string_view bytes);

    std::string shownPath_; // the target as the user named it, in full
    QByteArray target_, folder_, path_;
    int fd_ = -1;
    bool named_ = false; // path_ names the scratch file, removed unless committed
    std::vector<char> buffer_ = std::vector<char>(65536); // not on the stack, which may have no room to grow
    std::size_t buffered_ = 0;
};

// For a signal handler: removes the scratch file of a save in progress, if it has a name, and says
// whether a save is in progress. Async-signal-safe: it reads a static slot and unlinks, nothing more.
bool removeUnfinishedScratchFile() noexcept;

} // namespace quorvant
