#pragma once
#include <QApplication>

// The application object: it makes the system's dialogs answer the dialog
// seam, and an exception that escapes an event handler not
// wrapped by Guarded() is caught here, shown in the error box, and the
// program goes on.
class TGuardedApplication : public QApplication
{
public:
    TGuardedApplication(int &argc, char **argv, const QString &name);
    bool notify(QObject *receiver, QEvent *event) override;
};
