#include "common/widgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// Marks the one block of an empty document when it stands for an empty line
// (an empty document holds one empty block either way).
constexpr int kEmptyLineState = 1;

// Drops the typing keys of one drop-down list and of its list view.
class TPickOnlyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::InputMethod)
            return true;
        if (event->type() == QEvent::KeyPress) {
            // Printable characters would search the list; Return, Escape,
            // Tab and Space keep their work (pick, close, move on, open).
            const auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            const bool printable = !text.isEmpty() && text[0].isPrint() && text[0] != u' ';
            return printable || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void TakePicksOnly(QComboBox *box)
{
    auto *filter = new TPickOnlyFilter(box);
    box->installEventFilter(filter);
    box->view()->installEventFilter(filter);
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
}

void AddLine(QPlainTextEdit *memo, const QString &line)
{
    QTextDocument *doc = memo->document();
    if (doc->isEmpty()) {
        QTextBlock first = doc->firstBlock();
        if (first.userState() != kEmptyLineState) {
            // The first line of the memo.
            if (line.isEmpty())
                first.setUserState(kEmptyLineState);
            else
                memo->appendPlainText(line);
            return;
        }
        // The memo holds one empty line: the new one goes below it.
        memo->appendPlainText(QLatin1Char('\n') + line);
        return;
    }
    memo->appendPlainText(line);
}

namespace {

// Removes text from the top of the memo until it holds at most room
// characters: whole lines, or everything when room is below zero.
void MakeRoom(QPlainTextEdit *memo, qsizetype room)
{
    QTextDocument *doc = memo->document();
    // characterCount() counts one separator after the last line as well.
    const qsizetype held = doc->characterCount() - 1;
    if (held <= room)
        return;
    if (room < 0 || doc->blockCount() == 1) {
        memo->clear();
        return;
    }
    const int excess = int(held - room);
    // The first line start at or after the excess: the lines before it go.
    QTextBlock block = doc->findBlock(excess);
    if (block.position() < excess)
        block = block.next();
    if (!block.isValid()) {
        memo->clear();
        return;
    }
    QTextCursor cursor(doc);
    cursor.setPosition(0);
    cursor.setPosition(block.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

} // namespace

void AddLine(QPlainTextEdit *memo, const QString &line, qsizetype maxChars)
{
    QString kept = line;
    if (kept.size() > maxChars) {
        qsizetype cut = kept.size() - maxChars;
        if (kept.at(cut).isLowSurrogate())
            ++cut;
        kept.remove(0, cut);
    }
    // The new line takes its characters and one line break.
    MakeRoom(memo, maxChars - kept.size() - 1);
    AddLine(memo, kept);
}
