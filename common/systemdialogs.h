#pragma once
// The system's own dialogs behind the dialog seam (common/dialogs.h): plain
// message boxes without an icon, the error box, the warning box of a
// question with two named answers, and the file dialogs, each over the
// active window.
#include "common/dialogs.h"

class TSystemDialogs : public TDialogs::Responder
{
public:
    bool Confirm(const TDialogs::Call &call) override;
    QString ChooseFile(const TDialogs::Call &call) override;
    void Show(const TDialogs::Call &call) override;
    void ShowNoWait(const TDialogs::Call &call, std::function<void()> closed) override;
};

// Makes the system's dialogs answer every call that no test responder takes.
void InstallSystemDialogs();
