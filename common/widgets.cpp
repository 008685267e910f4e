#include "common/widgets.h"

#include <QTextBlock>

namespace {
// Marks the one block of an empty document when it stands for an empty line
// (an empty document holds one empty block either way).
constexpr int kEmptyLineState = 1;
} // namespace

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
