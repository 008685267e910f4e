#pragma once
// The ANSI code page of the target systems (GBK). Texts, logs and text files
// are read and written in it.
#include <QByteArray>
#include <QString>

QString FromAnsi(const QByteArray &bytes);
// Appends the decoded bytes to out, decoding in place (no second copy of a
// long text).
void AppendFromAnsi(QString &out, const QByteArray &bytes);
QByteArray ToAnsi(const QString &text);

// Reads a whole file and decodes it from the code page. Throws
// std::runtime_error with the platform's reason when the file cannot be read.
QString ReadAnsiFile(const QString &path);
// Raw bytes of a whole file; throws like ReadAnsiFile.
QByteArray ReadFileBytes(const QString &path);
// Raw bytes of a whole regular file of at most maxBytes bytes. Anything else
// throws like a file that cannot be read: a folder, a device, a pipe or a
// link to one of them (such a file is not opened, so nothing waits for a
// writer), and a file longer than maxBytes (reading stops there, so that a
// file that keeps growing takes no more memory than that).
QByteArray ReadRegularFileBytes(const QString &path, qint64 maxBytes);
// Replaces a file with the given bytes through a temporary file in the same
// folder, so that a crash or a full disk never leaves it truncated: when the
// bytes do not all reach the disk, the old file stays as it was and the
// temporary file goes. In a folder where no temporary file can be created the
// file is written in place (its old text is then lost when the write fails).
// Throws std::runtime_error ("Cannot create file ..." with the system's
// reason) when the file cannot be written.
void WriteFileSafely(const QString &path, const QByteArray &bytes);
// Appends bytes to a file (creating it). Throws on failure; the file is then
// left as it was (a file that was not there is not created).
void AppendToFile(const QString &path, const QByteArray &bytes);
