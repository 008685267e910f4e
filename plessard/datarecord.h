#pragma once
// The data record file: the whole text of the data memo, each line followed
// by CR LF, in the ANSI code page, brought up to date after every decoded
// reply.
//
// Keeping the file equal to the memo does not need a rewrite every time: as
// long as the program has only appended lines since the last save and the
// file is still the one it wrote, appending those lines gives the same file.
// A whole rewrite (through WriteFileSafely, so the file is never left
// truncated) happens for the first save of a run, after the memo was changed
// in any other way (the user typing into it, undo, ...), after a failed save,
// and when the file is not the size the program left it.
//
// The first save of a run does not write over a record that an earlier run
// (or anybody else) left under the file's name: that file is first moved
// aside, next to it, to a name with the date and time of the move
// ("DataLog-20240105-130405.txt"). An empty file holds no record and is
// written over. When the move fails, the save fails and the old file stays.
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

class QPlainTextEdit;

class TDataRecord : public QObject
{
    Q_OBJECT
public:
    TDataRecord(QPlainTextEdit *memo, const QString &path, QObject *parent = nullptr);

    // Adds one line at the end of the memo (the program's own change). The
    // memo's undo history goes with it: the user may undo an edit until the
    // next line comes, never the program's lines, and a memo filled for days
    // keeps no history of them.
    void AddLine(const QString &line);
    // Brings the file up to date. Throws std::runtime_error ("Cannot create
    // file ...") when it cannot be written or the earlier record cannot be
    // moved aside; the memo keeps its lines and the next save writes them.
    void Save();

    QString Path() const { return path_; }
    bool NeedsRewrite() const { return rewrite_; }
    // The file's bytes for the memo as it stands (a whole rewrite writes this).
    QByteArray WholeText() const;

    // Where the date and time of the name of a file moved aside come from.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

signals:
    // The earlier record at Path() now is the file newPath.
    void MovedAside(const QString &newPath);

private:
    void OnContentsChange(int position, int removed, int added);
    void MoveEarlierRecordAside();

    QPlainTextEdit *memo_;
    QString path_;
    bool appending_ = false;
    bool rewrite_ = true;     // the first save of a run replaces the old file
    bool ownFile_ = false;    // what is at the path is this run's (or nothing)
    QByteArray pending_;      // lines appended since the last save
    qint64 savedSize_ = 0;    // the file's size after the last save
};

// The newest part of the data record for the viewer: at most limit bytes
// from the file's end, beginning with a whole line where the part holds a
// line break within its first 4 kB (the rest of a longer line is shown as
// it is), or with a hole (NUL bytes) that comes first.
struct TRecordTail
{
    QByteArray bytes;
    qint64 fileSize = 0;
    bool cut = false; // older bytes are in the file, not in bytes
};
// Throws std::runtime_error ("Cannot open file ...") when the file cannot be
// opened or read, and when it is no regular file (a pipe, a device, a
// folder; it is then not opened, so nothing waits for a writer).
TRecordTail ReadRecordTail(const QString &path, qint64 limit);

// The text of record bytes as the viewer shows them: decoded from the ANSI
// code page with plain line breaks; NUL bytes (a file with holes) as the
// visible sign U+2400, a hole ending the line it is on (the text after it is
// no part of it), and a line longer than maxLine characters broken into
// pieces of maxLine (a text edit lays out one huge line for minutes).
QString RecordViewText(const QByteArray &bytes, qsizetype maxLine);
