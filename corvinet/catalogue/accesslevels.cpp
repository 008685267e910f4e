/*
 * Filters key presses on the log memo and on the hidden password edit. Ctrl+A in the memo shows
 * and focuses the edit. Enter in the edit compares the typed text with the admin record and then
 * with the second record. A match hides the box and writes the unlocked flag and the level into
 * the shared state; a miss only clears the typed text.
 */
#include "catalogue/accesslevels.h"
#include "catalogue/passwords.h"
#include "catalogue/sharedstate.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>

namespace {
// The character a key press types, as a classic key-press event gives it:
// Ctrl+A is character 1, Enter character 13.
QChar TypedChar(const QKeyEvent *e)
{
    // Ctrl+A to Ctrl+Z map to 1 to 26, so Ctrl+A gives 1, the code that Memo1KeyPress waits for.
    if ((e->modifiers() & Qt::ControlModifier) && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        return QChar(e->key() - Qt::Key_A + 1);
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return QChar(13);
    return e->text().isEmpty() ? QChar() : e->text().at(0);
}
} // namespace

TAccessLevels::TAccessLevels(TSharedState &state, QPlainTextEdit *memo1, QLineEdit *maskEdit3, QObject *parent)
    : QObject(parent), state_(state), memo1_(memo1), maskEdit3_(maskEdit3)
{
    memo1_->installEventFilter(this);
    maskEdit3_->installEventFilter(this);
}

bool TAccessLevels::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const QChar c = TypedChar(static_cast<QKeyEvent *>(event));
        if (watched == memo1_) {
            Memo1KeyPress(c);
        } else if (watched == maskEdit3_ && c == QChar(13)) {
            MaskEdit3KeyPress(c);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TAccessLevels::Memo1KeyPress(QChar key)
{
    if (key != QChar(1))
        return;
    maskEdit3_->show();
    maskEdit3_->raise();
    maskEdit3_->setFocus();
}

void TAccessLevels::MaskEdit3KeyPress(QChar key)
{
    if (key != QChar(13))
        return;
    const QString typed = maskEdit3_->text();
    QSettings settings;
    int level = -1;
    // The admin record is tried first, so a text that matches both records gives level 2.
    if (Passwords::Matches(Passwords::StoredRecord(settings, TPasswordKind::Admin), typed))
        level = 2;
    else if (Passwords::Matches(Passwords::StoredRecord(settings, TPasswordKind::Second), typed))
        level = 1;
    if (level < 0) {
        maskEdit3_->clear();
        return;
    }
    state_.AdvancedUnlocked = true;
    maskEdit3_->hide();
    maskEdit3_->clear();
    state_.AdminLevel = level;
}
