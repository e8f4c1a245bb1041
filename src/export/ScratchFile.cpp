#include "export/ScratchFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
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

// For a signal handler, the scratch file of the save in progress: its path is copied in before the
// flag is set, and the flag is cleared before the path changes.
char pendingPath[PATH_MAX];
std::atomic<bool> pending { false };
static_assert(std::atomic<bool>::is_always_lock_free);

std::string shownPath(const QFileInfo& file)
{
    return QDir::toNativeSeparators(file.absoluteFilePath()).toStdString();
}

// Why `folder` takes no new file, naming the folder at fault where one is.
std::string folderReason(const QByteArray& folder, int code)
{
    QFileInfo first(QFile::decodeName(folder));
    if (code == EACCES || code == EPERM)
        return "нет прав на запись в папку " + shownPath(first);
    if (code != ENOENT && code != ENOTDIR)
        return failureReason(code);
    // The first name on the way to the folder that is missing, or that is no folder.
    while (!first.isRoot() && !QFileInfo(first.absolutePath()).isDir())
        first.setFile(first.absolutePath());
    if (!first.exists())
        return "папки " + shownPath(first) + " нет";
    return first.isDir() ? failureReason(code) : shownPath(first) + " — файл, а не папка";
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
    if (!pending)
        return false;
    ::unlink(pendingPath);
    return true;
}

ScratchFile::ScratchFile(const QString& fileName)
    : shownPath_(shownPath(QFileInfo(fileName)))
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
    const QByteArray name = QFile::encodeName(target.fileName());
    // A name longer than the folder holds would fail the rename, after every byte was written.
    const long nameMax = ::pathconf(folder_.constData(), _PC_NAME_MAX);
    if (nameMax > 0 && name.size() > nameMax)
        throw failure(ENAMETOOLONG);
    path_ = folder_ + "/.quorvant-"
        + QCryptographicHash::hash(name, QCryptographicHash::Sha256).left(8).toHex();
    ::unlink(path_.constData()); // what a killed save of this target left: an unfinished copy
    if (static_cast<std::size_t>(path_.size()) < sizeof pendingPath) { // else no open takes it
        std::memcpy(pendingPath, path_.constData(), static_cast<std::size_t>(path_.size()) + 1);
        pending = true;
    }
    // Private until it takes the existing file's permissions.
    fd_ = ::open(path_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd_ >= 0) {
        scratch_ = true;
        struct stat existing { };
        if (exists && ::stat(target_.constData(), &existing) == 0)
            ::fchmod(fd_, existing.st_mode & 07777);
        return;
    }
    const int code = errno;
    pending = false;
    if (!exists || (code != EACCES && code != EPERM))
        throw failure(folderReason(folder_, code));
    // The folder takes no new file, but the file may be written: as a text editor saves it.
    path_ = target_;
    fd_ = ::open(target_.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0)
        throw failure(
            errno == EACCES || errno == EPERM ? "нет прав на запись в этот файл" : failureReason(errno));
}

ScratchFile::~ScratchFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (scratch_)
        ::unlink(path_.constData());
    pending = false;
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
    if (::close(std::exchange(fd_, -1)) != 0
        || (scratch_ && ::rename(path_.constData(), target_.constData()) != 0))
        throw failure(errno);
    scratch_ = false;
    pending = false;
}

} // namespace quorvant
