#pragma once

#include "TestFiles.h"

#include "common/Error.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <csignal>
#include <functional>
#include <string>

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
            return errorOf(save);
        } catch (...) {
            return QStringLiteral("unexpected exception");
        }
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

// A save that fails for want of room, then the same save once there is room, in a child whose
// files may not grow past `limit` bytes (a file-size limit refuses a write as a full disk
// does): the texts of errorOf for each, so with whatever each left open.
struct FullDiskSave {
    QString failed;
    QString retried;
};

inline FullDiskSave saveOnFullDisk(const std::function<void()>& save, rlim_t limit)
{
    const QString text = textFromChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit room {};
        getrlimit(RLIMIT_FSIZE, &room);
        const rlimit full { limit, room.rlim_max };
        setrlimit(RLIMIT_FSIZE, &full);
        const QString failed = errorOf(save);
        setrlimit(RLIMIT_FSIZE, &room);
        return QString::fromUtf8(QJsonDocument(QJsonArray { failed, errorOf(save) }).toJson());
    });
    const QJsonArray texts = QJsonDocument::fromJson(text.toUtf8()).array();
    if (texts.size() != 2)
        return { text, text };
    return { texts[0].toString(), texts[1].toString() };
}
