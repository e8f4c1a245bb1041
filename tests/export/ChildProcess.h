#pragma once

#include "common/Error.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `run` in a child process and returns the text it gives back through a pipe, or
// "child failed" when the child did not finish normally.
inline QString textFromChild(const std::function<QString()>& run)
{
    int channel[2];
    if (pipe(channel) != 0)
        return QStringLiteral("child failed");
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        const QByteArray text = run().toUtf8();
        const ssize_t written = write(channel[1], text.constData(), static_cast<std::size_t>(text.size()));
        _exit(written == text.size() ? 0 : 1);
    }
    close(channel[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    close(channel[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("child failed");
    return QString::fromUtf8(text);
}

// Runs `prepare` and then `save` in a child process, so that limits and a changed user stay
// out of the test process; returns the text of the Error that `save` threw, "" when it threw
// none, or "child failed" when the child did not finish normally.
inline QString errorInChild(const std::function<void()>& prepare, const std::function<void()>& save)
{
    return textFromChild([&] {
        prepare();
        try {
            save();
        } catch (const quorvant::Error& error) {
            return QString::fromUtf8(error.what());
        } catch (...) {
            return QStringLiteral("unexpected exception");
        }
        return QString();
    });
}

// For a child: become an ordinary user where the test runs as root, who writes anywhere.
inline void becomeOrdinaryUser()
{
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(2);
}

// Makes `folder` inside `parent` readable by all and writable by nobody but root.
inline bool lockFolder(const QString& parent, const QString& folder)
{
    return chmod(parent.toLocal8Bit().constData(), 0755) == 0
        && chmod(folder.toLocal8Bit().constData(), 0555) == 0;
}

// Runs `save` in a child whose files may not grow past `limit` bytes, so that the system
// kills it part-way, as kill -9 or a power cut ends a save. True when it died so.
inline bool killedPartWay(const std::function<void()>& save, rlim_t limit)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit noCore { 0, 0 };
        const rlimit small { limit, limit };
        std::signal(SIGXFSZ, SIG_DFL);
        if (setrlimit(RLIMIT_CORE, &noCore) != 0 || setrlimit(RLIMIT_FSIZE, &small) != 0)
            _exit(2);
        try {
            save();
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

// The descriptors open in this process, "N -> what it names" each, sorted.
inline QStringList openFiles()
{
    QStringList files;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return { QStringLiteral("/proc/self/fd unreadable") };
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
            continue;
        char target[4096];
        const ssize_t length = readlinkat(own, entry->d_name, target, sizeof target);
        if (length >= 0)
            files << QString::fromLatin1(entry->d_name) + " -> " + QString::fromLocal8Bit(target, length);
    }
    closedir(folder);
    files.sort();
    return files;
}

// A save that fails for want of room, then the same save once there is room, in a child whose
// files may not grow past `limit` bytes (a file-size limit refuses a write as a full disk
// does): each save's error ("" for none), and the descriptors open after each that were not
// open before the first (none, for a save that releases everything it opened).
struct FullDiskSave {
    QString failed;
    QStringList leftOpen;
    QString retried;
    QStringList leftOpenAfterRetry;
};

inline FullDiskSave saveOnFullDisk(const std::function<void()>& save, rlim_t limit)
{
    const auto errorOf = [&] {
        try {
            save();
        } catch (const quorvant::Error& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    };
    const QString text = textFromChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit room {};
        getrlimit(RLIMIT_FSIZE, &room);
        const QStringList before = openFiles();
        const auto newSince = [&before] {
            QStringList now = openFiles();
            now.removeIf([&before](const QString& file) { return before.contains(file); });
            return QJsonArray::fromStringList(now);
        };
        QJsonObject result;
        const rlimit full { limit, room.rlim_max };
        setrlimit(RLIMIT_FSIZE, &full);
        result["failed"] = errorOf();
        result["leftOpen"] = newSince();
        setrlimit(RLIMIT_FSIZE, &room);
        result["retried"] = errorOf();
        result["leftOpenAfterRetry"] = newSince();
        return QString::fromUtf8(QJsonDocument(result).toJson());
    });
    const QJsonObject result = QJsonDocument::fromJson(text.toUtf8()).object();
    const auto list = [&](const char* key) {
        QStringList files;
        for (const QJsonValue& file : result[key].toArray())
            files << file.toString();
        return files;
    };
    if (result.isEmpty())
        return { text, {}, {}, {} };
    return { result["failed"].toString(), list("leftOpen"), result["retried"].toString(),
        list("leftOpenAfterRetry") };
}
