#include "export/ScratchFile.h"

#include "common/CHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {
namespace {

// The program's own words, not the C library's message catalogue. Codes: 0 past the last.
constexpr std::pair<std::array<int, 5>, const char*> kReasons[] {
    { { ENOSPC }, "на диске не хватает места" },
    { { EDQUOT }, "превышена дисковая квота" },
    { { EFBIG }, "файл больше, чем допускает система" },
    { { EROFS }, "диск доступен только для чтения" },
    { { EACCES, EPERM }, "нет прав на запись" },
    { { ENOENT }, "такой папки нет" },
    { { ENOTDIR }, "часть пути к файлу — не папка" },
    { { EISDIR }, "это папка" },
    { { ENAMETOOLONG }, "слишком длинное имя файла" },
    { { EINVAL, EILSEQ }, "такое имя файла на этом диске недопустимо" },
    { { ELOOP }, "в пути слишком много символических ссылок" },
    { { EIO }, "ошибка ввода-вывода: диск неисправен или отключён" },
    { { ENOMEM }, "не хватает памяти" },
    { { EMFILE, ENFILE }, "открыто слишком много файлов" },
    { { ETXTBSY, EBUSY }, "файл занят другой программой" },
    { { ENXIO, ENODEV }, "устройство недоступно" },
    { { ESTALE, ENOTCONN, EHOSTDOWN, EHOSTUNREACH, ETIMEDOUT }, "сетевой диск недоступен" },
};

// For the signal handler, lock-free: the running save's scratch file name, "" while it has none, else null.
std::atomic<const char*> pending { nullptr };

// A hidden name in `folder`, random, so that two saves never pick the same; removeLeftovers knows its shape.
QByteArray freshName(const QByteArray& folder)
{
    return folder + "/.quorvant-"
        + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
}

// A new file under a fresh name in `folder`, locked while it is open; one that lost its name before the
// lock, to a later save that took it for a leftover, is given up for another.
int createNamed(const QByteArray& folder, unsigned mode, QByteArray& path)
{
    for (;;) {
        path = freshName(folder);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        struct stat file { };
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &file) != 0 || file.st_nlink > 0)
            return fd;
        ::close(fd);
    }
}

// Removes killed saves' scratch files, unlocked, from `folder` (O_WRONLY: NFS locks; O_NONBLOCK: a pipe).
void removeLeftovers(const QByteArray& folder)
{
    const CHandle<DIR, ::closedir> dir(::opendir(folder.constData()));
    while (const dirent* entry = dir ? ::readdir(dir.get()) : nullptr) {
        const std::string_view name = entry->d_name;
        const int fd = name.size() == 26 && name.starts_with(".quorvant-")
            ? ::openat(::dirfd(dir.get()), entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
            : -1;
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
        ::close(fd); // -1 where it did not open: no harm
    }
}

// Why `folder` takes no new file, naming the folder at fault where one is.
std::string folderReason(const QByteArray& folder, int code)
{
    QFileInfo first(QFile::decodeName(folder));
    if (code == EACCES || code == EPERM)
        return "нет прав на запись в папку " + first.absoluteFilePath().toStdString();
    if (code != ENOENT && code != ENOTDIR)
        return failureReason(code);
    // The first name on the way to the folder that is missing, or that is no folder.
    while (!first.isRoot() && !QFileInfo(first.absolutePath()).isDir())
        first.setFile(first.absolutePath());
    if (!first.exists())
        return "папки " + first.absoluteFilePath().toStdString() + " нет";
    return first.isDir() ? failureReason(code)
                         : first.absoluteFilePath().toStdString() + " — файл, а не папка";
}

} // namespace

std::string failureReason(int code)
{
    for (const auto& [codes, words] : kReasons) {
        if (code != 0 && std::ranges::find(codes, code) != codes.end())
            return words;
    }
    return "системная ошибка " + std::to_string(code);
}

int writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written >= 0)
            bytes.remove_prefix(static_cast<std::size_t>(written));
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

bool removeUnfinishedScratchFile() noexcept
{
    const char* path = pending;
    if (path)
        ::unlink(path);
    return path != nullptr;
}

ScratchFile::ScratchFile(const QString& fileName)
    : shownPath_(QFileInfo(fileName).absoluteFilePath().toStdString())
{
    QFileInfo target(fileName);
    for (int depth = 0; depth < 128 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    if (target.isDir())
        throw failure(EISDIR);
    const bool exists = target.exists();
    if (exists && !target.isWritable())
        throw failure("нет прав на запись в этот файл");
    target_ = QFile::encodeName(target.absoluteFilePath());
    folder_ = QFile::encodeName(target.absolutePath());
    // A name longer than the folder holds would fail the rename, after every byte was written.
    const long nameMax = ::pathconf(folder_.constData(), _PC_NAME_MAX);
    if (nameMax > 0 && QFile::encodeName(target.fileName()).size() > nameMax)
        throw failure(ENAMETOOLONG);
    removeLeftovers(folder_);
    const unsigned mode = exists ? 0600 : 0666; // private until it takes the existing file's permissions
    fd_ = ::open(folder_.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    path_ = "/proc/self/fd/" + QByteArray::number(fd_); // for the workbook library, which opens by name
    named_ = fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
    if (named_)
        fd_ = createNamed(folder_, mode, path_);
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_EX); // before it has a name, so that no save takes it for a leftover
        pending = named_ ? path_.constData() : "";
        struct stat existing { };
        if (exists && ::stat(target_.constData(), &existing) == 0)
            ::fchmod(fd_, existing.st_mode & 07777);
        return;
    }
    const int code = errno;
    named_ = false;
    if (!exists || (code != EACCES && code != EPERM))
        throw failure(folderReason(folder_, code));
    // The folder takes no new file, but the file may be written: as a text editor saves it.
    path_ = target_;
    folder_ = QFile::encodeName(QDir::tempPath()); // for the workbook's temporary files, on disk
    fd_ = ::open(target_.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0)
        throw failure(
            errno == EACCES || errno == EPERM ? "нет прав на запись в этот файл" : failureReason(errno));
}

ScratchFile::~ScratchFile()
{
    pending = nullptr;
    if (named_)
        ::unlink(path_.constData());
    ::close(fd_); // held past the rename for its lock; a commit's fsync told any failure
}

void ScratchFile::write(std::string_view bytes)
{
    if (bytes.size() > buffer_.size() - buffered_)
        writeOut({ buffer_.data(), std::exchange(buffered_, 0) });
    if (bytes.size() >= buffer_.size())
        return writeOut(bytes); // a piece as big as the buffer goes straight through
    std::memcpy(buffer_.data() + buffered_, bytes.data(), bytes.size());
    buffered_ += bytes.size();
}

void ScratchFile::writeOut(std::string_view bytes)
{
    if (const int code = writeAll(fd_, bytes))
        throw failure(code);
}

void ScratchFile::commit()
{
    writeOut({ buffer_.data(), std::exchange(buffered_, 0) });
    // A file system that cannot sync says so with EINVAL; that is no failure of the save.
    if (::fsync(fd_) != 0 && errno != EINVAL)
        throw failure(errno);
    if (path_ != target_ && !named_) { // a name of its own for the instant before the rename
        const QByteArray unnamed = std::exchange(path_, freshName(folder_));
        if (::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, path_.constData(), AT_SYMLINK_FOLLOW) != 0)
            throw failure(errno);
        named_ = true;
        pending = path_.constData();
    }
    if (path_ != target_ && ::rename(path_.constData(), target_.constData()) != 0)
        throw failure(errno);
    named_ = false;
    pending = nullptr;
}

} // namespace quorvant
