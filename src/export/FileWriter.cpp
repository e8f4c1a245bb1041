#include "export/FileWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {
namespace {

constexpr int kMaxLinkDepth = 128;

} // namespace

ScratchFile::ScratchFile(const QString& fileName)
    : fileName_(fileName)
{
    QFileInfo target(fileName);
    for (int depth = 0; depth < kMaxLinkDepth && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    if (target.isDir())
        throw failure("create file", "Filename refers to a directory");
    const bool exists = target.exists();
    if (exists && !target.isWritable())
        throw failure("create file", std::strerror(EACCES));

    target_ = QFile::encodeName(target.absoluteFilePath());
    folder_ = QFile::encodeName(target.absolutePath());
    // 26 bytes whatever the target's name, so that it fits wherever the target does.
    const QByteArray digest
        = QCryptographicHash::hash(QFile::encodeName(target.fileName()), QCryptographicHash::Sha256);
    path_ = folder_ + "/.quorvant-" + digest.left(8).toHex();
    // What a killed save of this target left behind is an unfinished copy: it goes.
    ::unlink(path_.constData());
    // Private until it takes the existing file's permissions.
    fd_ = ::open(path_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd_ < 0)
        throw failure("create file", std::strerror(errno));
    struct stat existing { };
    if (exists && ::stat(target_.constData(), &existing) == 0)
        ::fchmod(fd_, existing.st_mode & 07777);
}

ScratchFile::~ScratchFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(path_.constData());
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
            throw failure("write file", std::strerror(written < 0 ? errno : EIO));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ScratchFile::commit()
{
    writeOut({ buffer_.data(), std::exchange(buffered_, 0) });
    // A file system that cannot sync says so with EINVAL; that is no failure of the save.
    if (::fsync(fd_) != 0 && errno != EINVAL)
        throw failure("write file", std::strerror(errno));
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        throw failure("write file", std::strerror(errno));
    if (::rename(path_.constData(), target_.constData()) != 0)
        throw failure("write file", std::strerror(errno));
    committed_ = true;
}

Error ScratchFile::failure(const char* what, const std::string& reason) const
{
    const QString path = QDir::toNativeSeparators(QFileInfo(fileName_).absoluteFilePath());
    return Error("Cannot " + std::string(what) + " " + path.toStdString() + ": " + reason);
}

} // namespace quorvant
