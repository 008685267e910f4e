#include "common/systemdialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
QWidget *ActiveWindow()
{
    return QApplication::activeWindow();
}

// A message box of the programs: the text, an icon (none for the plain box)
// and the buttons, which read "确定" and "取消" as the rest of the interface
// is Chinese.
void DressBox(QMessageBox &box, QMessageBox::StandardButton preset)
{
    if (QAbstractButton *ok = box.button(QMessageBox::Ok))
        ok->setText(QStringLiteral("确定"));
    if (QAbstractButton *cancel = box.button(QMessageBox::Cancel))
        cancel->setText(QStringLiteral("取消"));
    box.setDefaultButton(preset);
}

QMessageBox::StandardButton ShowBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton preset)
{
    QMessageBox box(icon, title, text, buttons, ActiveWindow());
    DressBox(box, preset);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// The plain message box of the system: no icon, only the text and buttons.
QMessageBox::StandardButton PlainBox(const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton preset)
{
    return ShowBox(QMessageBox::NoIcon, title, text, buttons, preset);
}
} // namespace

bool TSystemDialogs::Confirm(const TDialogs::Call &call)
{
    if (call.kind == TDialogs::Kind::Question && call.answers.size() == 2) {
        // Both buttons named by their answer; Enter (the default button) and
        // Esc (the reject role's) give the second, so that no key press alone
        // takes the first.
        QMessageBox box(QMessageBox::Warning, call.title, call.text, QMessageBox::NoButton, ActiveWindow());
        QPushButton *yes = box.addButton(call.answers.at(0), QMessageBox::AcceptRole);
        QPushButton *no = box.addButton(call.answers.at(1), QMessageBox::RejectRole);
        box.setDefaultButton(no);
        box.exec();
        return box.clickedButton() == yes;
    }
    return PlainBox(call.title, call.text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
           QMessageBox::Ok;
}

QString TSystemDialogs::ChooseFile(const TDialogs::Call &call)
{
    if (call.kind == TDialogs::Kind::SaveFile)
        return QFileDialog::getSaveFileName(ActiveWindow(), call.text, call.dir, call.extra);
    return QFileDialog::getOpenFileName(ActiveWindow(), call.text, call.dir, call.extra);
}

void TSystemDialogs::Show(const TDialogs::Call &call)
{
    if (call.kind == TDialogs::Kind::Error)
        ShowBox(QMessageBox::Critical, call.title, call.text, QMessageBox::Ok, QMessageBox::Ok);
    else
        PlainBox(call.title, call.text, QMessageBox::Ok, QMessageBox::Ok);
}

void TSystemDialogs::ShowNoWait(const TDialogs::Call &call, std::function<void()> closed)
{
    // The same box as Show's, modal as well, but shown without an event loop
    // of its own: the caller returns at once and the box goes when closed.
    const QMessageBox::Icon icon = call.kind == TDialogs::Kind::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
    auto *box = new QMessageBox(icon, call.title, call.text, QMessageBox::Ok, ActiveWindow());
    DressBox(*box, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    if (closed)
        QObject::connect(box, &QDialog::finished, box, [closed = std::move(closed)](int) { closed(); });
    box->show();
}

void InstallSystemDialogs()
{
    static TSystemDialogs dialogs;
    TDialogs::SetSystemResponder(&dialogs);
}
