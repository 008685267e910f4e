#include "common/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <stdexcept>

QString FromAnsi(const QByteArray &bytes)
{
    QStringDecoder dec("GBK");
    if (!dec.isValid())
        return QString::fromLocal8Bit(bytes);
    QString s = dec.decode(bytes);
    return s;
}

QString FromAnsiChecked(const QByteArray &bytes, bool &exact)
{
    QStringDecoder dec("GBK");
    if (!dec.isValid()) {
        QString s = QString::fromLocal8Bit(bytes);
        exact = s.toLocal8Bit() == bytes;
        return s;
    }
    QString s = dec.decode(bytes);
    // The decoder flags a byte that cannot start or continue a character,
    // but not a lead byte left over at the end; a decoder may also map bytes
    // it does not know to a character without a flag. Encoding the text
    // again shows both.
    exact = !dec.hasError() && ToAnsi(s) == bytes;
    return s;
}

void AppendFromAnsi(QString &out, const QByteArray &bytes)
{
    QStringDecoder dec("GBK");
    if (!dec.isValid()) {
        out += QString::fromLocal8Bit(bytes);
        return;
    }
    const qsizetype from = out.size();
    out.resize(from + dec.requiredSpace(bytes.size()));
    const QChar *end = dec.appendToBuffer(out.data() + from, bytes);
    out.truncate(end - out.constData());
}

QByteArray ToAnsi(const QString &text)
{
    QStringEncoder enc("GBK");
    if (!enc.isValid())
        return text.toLocal8Bit();
    QByteArray b = enc.encode(text);
    return b;
}

QByteArray ReadFileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()).toStdString());
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("Cannot read file \"%1\". %2").arg(path, f.errorString()).toStdString());
    return data;
}

namespace {
[[noreturn]] void ThrowFileError(const char *action, const QString &path, const QString &reason)
{
    throw std::runtime_error(QStringLiteral("Cannot %1 file \"%2\". %3")
                                 .arg(QLatin1StringView(action), path, reason)
                                 .toStdString());
}
} // namespace

QByteArray ReadRegularFileBytes(const QString &path, qint64 maxBytes)
{
    const QFileInfo info(path);
    const QString tooLarge = QStringLiteral("File larger than %1 bytes").arg(maxBytes);
    // Looked at before the open: opening a pipe for reading waits for a writer.
    if (info.exists() && !info.isFile())
        ThrowFileError("open", path, QStringLiteral("Not a regular file"));
    if (info.size() > maxBytes)
        ThrowFileError("read", path, tooLarge);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        ThrowFileError("open", path, f.errorString());
    // Up to the bound and no further: the size seen above may have changed
    // since, and some files report none. What was reserved is filled first,
    // so that a file of the size seen is read at once, without a copy.
    QByteArray data;
    data.reserve(qsizetype(info.size()) + 1);
    constexpr qint64 kPiece = 1 << 16;
    for (;;) {
        const qsizetype at = data.size();
        const qint64 room = data.capacity() > at ? data.capacity() - at : kPiece;
        data.resize(at + qsizetype(qMin(room, maxBytes + 1 - at)));
        const qint64 n = f.read(data.data() + at, data.size() - at);
        if (n < 0)
            ThrowFileError("read", path, f.errorString());
        data.resize(at + qsizetype(n));
        if (data.size() > maxBytes)
            ThrowFileError("read", path, tooLarge);
        if (n == 0)
            return data;
    }
}

QString ReadAnsiFile(const QString &path)
{
    return FromAnsi(ReadFileBytes(path));
}

namespace {
// Writes all bytes to an unbuffered file. A write that stops short (the disk
// is full) is followed by one for the rest, which then fails with the
// system's reason in the file's errorString().
bool WriteAll(QFileDevice &f, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
} // namespace

void WriteFileSafely(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    // Where no temporary file can be created beside it (a folder the user may
    // not add files to), a file the user may write is written in place.
    f.setDirectWriteFallback(true);
    QString reason;
    // Unbuffered: a failed write shows at once. (Buffered, a full disk shows
    // only at the last flush, which commit() does not report: it would put
    // the short temporary file in place of the old one.)
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = f.errorString();
    } else if (!WriteAll(f, bytes) || !f.flush()) {
        // Cancelled, commit() removes the temporary file and the old file
        // stays as it was.
        reason = f.errorString();
        f.cancelWriting();
        f.commit();
    } else if (!f.commit()) {
        reason = f.errorString();
    }
    if (!reason.isNull())
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason).toStdString());
}

void AppendToFile(const QString &path, const QByteArray &bytes)
{
    const bool existed = QFileInfo::exists(path);
    QFile f(path);
    // Unbuffered, so that what reached the file is known at once and a
    // failed append can be cut off again.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw std::runtime_error(
            QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()).toStdString());
    const qint64 oldSize = f.size();
    if (WriteAll(f, bytes))
        return;
    // A part of the bytes may have reached the file: the file goes back to
    // what it was, without a torn last line.
    const QString reason = f.errorString();
    f.resize(oldSize);
    f.close();
    if (!existed)
        QFile::remove(path);
    throw std::runtime_error(QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason).toStdString());
}
