#pragma once
// Files that the programs must not read whole, for the tests of their file
// reads: a named pipe (an open for reading waits for a writer), the device
// /dev/zero and a link to it (endless), a folder, and a file far larger than
// any the programs load (sparse, so it takes no disk space).
//
// GrowthGuard ends the test program with a failure when a block takes longer
// than a time limit or the process grows by more than a bound meanwhile, so
// that a read that hangs or takes memory without end fails with its name
// instead of blocking the run or exhausting the machine.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A sparse file far larger than any definition file or script.
constexpr qint64 kOddFileLargeBytes = qint64(1) << 30;

// Makes the odd file `kind` at path and returns the path to name it by
// (/dev/zero itself for "/dev/zero"); the empty text when that failed.
// Kinds: "fifo", "/dev/zero", "link to /dev/zero", "folder", "large file".
inline QString MakeOddFile(const QString &kind, const QString &path)
{
    QFile::remove(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    if (kind == QLatin1String("/dev/zero"))
        return QStringLiteral("/dev/zero");
    if (kind == QLatin1String("link to /dev/zero"))
        return QFile::link(QStringLiteral("/dev/zero"), path) ? path : QString();
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path) ? path : QString();
    if (kind == QLatin1String("large file")) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(kOddFileLargeBytes) ? path : QString();
    }
    return QString();
}

class GrowthGuard
{
public:
    GrowthGuard(std::chrono::milliseconds limit, qint64 maxGrowthBytes, std::string what)
        : what_(std::move(what)), start_(Resident()), thread_([this, limit, maxGrowthBytes] {
              const auto end = std::chrono::steady_clock::now() + limit;
              std::unique_lock lock(mutex_);
              while (!done_cv_.wait_for(lock, std::chrono::milliseconds(5), [this] { return done_; })) {
                  const qint64 growth = Resident() - start_;
                  if (growth > maxGrowthBytes)
                      Fail("grew by more than " + std::to_string(maxGrowthBytes >> 20) + " MB");
                  if (std::chrono::steady_clock::now() > end)
                      Fail("did not finish within " + std::to_string(limit.count()) + " ms");
              }
          })
    {
    }
    ~GrowthGuard()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }
    GrowthGuard(const GrowthGuard &) = delete;
    GrowthGuard &operator=(const GrowthGuard &) = delete;

private:
    // Resident bytes of the process (Linux).
    static qint64 Resident()
    {
        long pages = 0, resident = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose(f);
        }
        return qint64(resident) * ::sysconf(_SC_PAGESIZE);
    }
    [[noreturn]] void Fail(const std::string &how)
    {
        std::fprintf(stderr, "FAIL!  : %s %s\n", what_.c_str(), how.c_str());
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }

    std::string what_;
    qint64 start_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};
