#pragma once
// What a file held when the program last read or wrote it: its size, its
// modification time and a hash of its content. Before the program writes a
// file back it can tell whether someone else has changed it since.
#include <QByteArray>
#include <QDateTime>
#include <QString>

// A path as written in a definition file or the last-file record, for the
// platform: on systems whose separator is "/", a backslash separates folders
// too (".\ext.txt" is "ext.txt" in the current directory).
QString LocalPath(const QString &path);

class TFileStamp
{
public:
    // No file: nothing is known.
    TFileStamp() = default;
    // The file at path as it is now on disk, given the content the program
    // just read from it or wrote to it. Paths are taken as LocalPath has
    // them, so the stamp and its comparisons name the file that the program
    // opens for such a path.
    static TFileStamp Take(const QString &path, const QByteArray &content);

    bool IsSet() const { return !path_.isEmpty(); }
    // Whether the stamp describes the file at this path: the same absolute,
    // clean path (".\a.txt", "./a.txt" and "a.txt" name one file), or
    // another name of the same file once links are followed.
    bool Describes(const QString &path) const;
    // True when the file still has the stamped size, time and content; false
    // when it was changed, replaced or removed, or cannot be read.
    bool StillMatches() const;

private:
    QString path_; // absolute and clean
    qint64 size_ = -1;
    QDateTime modified_;
    QByteArray hash_;
};
