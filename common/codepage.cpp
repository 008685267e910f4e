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
