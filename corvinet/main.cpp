#include "common/guardedapp.h"
#include "catalogue/passwords.h"
#include "catalogue/tform1.h"

#include <QSettings>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace {
// corvinet --set-password admin|second: reads the new password from the
// first line of standard input and stores its salted hash in the settings.
int SetPassword(const QString &which)
{
    if (which != QLatin1String("admin") && which != QLatin1String("second")) {
        std::fprintf(stderr, "usage: corvinet --set-password admin|second  (new password on standard input)\n");
        return 2;
    }
    QTextStream in(stdin);
    const QString password = in.readLine();
    if (password.isEmpty()) {
        std::fprintf(stderr, "no password given\n");
        return 2;
    }
    QSettings settings;
    Passwords::Store(settings, which == QLatin1String("admin") ? PasswordKind::Admin : PasswordKind::Second,
                     password);
    return settings.status() == QSettings::NoError ? 0 : 1;
}
} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--set-password") {
            // No window needed: this also works without a display.
            QCoreApplication app(argc, argv);
            app.setOrganizationName(QStringLiteral("Corvinet"));
            app.setApplicationName(QStringLiteral("Corvinet"));
            return SetPassword(i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString());
        }
    }
    GuardedApplication app(argc, argv, QStringLiteral("Corvinet"));

    TForm1 form;
    form.show();
    // Used by the start-up benchmark: end as soon as the window has shown.
    if (qEnvironmentVariableIsSet("CORVINET_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
