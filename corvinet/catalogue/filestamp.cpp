#include "catalogue/filestamp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray ContentHash(const QByteArray &content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256);
}

QString Absolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(LocalPath(path)).absoluteFilePath());
}

} // namespace

QString LocalPath(const QString &path)
{
    if (QDir::separator() == u'/') {
        QString local = path;
        local.replace(u'\\', u'/');
        return local;
    }
    return path;
}

TFileStamp TFileStamp::Take(const QString &path, const QByteArray &content)
{
    TFileStamp stamp;
    if (path.isEmpty())
        return stamp;
    stamp.path_ = Absolute(path);
    const QFileInfo info(stamp.path_);
    stamp.size_ = info.exists() ? info.size() : -1;
    stamp.modified_ = info.lastModified();
    // The hash is that of the content as the program saw it: a change made
    // between that read or write and the look at size and time above still
    // shows as a different content later.
    stamp.hash_ = ContentHash(content);
    return stamp;
}

bool TFileStamp::Describes(const QString &path) const
{
    if (!IsSet() || path.isEmpty())
        return false;
    const QString absolute = Absolute(path);
    if (absolute == path_)
        return true;
    // Another name of the same file (a link, or a link in the folders).
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(path_).canonicalFilePath();
}

bool TFileStamp::StillMatches() const
{
    if (!IsSet())
        return false;
    const QFileInfo info(path_);
    if (!info.exists() || !info.isFile() || info.size() != size_ || info.lastModified() != modified_)
        return false;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return false;
    return hash.result() == hash_;
}
