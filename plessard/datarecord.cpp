#include "plessard/datarecord.h"

#include "common/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSysInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <stdexcept>

namespace {
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// A lock file that names no program is taken for one that holds nothing only
// once it has not changed for this long: a program that takes a lock creates
// the file and writes it in the next moment (and a FAT file system keeps its
// times in steps of 2 s).
constexpr qint64 kSettledMs = 5000;
// How long a save waits for another program that is removing such a lock.
constexpr int kRemoveWaitMs = 1000;

// What a lock file says about the program that holds it.
struct TLockHolder
{
    bool named = false;         // it names a process (as QLockFile reads it)
    qint64 pid = 0;
    QString computer;
    bool otherComputer = false;
    bool settled = false;       // gone, or unchanged for kSettledMs
};

TLockHolder ReadLockHolder(const QLockFile &lock)
{
    TLockHolder holder;
    holder.named = lock.getLockInfo(&holder.pid, &holder.computer, nullptr);
    const QFileInfo info(lock.fileName());
    holder.settled = !info.exists() || qAbs(info.lastModified().msecsTo(QDateTime::currentDateTime())) >= kSettledMs;
    if (!holder.named)
        return holder;
    // Another computer's as QLockFile decides it: by the machine id of the
    // fourth line where the lock has one, else by the computer's name.
    holder.otherComputer = !holder.computer.isEmpty() && holder.computer != QSysInfo::machineHostName();
    QFile file(lock.fileName());
    const QByteArray ours = QSysInfo::machineUniqueId();
    if (!ours.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = file.read(4096).split('\n');
        if (lines.size() > 3 && !lines.at(3).trimmed().isEmpty())
            holder.otherComputer = lines.at(3).trimmed() != ours;
    }
    return holder;
}
} // namespace

TDataRecord::TDataRecord(QPlainTextEdit *memo, const QString &path, QObject *parent)
    : QObject(parent), memo_(memo), path_(path),
      lock_(QDir::cleanPath(QFileInfo(path).absoluteFilePath()) + QStringLiteral(".lock"))
{
    // Held for the whole run: never taken for stale by its age, only when
    // its holder has ended.
    lock_.setStaleLockTime(0);
    connect(memo_->document(), &QTextDocument::contentsChange, this, &TDataRecord::OnContentsChange);
}

void TDataRecord::OnContentsChange(int, int, int)
{
    if (!appending_)
        rewrite_ = true;
}

void TDataRecord::AddLine(const QString &line)
{
    QTextDocument *doc = memo_->document();
    const bool undo = doc->isUndoRedoEnabled();
    appending_ = true;
    doc->setUndoRedoEnabled(false); // clears the history
    memo_->appendPlainText(line);
    doc->setUndoRedoEnabled(undo);
    appending_ = false;
    ++unsavedReadings_;
    if (!rewrite_) {
        pending_ += ToAnsi(line);
        pending_ += kLineEnd;
    }
}

QByteArray TDataRecord::WholeText() const
{
    const QTextDocument *doc = memo_->document();
    QByteArray out;
    if (doc->isEmpty())
        return out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QString text = b.text();
        // Line breaks inside a paragraph (Shift+Enter) are line ends as well.
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        for (const QString &part : text.split(QLatin1Char('\n'))) {
            out += ToAnsi(part);
            out += kLineEnd;
        }
    }
    return out;
}

void TDataRecord::MoveEarlierRecordAside()
{
    const QFileInfo info(path_);
    if (!info.isFile() || info.size() == 0)
        return; // nothing to keep (a folder in its place fails the save itself)
    const QString stamp = Now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString aside;
    QStringList tried;
    for (int n = 1; n <= 100 && aside.isEmpty(); ++n) {
        const QString name = info.completeBaseName() + QLatin1Char('-') + stamp
                             + (n > 1 ? QLatin1Char('-') + QString::number(n) : QString()) + suffix;
        const QString candidate = info.dir().filePath(name);
        tried << candidate;
        if (!QFileInfo::exists(candidate))
            aside = candidate;
    }
    QFile file(path_);
    if (aside.isEmpty() || !file.rename(aside)) {
        const QString to = aside.isEmpty() ? QString() : QStringLiteral(" to \"%1\"").arg(aside);
        const QString reason = aside.isEmpty()
                                   ? QStringLiteral("no free name (\"%1\" to \"%2\" are all taken)")
                                         .arg(tried.first(), tried.last())
                                   : file.errorString();
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". The earlier record could not be moved "
                                                "aside%2: %3")
                                     .arg(path_, to, reason)
                                     .toStdString());
    }
    emit MovedAside(aside);
}

bool TDataRecord::RemoveEmptyLock()
{
    // QLockFile removes a stale lock under this same second lock: of all the
    // programs that find the lock empty, one at a time looks again and
    // removes it, and the next one finds the new holder's lock.
    QLockFile removing(lock_.fileName() + QStringLiteral(".rmlock"));
    if (!removing.tryLock(kRemoveWaitMs))
        return removing.error() != QLockFile::LockFailedError; // else another one is at it
    const TLockHolder holder = ReadLockHolder(lock_);
    if (!holder.named && holder.settled)
        QFile::remove(lock_.fileName());
    return true;
}

bool TDataRecord::TakeLock()
{
    if (lock_.isLocked() || lock_.tryLock(0))
        return true;
    if (lock_.error() != QLockFile::LockFailedError)
        return true; // no lock can be made here: the save says what fails
    // QLockFile takes a lock over only when it names a process of this
    // computer that has ended.
    TLockHolder holder = ReadLockHolder(lock_);
    if (!holder.named && holder.settled) {
        // An empty or unreadable lock holds nothing.
        if (RemoveEmptyLock()) {
            if (lock_.tryLock(0))
                return true;
            if (lock_.error() != QLockFile::LockFailedError)
                return true;
            holder = ReadLockHolder(lock_);
            if (!holder.named && holder.settled)
                return true; // it cannot be removed: as where no lock can be made
        } else {
            holder = {}; // another program is taking it over
        }
    }
    QString text;
    if (holder.named && holder.otherComputer) {
        text = QStringLiteral("Cannot create file \"%1\". It is the record of a program on another computer "
                              "(computer \"%2\", process %3, lock \"%4\"): the readings of this window stay in "
                              "its data memo, and the record stays with that program until it has ended there. "
                              "When no program runs there any more, the lock file \"%4\" may be deleted; the "
                              "next save then takes the record over.")
                   .arg(path_, holder.computer, QString::number(holder.pid), lock_.fileName());
    } else {
        const QString process = holder.named ? QStringLiteral("process %1, ").arg(holder.pid) : QString();
        text = QStringLiteral("Cannot create file \"%1\". It is the record of another running program "
                              "(%2lock \"%3\"): the readings of this window stay in its data "
                              "memo and go to the file when that program has ended.")
                   .arg(path_, process, lock_.fileName());
    }
    failure_ = text;
    if (text == heldElsewhereSaid_)
        return false;
    heldElsewhereSaid_ = text;
    throw std::runtime_error(text.toStdString());
}

int TDataRecord::UnsavedReadings() const
{
    const QTextDocument *doc = memo_->document();
    return qMin(unsavedReadings_, doc->isEmpty() ? 0 : doc->blockCount());
}

void TDataRecord::Save()
{
    try {
        SaveNow();
    } catch (const std::exception &e) {
        failure_ = QString::fromUtf8(e.what());
        throw;
    }
}

void TDataRecord::SaveNow()
{
    // Only the holder of the lock touches the file.
    if (!TakeLock())
        return;
    if (!ownFile_) {
        // Before the first save of the run replaces what it did not write.
        MoveEarlierRecordAside();
        ownFile_ = true;
    }
    if (!rewrite_) {
        const QFileInfo info(path_);
        if (info.exists() && info.size() == savedSize_) {
            try {
                AppendToFile(path_, pending_);
                savedSize_ += pending_.size();
                pending_.clear();
                Saved();
                return;
            } catch (...) {
                // Fall through to a whole rewrite, which reports a failure in
                // its own words.
            }
        }
        rewrite_ = true;
    }
    pending_.clear();
    const QByteArray whole = WholeText();
    WriteFileSafely(path_, whole); // on failure rewrite_ stays set
    savedSize_ = whole.size();
    rewrite_ = false;
    Saved();
}

void TDataRecord::Saved()
{
    unsavedReadings_ = 0;
    failure_.clear();
    heldElsewhereSaid_.clear();
}

TRecordTail ReadRecordTail(const QString &path, qint64 limit)
{
    // Looked at before the open: opening a pipe for reading waits for a
    // writer, and a device may never end.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(path).toStdString());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()).toStdString());
    TRecordTail tail;
    tail.fileSize = f.size();
    const auto failed = [&] {
        return std::runtime_error(
            QStringLiteral("Cannot read file \"%1\". %2").arg(path, f.errorString()).toStdString());
    };
    if (tail.fileSize <= limit) {
        tail.bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            throw failed();
        return tail;
    }
    // One byte more than the part: it tells whether the part begins a line.
    tail.cut = true;
    if (!f.seek(tail.fileSize - limit - 1))
        throw failed();
    const QByteArray bytes = f.read(limit + 1);
    if (f.error() != QFileDevice::NoError)
        throw failed();
    // The part may begin with the rest of a line whose beginning is older:
    // then it is shown from the next line on. But a hole (NUL bytes) is no
    // line: a part that begins in one, or whose first line runs into one, is
    // shown from the hole on. And the rest of a line longer than any of the
    // record's is what the part holds: it is shown as it is.
    constexpr qsizetype kLongestRest = 4096;
    qsizetype from = 1;
    if (!bytes.isEmpty() && bytes.at(0) != '\n' && bytes.at(0) != '\0') {
        const qsizetype scan = qMin<qsizetype>(bytes.size(), 1 + kLongestRest);
        for (qsizetype i = 1; i < scan; ++i) {
            if (bytes.at(i) == '\0') {
                from = i;
                break;
            }
            if (bytes.at(i) == '\n') {
                if (i + 1 < bytes.size())
                    from = i + 1;
                break;
            }
        }
    }
    tail.bytes = bytes.mid(from);
    return tail;
}

QString RecordViewText(const QByteArray &bytes, qsizetype maxLine)
{
    QString text = FromAnsi(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString out;
    out.reserve(text.size() + (maxLine > 0 ? text.size() / maxLine : 0) + 1);
    qsizetype run = 0;
    bool hole = false;
    for (QChar c : text) {
        const bool nul = c == QChar(0);
        if (nul)
            c = QChar(0x2400);
        if (c == QLatin1Char('\n')) {
            run = 0;
        } else if ((hole && !nul) || (maxLine > 0 && run >= maxLine && !c.isLowSurrogate())) {
            // A hole is no part of the line after it.
            out += QLatin1Char('\n');
            run = 0;
        }
        hole = nul;
        out += c;
        if (c != QLatin1Char('\n'))
            ++run;
    }
    return out;
}
