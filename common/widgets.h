#pragma once
// Small helpers shared by the windows of both programs: widgets named as the
// controls of the original windows, and lines added to a memo.
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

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
