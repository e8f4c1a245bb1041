#include "export/ScratchFile.h"

#include "export/FailureReason.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {
namespace {

constexpr int kMaxLinkDepth = 128;

// The scratch file of the save in progress, for a signal handler: its path is copied in before
// the flag is set, and the flag is cleared before the path changes.
char pendingPath[PATH_MAX];
std::atomic<bool> pending { false };
static_assert(std::atomic<bool>::is_always_lock_free);

void announce(const QByteArray& path)
{
    if (static_cast<std::size_t>(path.size()) >= sizeof pendingPath)
        return; // longer than any path the system opens
    std::memcpy(pendingPath, path.constData(), static_cast<std::size_t>(path.size()) + 1);
    pending = true;
}

std::string shownPath(const QFileInfo& file)
{
    return QDir::toNativeSeparators(file.absoluteFilePath()).toStdString();
}

} // namespace

bool removeUnfinishedScratchFile() noexcept
{
    if (!pending)
        return false;
    ::unlink(pendingPath);
    return true;
}

ScratchFile::ScratchFile(const QString& fileName)
    : fileName_(fileName)
{
    QFileInfo target(fileName);
    for (int depth = 0; depth < kMaxLinkDepth && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    if (target.isDir())
        throw failure(EISDIR);
    const bool exists = target.exists();
    if (exists && !target.isWritable())
        throw failure("нет прав на запись в этот файл");

    target_ = QFile::encodeName(target.absoluteFilePath());
    folder_ = QFile::encodeName(target.absolutePath());
    const QByteArray name = QFile::encodeName(target.fileName());
    // A name longer than the folder holds would fail the rename, after every byte was written.
    const long nameMax = ::pathconf(folder_.constData(), _PC_NAME_MAX);
    if (nameMax > 0 && name.size() > nameMax)
        throw failure(ENAMETOOLONG);
    // 26 bytes whatever the target's name, so that it fits wherever the target does.
    const QByteArray digest = QCryptographicHash::hash(name, QCryptographicHash::Sha256);
    path_ = folder_ + "/.quorvant-" + digest.left(8).toHex();
    // What a killed save of this target left behind is an unfinished copy: it goes.
    ::unlink(path_.constData());
    announce(path_);
    // Private until it takes the existing file's permissions.
    fd_ = ::open(path_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd_ < 0) {
        const int code = errno;
        pending = false;
        if (exists && (code == EACCES || code == EPERM)) {
            writeInPlace();
            return;
        }
        throw failure(folderReason(code));
    }
    struct stat existing { };
    if (exists && ::stat(target_.constData(), &existing) == 0)
        ::fchmod(fd_, existing.st_mode & 07777);
}

ScratchFile::~ScratchFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !inPlace_)
        ::unlink(path_.constData());
    pending = false;
}

// The folder takes no new file, but the file may be written: as a text editor saves it.
void ScratchFile::writeInPlace()
{
    fd_ = ::open(target_.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) {
        const int code = errno;
        throw failure(
            code == EACCES || code == EPERM ? "нет прав на запись в этот файл" : failureReason(code));
    }
    path_ = target_;
    inPlace_ = true;
}

void ScratchFile::write(std::string_view bytes)
{
    if (bytes.size() > buffer_.size() - buffered_) {
        writeOut({ buffer_.data(), std::exchange(buffered_, 0) });
        if (bytes.size() >= buffer_.size())
            return writeOut(bytes); // a piece as big as the buffer goes straight through
    }
    std::memcpy(buffer_.data() + buffered_, bytes.data(), bytes.size());
    buffered_ += bytes.size();
}

void ScratchFile::writeOut(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw failure(written < 0 ? errno : EIO);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ScratchFile::commit()
{
    writeOut({ buffer_.data(), std::exchange(buffered_, 0) });
    // A file system that cannot sync says so with EINVAL; that is no failure of the save.
    if (::fsync(fd_) != 0 && errno != EINVAL)
        throw failure(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        throw failure(errno);
    if (!inPlace_ && ::rename(path_.constData(), target_.constData()) != 0)
        throw failure(errno);
    committed_ = true;
    pending = false;
}

Error ScratchFile::failure(const std::string& reason) const
{
    return Error("Не удалось сохранить файл " + shownPath(QFileInfo(fileName_)) + ": " + reason);
}

Error ScratchFile::failure(int code) const
{
    return failure(failureReason(code));
}

// Why the folder takes no new file, naming the folder at fault where one is.
std::string ScratchFile::folderReason(int code) const
{
    const QFileInfo folder(QFile::decodeName(folder_));
    if (code == EACCES || code == EPERM)
        return "нет прав на запись в папку " + shownPath(folder);
    if (code != ENOENT && code != ENOTDIR)
        return failureReason(code);
    // The first name on the way to the folder that is missing, or that is no folder.
    QFileInfo first = folder;
    while (!first.isRoot() && !QFileInfo(first.absolutePath()).isDir())
        first.setFile(first.absolutePath());
    if (!first.exists())
        return "папки " + shownPath(first) + " нет";
    if (!first.isDir())
        return shownPath(first) + " — файл, а не папка";
    return failureReason(code);
}

} // namespace quorvant
