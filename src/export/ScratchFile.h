#pragma once

#include "common/Error.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <string>
#include <string_view>

namespace quorvant {

// The file a save builds beside its target and renames over it in one step, so that a failure
// never destroys an existing file. Its hidden name is short and derived from the target's: it
// fits wherever the target does, and the next save of the target removes one a killed save
// left behind. A link as the target is followed; an existing target's permissions are kept.
// The file is the user's, the folder need not be: where the folder takes no new file but the
// target exists and may be written, the bytes go into the target itself, emptied first, and a
// failure part-way leaves it part-written. While it exists, the scratch file is named where a
// signal handler finds it (removeUnfinishedScratchFile).
class ScratchFile {
public:
    explicit ScratchFile(const QString& fileName); // throws Error (see failure)
    ~ScratchFile(); // removes the scratch file unless it was committed
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Appends through a 64 KiB buffer. Throws Error.
    void write(std::string_view bytes);

    // Where the bytes go (the scratch file, or the target written in place), and the folder
    // they go to; in the system's encoding.
    const QByteArray& path() const { return path_; }
    const QByteArray& folder() const { return folder_; }

    // Writes out the buffer, flushes the file to disk and puts it in place of the target.
    void commit(); // throws Error

    // "Не удалось сохранить файл PATH: REASON", PATH being the target as the user named it, in
    // full; from a system error code, the reason in words (failureReason).
    Error failure(const std::string& reason) const;
    Error failure(int code) const;

private:
    void writeOut(std::string_view bytes);
    void writeInPlace();
    std::string folderReason(int code) const;

    QString fileName_;
    QByteArray target_;
    QByteArray folder_;
    QByteArray path_;
    int fd_ = -1;
    bool inPlace_ = false;
    bool committed_ = false;
    std::array<char, 64 * 1024> buffer_;
    std::size_t buffered_ = 0;
};

// For a signal handler: removes the scratch file of a save in progress and says whether there
// was one. Async-signal-safe: it reads a static slot and unlinks, nothing more.
bool removeUnfinishedScratchFile() noexcept;

} // namespace quorvant
