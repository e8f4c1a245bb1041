#pragma once

#include "TestFiles.h"

#include "common/Error.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <csignal>
#include <cstddef>
#include <functional>
#include <string>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// A child process running `run`, whose text comes back through a pipe: started here, ended by
// textOfChild, so that children may run side by side.
struct Child {
    pid_t pid = -1;
    int channel = -1;
};

inline Child startChild(const std::function<QString()>& run)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        const QByteArray text = run().toUtf8();
        const ssize_t written = write(channel[1], text.constData(), static_cast<std::size_t>(text.size()));
        _exit(written == text.size() ? 0 : 1);
    }
    close(channel[1]);
    return { pid, channel[0] };
}

// The text the child gave back once it ended, or "child failed" when it did not finish normally.
inline QString textOfChild(Child child)
{
    QByteArray text;
    char buffer[512];
    for (ssize_t n; child.channel >= 0 && (n = read(child.channel, buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    if (child.channel >= 0)
        close(child.channel);
    int status = 0;
    if (child.pid < 0 || waitpid(child.pid, &status, 0) != child.pid || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0)
        return QStringLiteral("child failed");
    return QString::fromUtf8(text);
}

// Runs `run` in a child process and returns the text it gives back, or "child failed".
inline QString textFromChild(const std::function<QString()>& run)
{
    return textOfChild(startChild(run));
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

// While it lives, `folder` inside `parent` is readable by all and writable by nobody but root; then
// its owner may write it again, so that the test's temporary folder can be removed.
class LockedFolder {
public:
    LockedFolder(const QString& parent, const QString& folder)
        : folder_(folder.toLocal8Bit())
    {
        locked_ = chmod(parent.toLocal8Bit().constData(), 0755) == 0 && chmod(folder_.constData(), 0555) == 0;
    }
    ~LockedFolder() { chmod(folder_.constData(), 0755); }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    bool locked() const { return locked_; }

private:
    QByteArray folder_;
    bool locked_ = false;
};

// For a child: from now on every folder refuses a file without a name (open with O_TMPFILE fails as
// on a file system without such files), so that a save makes its scratch file under a name.
inline void withoutUnnamedFiles()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])), // the flags
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, O_TMPFILE), // which holds O_DIRECTORY too
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, O_TMPFILE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program { static_cast<unsigned short>(std::size(filter)), filter };
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
        || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(2);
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
