#include "common/codepage.h"

#include <QFile>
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

void WriteFileSafely(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()).toStdString());
}

void AppendToFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(bytes) != bytes.size() || !f.flush())
        throw std::runtime_error(
            QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()).toStdString());
}
