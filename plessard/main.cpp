/*
 * Reads an optional --port PATH option and shows the transmitter window, putting that name into
 * its port field when given, until the event loop ends.
 */
#include "common/guardedapp.h"
#include "plessard/unit1.h"

#include <QCommandLineParser>

int main(int argc, char **argv)
{
    TGuardedApplication app(argc, argv, QStringLiteral("Plessard"));

    QCommandLineParser options;
    options.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Serial port name to put in the port field."),
                                  QStringLiteral("PATH"));
    options.addOption(port);
    // process() prints help and ends the program on --help or an unknown option, so the window is
    // only built after valid options.
    options.process(app);

    TForm1 form;
    if (options.isSet(port))
        form.SetPortName(options.value(port));
    form.show();
    return app.exec();
}
