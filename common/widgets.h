#pragma once
// Small helpers shared by the windows of both programs: widgets that carry
// their window's control names as object names, and lines added to a memo.
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

class QComboBox;

// Gives a widget its objectName and returns it.
template <class W>
W *Named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Creates a child widget with the given objectName.
template <class W, class... Args>
W *Make(QWidget *parent, const char *name, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Adds a line at the end of a memo, as a memo's line list does.
void AddLine(QPlainTextEdit *memo, const QString &line);
// The same for a memo that keeps only its newest maxChars characters (its
// line breaks counted as one each): first the oldest lines go, as many as
// the new line needs room for; a line longer than the bound keeps its last
// characters. The memo should have no undo history, which would keep the
// text that went.
void AddLine(QPlainTextEdit *memo, const QString &line, qsizetype maxChars);

// A drop-down list that takes picks only: keys that type (a character,
// Backspace, Delete) are dropped on the box and in its open list, so that the
// list's keyboard search cannot choose an item. Arrows, Return and the mouse
// still pick.
void TakePicksOnly(QComboBox *box);

