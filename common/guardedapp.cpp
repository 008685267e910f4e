/*
 * Gives the application and organization one name, puts the system dialogs behind the dialog seam,
 * and catches every exception thrown while an event is delivered.
 */
#include "common/guardedapp.h"
#include "common/dialogs.h"
#include "common/systemdialogs.h"

TGuardedApplication::TGuardedApplication(int &argc, char **argv, const QString &name)
    : QApplication(argc, argv)
{
    setApplicationName(name);
    setOrganizationName(name);
    InstallSystemDialogs();
}

bool TGuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Returning false marks the event as not handled, and the event loop goes on to the next
        // event.
        ShowException(std::current_exception());
        return false;
    }
}
