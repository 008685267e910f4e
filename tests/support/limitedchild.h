#pragma once
// File-system failures without privileges, for tests of the programs' saves.
//
// RunInChild runs a piece of the test in a forked child process and hands the
// texts it returns back to the parent, which checks them and the files left
// behind. Inside the child:
//   - FileSizeLimit stands in for a full disk: with RLIMIT_FSIZE lowered and
//     SIGXFSZ ignored, a write past the limit fails with EFBIG ("File too
//     large"), as a write to a full disk fails with ENOSPC;
//   - ReadOnlyFolder takes the write permission of a folder away, so that no
//     file can be created in it while the files in it stay writable. The
//     process gives up CAP_DAC_OVERRIDE as well, so that this holds when the
//     tests run as root (which otherwise ignores the folder's mode).
// The child ends with _exit: nothing of the test runs twice, and the parent's
// state is untouched by what the child did.
#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <functional>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs body in a child process; the texts it returned, or one text starting
// with "child:" when it threw or the child did not end normally.
inline QStringList RunInChild(const std::function<QStringList()> &body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {QStringLiteral("child: no pipe")};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {QStringLiteral("child: no fork")};
    }
    if (pid == 0) {
        ::close(fds[0]);
        QStringList result;
        try {
            result = body();
        } catch (const std::exception &e) {
            result = {QStringLiteral("child: threw %1").arg(QString::fromUtf8(e.what()))};
        } catch (...) {
            result = {QStringLiteral("child: threw")};
        }
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << result;
        }
        const char *p = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, size_t(left));
            if (n <= 0 && errno != EINTR)
                break;
            if (n > 0) {
                p += n;
                left -= n;
            }
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray bytes;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0)
            bytes.append(buf, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {QStringLiteral("child: ended with status %1").arg(status)};
    QStringList result;
    QDataStream in(bytes);
    in >> result;
    return result;
}

// While it lives, no regular file of this process grows beyond `bytes`
// bytes: a write past that fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = rlim_t(bytes);
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool IsSet() const { return ok_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool ok_ = false;
};

// While it lives, the folder is read-only (r-x for everyone) for this
// process, root included: creating a file in it fails with EACCES.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path) : path_(path)
    {
        oldPerms_ = QFile::permissions(path_);
        const auto rx = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser | QFile::ReadGroup
                        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        ok_ = QFile::setPermissions(path_, rx) && DropDacOverride();
    }
    ~ReadOnlyFolder()
    {
        RestoreCapabilities();
        QFile::setPermissions(path_, oldPerms_);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;
    bool IsSet() const { return ok_; }

private:
    bool DropDacOverride()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, old_) != 0)
            return false;
        haveOld_ = true;
        __user_cap_data_struct reduced[2] = {old_[0], old_[1]};
        reduced[CAP_DAC_OVERRIDE / 32].effective &= ~(1u << (CAP_DAC_OVERRIDE % 32));
        return ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    void RestoreCapabilities()
    {
        if (haveOld_)
            ::syscall(SYS_capset, &header_, old_);
    }

    QString path_;
    QFile::Permissions oldPerms_;
    __user_cap_header_struct header_{};
    __user_cap_data_struct old_[2]{};
    bool haveOld_ = false;
    bool ok_ = false;
};
