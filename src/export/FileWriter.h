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
class ScratchFile {
public:
    explicit ScratchFile(const QString& fileName); // throws "Cannot create file PATH: REASON"
    ~ScratchFile(); // removes the scratch file unless it was committed
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Appends through a 64 KiB buffer. Throws "Cannot write file PATH: REASON".
    void write(std::string_view bytes);

    const QByteArray& path() const { return path_; } // in the system's encoding
    const QByteArray& folder() const { return folder_; }

    // Writes out the buffer, flushes the file to disk and puts it in place of the target.
    void commit(); // throws "Cannot write file PATH: REASON"

    // "Cannot WHAT PATH: REASON", PATH being the target as the user named it, in full.
    Error failure(const char* what, const std::string& reason) const;

private:
    void writeOut(std::string_view bytes);

    QString fileName_;
    QByteArray target_;
    QByteArray folder_;
    QByteArray path_;
    int fd_ = -1;
    bool committed_ = false;
    std::array<char, 64 * 1024> buffer_;
    std::size_t buffered_ = 0;
};

} // namespace quorvant
