#include "plessard/datarecord.h"

#include "common/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <stdexcept>

namespace {
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
} // namespace

TDataRecord::TDataRecord(QPlainTextEdit *memo, const QString &path, QObject *parent)
    : QObject(parent), memo_(memo), path_(path), lock_(path + QStringLiteral(".lock"))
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

bool TDataRecord::TakeLock()
{
    if (lock_.isLocked() || lock_.tryLock(0))
        return true;
    if (lock_.error() != QLockFile::LockFailedError)
        return true; // no lock can be made here: the save says what fails
    if (heldElsewhereSaid_)
        return false;
    heldElsewhereSaid_ = true;
    qint64 pid = 0;
    QString holder;
    if (lock_.getLockInfo(&pid, nullptr, nullptr))
        holder = QStringLiteral("process %1, ").arg(pid);
    throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". It is the record of another running program "
                                            "(%2lock \"%3\"): the readings of this window stay in its data "
                                            "memo and go to the file when that program has ended.")
                                 .arg(path_, holder, lock_.fileName())
                                 .toStdString());
}

void TDataRecord::Save()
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
