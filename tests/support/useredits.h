#pragma once
// Edits of a line edit that come without typed characters, made through the
// widget as a user makes them: the widget's own context menu, the paste keys
// with the clipboard set, and a drop of text dragged from elsewhere.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

enum class PasteWay { Menu, ShiftInsert, CtrlV, Drop };

inline const char *PasteWayName(PasteWay way)
{
    switch (way) {
    case PasteWay::Menu:
        return "menu";
    case PasteWay::ShiftInsert:
        return "Shift+Insert";
    case PasteWay::CtrlV:
        return "Ctrl+V";
    case PasteWay::Drop:
        return "drop";
    }
    return "?";
}

constexpr PasteWay kPasteWays[] = {PasteWay::Menu, PasteWay::ShiftInsert, PasteWay::CtrlV, PasteWay::Drop};

// Opens the line edit's context menu as a right click does and chooses the
// entry with that caption, as the line edit words it ("&Paste", "&Undo",
// "&Redo"; Qt 6.4 gives these entries no object names). False, and nothing
// chosen, when the menu has no such entry or shows it disabled.
inline bool ChooseFromContextMenu(QLineEdit *edit, const char *caption)
{
    const QPoint at = edit->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
    QApplication::sendEvent(edit, &event);
    QMenu *menu = nullptr;
    for (QMenu *m : edit->findChildren<QMenu *>())
        if (m->isVisible())
            menu = m;
    if (!menu)
        return false;
    const QString wanted = QLineEdit::tr(caption);
    QAction *chosen = nullptr;
    for (QAction *a : menu->actions())
        if (a->text().section(QLatin1Char('\t'), 0, 0) == wanted)
            chosen = a;
    const bool enabled = chosen && chosen->isEnabled();
    if (enabled)
        chosen->trigger();
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return enabled;
}

// What a drop told the source: whether the target took it, and the action,
// of which a move makes the source delete all of what it dragged.
struct DropOutcome
{
    bool entered = false; // the drag entering the edit was accepted
    Qt::DropAction proposed = Qt::IgnoreAction;
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Drags `text` in from another program, which offers the given actions,
// and drops it at the edit's cursor; the modifiers held choose the proposed
// action (Shift: a move) as the platform does.
inline DropOutcome DropFromOutside(QLineEdit *edit, const QString &text, Qt::DropActions offered,
                                   Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The point of the cursor, so that the text lands where it stands.
    const QPoint at = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QMimeData mime;
    mime.setText(text);
    DropOutcome outcome;
    QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(edit, &enter);
    outcome.entered = enter.isAccepted();
    QDragMoveEvent move(at, offered, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(edit, &move);
    QDropEvent drop(QPointF(at), offered, &mime, Qt::LeftButton, modifiers);
    outcome.proposed = drop.proposedAction();
    QApplication::sendEvent(edit, &drop);
    outcome.accepted = drop.isAccepted();
    outcome.action = drop.dropAction();
    return outcome;
}

// Puts `text` into the edit at its cursor: on the clipboard and then pasted,
// or dragged in from outside the program and dropped at the cursor.
inline void PasteInto(QLineEdit *edit, PasteWay way, const QString &text)
{
    edit->setFocus();
    switch (way) {
    case PasteWay::Menu:
        QGuiApplication::clipboard()->setText(text);
        QVERIFY(ChooseFromContextMenu(edit, "&Paste"));
        break;
    case PasteWay::ShiftInsert:
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
        break;
    case PasteWay::CtrlV:
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        break;
    case PasteWay::Drop:
        QVERIFY(DropFromOutside(edit, text, Qt::CopyAction).entered);
        break;
    }
}
