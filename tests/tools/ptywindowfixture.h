#pragma once
#include "tests/support/deviceend.h"
// The main window in a fresh working directory with the example script, and
// a pseudo-terminal whose other end the test drives (PtyDevice,
// deviceend.h): it records what the program writes to the serial port and
// answers from the event loop, so a test decides exactly when an answer
// comes.
#include "link/linkpanel.h"
#include "catalogue/tform1.h"
#include "tests/support/windowparts.h"
#include "tests/support/windowfixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>
#include <functional>
#include <memory>

class PtyWindowFixture : public MainWindowFixture
{
public:
    // Opens the window's serial port on a pty path; a port that does not
    // open fails the test with the port's reason.
    void OpenPort(const QString &path)
    {
        Parts(form).LinkPanel1->Edit1->setText(path);
        Parts(form).LinkPanel1->Button3Click();
        QVERIFY2(form->Channel.Serial.IsOpen(),
                 qPrintable(path + QStringLiteral(": ") + form->Channel.Serial.Port().errorString()));
    }
};
