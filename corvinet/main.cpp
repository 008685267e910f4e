#include "common/guardedapp.h"
#include "catalogue/passwords.h"
#include "catalogue/tform1.h"

#include <QSettings>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace {
// corvinet --set-password admin|second: reads the current password from the
// first line of standard input and the new one from the second, and stores
// the new one's salted hash in the settings only when the current one
// matches what is stored (or the shipped default while nothing is).
int SetPassword(const QString &which)
{
    if (which != QLatin1String("admin") && which != QLatin1String("second")) {
        std::fprintf(stderr, "usage: corvinet --set-password admin|second  "
                             "(current password, then new password, one per line on standard input)\n");
        return 2;
    }
    const TPasswordKind kind = which == QLatin1String("admin") ? TPasswordKind::Admin : TPasswordKind::Second;
    QTextStream in(stdin);
    const QString current = in.readLine();
    const QString password = in.readLine();
    if (password.isEmpty()) {
        std::fprintf(stderr, "no new password given: standard input must hold the current password, "
                             "then the new one, one per line\n");
        return 2;
    }
    QSettings settings;
    if (!Passwords::Matches(Passwords::StoredRecord(settings, kind), current)) {
        std::fprintf(stderr, "the current %s password is wrong; the password was not changed\n",
                     kind == TPasswordKind::Admin ? "admin" : "second");
        return 1;
    }
    Passwords::Store(settings, kind, password);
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
    TGuardedApplication app(argc, argv, QStringLiteral("Corvinet"));

    TForm1 form;
    form.show();
    // Used by the start-up benchmark: end as soon as the window has shown.
    if (qEnvironmentVariableIsSet("CORVINET_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
