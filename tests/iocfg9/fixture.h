#pragma once
#include "ptymaster.h"
// The main window in a fresh working directory with the example script, and
// a pseudo-terminal whose other end the test drives: it records what the
// program writes to the serial port and answers from the event loop, so a
// test decides exactly when an answer comes.
#include "linkpanel.h"
#include "testdialogs.h"
#include "tform1.h"
#include "workdir.h"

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

class Iocfg9Fixture
{
public:
    // Call from init(): the window, with `extraScript` appended to the
    // example script (a later function declaration replaces an earlier one).
    void SetUp(const QByteArray &extraScript = {})
    {
        work_ = std::make_unique<WorkDirWithScript>(extraScript);
        QVERIFY2(work_->IsValid(), qPrintable(work_->Path()));
        dialogs = std::make_unique<TestDialogs>();
        form = std::make_unique<TForm1>();
    }
    // Call from cleanup().
    void TearDown()
    {
        form.reset();
        dialogs.reset();
        work_.reset();
    }
    QString DirPath(const QString &name) const { return work_->FilePath(name); }

    // Opens the window's serial port on a pty path.
    void OpenPort(const QString &path)
    {
        form->LinkPanel1->Edit1->setText(path);
        form->LinkPanel1->Button3Click();
        QVERIFY2(form->Channel.Serial.IsOpen(), qPrintable(path));
    }

    QStringList Memo1Lines() const { return Lines(form->Memo1); }
    static QStringList Lines(const QPlainTextEdit *memo)
    {
        const QString text = memo->toPlainText();
        return text.isEmpty() && memo->document()->blockCount() <= 1 ? QStringList() : text.split('\n');
    }

    std::unique_ptr<TestDialogs> dialogs;
    std::unique_ptr<TForm1> form;

private:
    std::unique_ptr<WorkDirWithScript> work_;
};
