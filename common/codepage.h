#pragma once
// The ANSI code page of the target systems (GBK). Texts, logs and text files
// are read and written in it.
#include <QByteArray>
#include <QString>

QString FromAnsi(const QByteArray &bytes);
// FromAnsi, and whether the text is exactly what the bytes hold: that the
// decoder found no bytes it could not decode and that the text, encoded
// again, gives back these bytes. When it is false (a file in another
// encoding, such as UTF-8, or a lead byte cut off at the end, which the
// decoder drops without an error) writing the text back would change bytes
// that nobody edited.
QString FromAnsiChecked(const QByteArray &bytes, bool &exact);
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
