#pragma once
// What a file held when the program last read or wrote it: its size, its
// modification time and a hash of its content. Before the program writes a
// file back it can tell whether someone else has changed it since.
#include <QByteArray>
#include <QDateTime>
#include <QString>

class TFileStamp
{
public:
    // No file: nothing is known.
    TFileStamp() = default;
    // The file at path as it is now on disk, given the content the program
    // just read from it or wrote to it.
    static TFileStamp Take(const QString &path, const QByteArray &content);

    bool IsSet() const { return !path_.isEmpty(); }
    // Whether the stamp describes the file at this path.
    bool Describes(const QString &path) const;
    // True when the file still has the stamped size, time and content; false
    // when it was changed, replaced or removed, or cannot be read.
    bool StillMatches() const;

private:
    QString path_; // absolute
    qint64 size_ = -1;
    QDateTime modified_;
    QByteArray hash_;
};
