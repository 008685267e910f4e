/*
 * Appends one line of text to the end of a plain-text memo.
 */
#include "widgets.h"

void AddLine(QPlainTextEdit *memo, const QString &line)
{
    memo->appendPlainText(line);
}
