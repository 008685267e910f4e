#pragma once
// Files that the programs must not read whole, for the tests of their file
// reads: a named pipe (an open for reading waits for a writer), the device
// /dev/zero and a link to it (endless), a folder, and a file far larger than
// any the programs load (sparse, so it takes no disk space).
// A read of them is run under a HangGuard with a growth bound
// (tests/support/hangguard.h).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <sys/stat.h>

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
