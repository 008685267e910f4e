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
    : QObject(parent), memo_(memo), path_(path)
{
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
    for (int n = 1; n <= 100 && aside.isEmpty(); ++n) {
        const QString name = info.completeBaseName() + QLatin1Char('-') + stamp
                             + (n > 1 ? QLatin1Char('-') + QString::number(n) : QString()) + suffix;
        const QString candidate = info.dir().filePath(name);
        if (!QFileInfo::exists(candidate))
            aside = candidate;
    }
    QFile file(path_);
    if (aside.isEmpty() || !file.rename(aside)) {
        const QString reason = aside.isEmpty() ? QStringLiteral("no free name") : file.errorString();
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". The earlier record could not be moved "
                                                "aside to \"%2\": %3")
                                     .arg(path_, aside, reason)
                                     .toStdString());
    }
    emit MovedAside(aside);
}

void TDataRecord::Save()
{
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
