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
//
// Two programs may be started in the same folder (one window for each of
// two transmitters). The record belongs to the one that saves first: its
// first save takes a lock beside the file (the file's name with ".lock",
// made from the file's absolute path, so that it goes with the record also
// when the working folder changes), held for as long as the record lives,
// and only the holder moves an earlier record aside or writes the file. A
// save that finds the lock held by another running program writes nothing
// and moves nothing: the first such save for that holder fails in the words
// of a failed save, naming the holder, the later ones keep quiet, and the
// memo keeps every line. Every save tries the lock again, so once the holder
// has ended (its lock goes with it, also when it did not end normally) the
// next save takes the record over: the holder's file is moved aside as any
// earlier record is, and the whole memo is written.
//
// A lock that names no program (an empty or unreadable file, as a power cut
// while it was written leaves) holds nothing and is taken over, once it has
// stayed so for a few seconds: a program taking the lock creates the file
// first and writes it in the next moment. A lock of a program on another
// computer (a folder on a USB stick or a share) is respected, as that
// program may still run there; the failed save says which computer and
// process wrote it, and that the lock file may be deleted when nothing runs
// there any more. Where no lock can be made at all (a folder the user may
// not add files to, a full disk), the save goes on without one.
#include <QByteArray>
#include <QDateTime>
#include <QLockFile>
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
    // moved aside, and the first time another program is found to hold the
    // record; the memo keeps its lines and the next save that succeeds
    // writes them.
    void Save();
    // The readings (lines added by AddLine) that are not in the file: those
    // added since the last save that succeeded, at most as many as the memo
    // has lines.
    int UnsavedReadings() const;
    // Why the last save did not bring the file up to date (the text of its
    // failure, also of a quiet one); empty after a save that did.
    QString LastFailure() const { return failure_; }
    // The lock beside the file (an absolute path), and whether this record
    // holds it.
    QString LockPath() const { return lock_.fileName(); }
    bool HoldsLock() const { return lock_.isLocked(); }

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
    void SaveNow();
    void Saved(); // the file is the memo now
    void MoveEarlierRecordAside();
    // False when another program holds the record (throws the first time
    // that holder is found).
    bool TakeLock();
    // Removes the lock file when it still names no program and has stayed
    // so for a while; one program at a time does this. False while another
    // program is doing it.
    bool RemoveEmptyLock();

    QPlainTextEdit *memo_;
    QString path_;
    bool appending_ = false;
    bool rewrite_ = true;     // the first save of a run replaces the old file
    bool ownFile_ = false;    // what is at the path is this run's (or nothing)
    QByteArray pending_;      // lines appended since the last save
    qint64 savedSize_ = 0;    // the file's size after the last save
    int unsavedReadings_ = 0; // lines added since the last save that succeeded
    QString failure_;         // why the last save did not write
    QLockFile lock_;
    QString heldElsewhereSaid_; // the refusal reported for the current holder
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
