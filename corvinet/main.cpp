#include "guardedapp.h"
#include "tform1.h"

#include <QTimer>

int main(int argc, char *argv[])
{
    GuardedApplication app(argc, argv, QStringLiteral("Corvinet"));
    TForm1 form;
    form.show();
    // Used by the start-up benchmark: end as soon as the window has shown.
    if (qEnvironmentVariableIsSet("CORVINET_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
