#include "dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {
Dialogs::Responder *g_responder = nullptr;

QWidget *ActiveWindow()
{
    return QApplication::activeWindow();
}

// A message box of the programs: the text, an icon (none for the plain box)
// and the buttons, which read "确定" and "取消" as the rest of the interface
// is Chinese.
QMessageBox::StandardButton ShowBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton preset)
{
    QMessageBox box(icon, title, text, buttons, ActiveWindow());
    if (QAbstractButton *ok = box.button(QMessageBox::Ok))
        ok->setText(QStringLiteral("确定"));
    if (QAbstractButton *cancel = box.button(QMessageBox::Cancel))
        cancel->setText(QStringLiteral("取消"));
    box.setDefaultButton(preset);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// The plain message box of the system: no icon, only the text and buttons.
QMessageBox::StandardButton PlainBox(const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton preset)
{
    return ShowBox(QMessageBox::NoIcon, title, text, buttons, preset);
}
} // namespace

QString Dialogs::ProgramName()
{
    return QCoreApplication::applicationName();
}

void Dialogs::SetResponder(Responder *responder)
{
    g_responder = responder;
}

Dialogs::Responder *Dialogs::CurrentResponder()
{
    return g_responder;
}

void Dialogs::Info(const QString &text)
{
    const Call call{Kind::Info, ProgramName(), text, {}};
    if (g_responder)
        return g_responder->Show(call);
    PlainBox(call.title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool Dialogs::Confirm(const QString &text, const QString &title)
{
    const Call call{Kind::Confirm, title, text, {}};
    if (g_responder)
        return g_responder->Confirm(call);
    return PlainBox(title, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
}

void Dialogs::Error(const QString &text)
{
    const Call call{Kind::Error, ProgramName(), text, {}};
    if (g_responder)
        return g_responder->Show(call);
    ShowBox(QMessageBox::Critical, call.title, text, QMessageBox::Ok, QMessageBox::Ok);
}

QString Dialogs::OpenFile(const QString &caption, const QString &dir, const QString &filter)
{
    const Call call{Kind::OpenFile, ProgramName(), caption, filter};
    if (g_responder)
        return g_responder->ChooseFile(call);
    return QFileDialog::getOpenFileName(ActiveWindow(), caption, dir, filter);
}

QString Dialogs::SaveFile(const QString &caption, const QString &dir, const QString &filter)
{
    const Call call{Kind::SaveFile, ProgramName(), caption, filter};
    if (g_responder)
        return g_responder->ChooseFile(call);
    return QFileDialog::getSaveFileName(ActiveWindow(), caption, dir, filter);
}

void ShowException(const std::exception_ptr &error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    try {
        Dialogs::Error(text);
    } catch (...) {
        // The error box itself failed: nothing more can be shown.
    }
}
