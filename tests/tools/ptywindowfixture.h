#pragma once
#include "tests/support/ptymaster.h"
// The main window in a fresh working directory with the example script, and
// a pseudo-terminal whose other end the test drives: it records what the
// program writes to the serial port and answers from the event loop, so a
// test decides exactly when an answer comes.
#include "link/linkpanel.h"
#include "tests/support/windowfixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>
#include <functional>
#include <memory>

class PtyDevice : public PtyMaster
{
public:
    PtyDevice() : PtyMaster([this] { ReadMaster(); }) {}

    // Everything the program has written so far.
    QByteArray received;
    // Called with every chunk the program writes (from the event loop).
    std::function<void(const QByteArray &chunk)> onData;

private:
    void ReadMaster()
    {
        const QByteArray chunk = ReadAll();
        if (chunk.isEmpty())
            return;
        received += chunk;
        if (onData)
            onData(chunk);
    }
};

class PtyWindowFixture : public MainWindowFixture
{
public:
    // Opens the window's serial port on a pty path.
    void OpenPort(const QString &path)
    {
        form->LinkPanel1->Edit1->setText(path);
        form->LinkPanel1->Button3Click();
        QVERIFY2(form->Channel.Serial.IsOpen(), qPrintable(path));
    }
};
