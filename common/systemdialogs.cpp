#include "common/systemdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {
QWidget *ActiveWindow()
{
    return QApplication::activeWindow();
}

// The plain message box of the system: no icon, only the text and buttons.
QMessageBox::StandardButton PlainBox(const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton preset)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, buttons, ActiveWindow());
    box.setDefaultButton(preset);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
} // namespace

bool SystemDialogs::Confirm(const Dialogs::Call &call)
{
    return PlainBox(call.title, call.text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
           QMessageBox::Ok;
}

QString SystemDialogs::ChooseFile(const Dialogs::Call &call)
{
    if (call.kind == Dialogs::Kind::SaveFile)
        return QFileDialog::getSaveFileName(ActiveWindow(), call.text, call.dir, call.extra);
    return QFileDialog::getOpenFileName(ActiveWindow(), call.text, call.dir, call.extra);
}

void SystemDialogs::Show(const Dialogs::Call &call)
{
    if (call.kind == Dialogs::Kind::Error)
        QMessageBox::critical(ActiveWindow(), call.title, call.text, QMessageBox::Ok);
    else
        PlainBox(call.title, call.text, QMessageBox::Ok, QMessageBox::Ok);
}

void InstallSystemDialogs()
{
    static SystemDialogs dialogs;
    Dialogs::SetSystemResponder(&dialogs);
}
