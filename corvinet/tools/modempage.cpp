#include "tools/modempage.h"

#include "common/codepage.h"
#include "link/devicelink.h"
#include "common/dialogs.h"
#include "common/widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
constexpr char16_t kEnter = 13;
constexpr char16_t kCtrlZ = 26;

// The character a key press types, as the line's key handler sees it. Enter
// and Ctrl+Z are recognised by their keys too, since not every platform
// gives them a text.
QChar TypedChar(const QKeyEvent &key)
{
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
        return QChar(kEnter);
    if (key.key() == Qt::Key_Z && (key.modifiers() & Qt::ControlModifier))
        return QChar(kCtrlZ);
    return key.text().isEmpty() ? QChar() : key.text().at(0);
}
} // namespace

QByteArray AtLineBytes(const QString &text, QChar key)
{
    if (key.unicode() == kEnter)
        return ToAnsi(text) + '\x0D';
    if (key.unicode() == kCtrlZ)
        return ToAnsi(text) + '\x1A';
    return QByteArray();
}

TModemPage::TModemPage(TDeviceLink &link, QWidget *parent) : QWidget(parent), link_(link)
{
    setObjectName("TabSheet4");
    auto *layout = new QVBoxLayout(this);
    Memo8 = Make<QPlainTextEdit>(this, "Memo8");
    Edit5 = Make<QLineEdit>(this, "Edit5");
    Edit5Label = Make<QLabel>(this, "Edit5Label");
    Edit5Label->setText(QStringLiteral("AT命令输入   "));
    Edit5Label->setBuddy(Edit5);
    auto *row = new QHBoxLayout;
    row->addWidget(Edit5Label);
    row->addWidget(Edit5, 1);
    layout->addWidget(Memo8, 1);
    layout->addLayout(row);
    Edit5->installEventFilter(this);
}

bool TModemPage::Edit5KeyPress(QChar key)
{
    const QByteArray bytes = AtLineBytes(Edit5->text(), key);
    if (bytes.isEmpty())
        return false;
    link_.SendRaw(bytes);
    // setText rather than an edit: the emptied line cannot be undone back.
    Edit5->setText(QString());
    return true;
}

bool TModemPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit5 && event->type() == QEvent::KeyPress) {
        const QChar c = TypedChar(*static_cast<QKeyEvent *>(event));
        bool sent = false;
        try {
            sent = Edit5KeyPress(c);
        } catch (...) {
            // No exception crosses the event loop: the error box shows it.
            ShowException(std::current_exception());
            return true;
        }
        // Ctrl+Z would otherwise undo the emptying of the line; Enter goes on
        // to the line as typed.
        if (sent && c.unicode() == kCtrlZ)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
