#pragma once
// The system's own dialogs behind the dialog seam (common/dialogs.h): plain
// message boxes without an icon, the error box, and the file dialogs, each
// over the active window.
#include "common/dialogs.h"

class SystemDialogs : public Dialogs::Responder
{
public:
    bool Confirm(const Dialogs::Call &call) override;
    QString ChooseFile(const Dialogs::Call &call) override;
    void Show(const Dialogs::Call &call) override;
};

// Makes the system's dialogs answer every call that no test responder takes.
void InstallSystemDialogs();
