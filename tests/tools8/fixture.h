#pragma once
// The main window in a fresh working directory with the example script,
// connected over the TCP maintenance link to an in-process simulated DTU on
// a loopback address of the test's own.
#include "dtusim.h"
#include "linkpanel.h"
#include "testdialogs.h"
#include "tform1.h"
#include "workdir.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>
#include <memory>

class Tools8Fixture
{
public:
    // Call from init(): the window, not yet connected.
    void SetUp()
    {
        dir_ = std::make_unique<WorkDirWithScript>();
        QVERIFY(dir_->IsValid());
        dialogs = std::make_unique<TestDialogs>();
        form = std::make_unique<TForm1>();
    }
    // Call from cleanup().
    void TearDown()
    {
        form.reset();
        sim.reset();
        dialogs.reset();
        dir_.reset();
    }
    // Starts the simulator on address:8888 and connects the window to it;
    // a failure fails the test (check QTest::currentTestFailed()).
    void Connect(const char *address)
    {
        sim = std::make_unique<DtuSim>();
        sim->SetAccessCode(LinkPanel::AccessCode().toLatin1());
        QString error;
        QVERIFY2(sim->StartTcp(QHostAddress(QString::fromLatin1(address)), 8888, &error), qPrintable(error));
        form->LinkPanel1->Edit8->setText(QString::fromLatin1(address));
        form->LinkPanel1->Button15Click();
        QTRY_VERIFY_WITH_TIMEOUT(form->Channel.Socket.IsConnected(), 5000);
        // The device serves nothing before it has the access code.
        QTRY_COMPARE_WITH_TIMEOUT(sim->Stats().tcpAccepted, 1, 5000);
    }
    QStringList Memo1Lines() const { return Lines(form->Memo1); }
    static QStringList Lines(const QPlainTextEdit *memo)
    {
        const QString text = memo->toPlainText();
        return text.isEmpty() && memo->document()->blockCount() <= 1 ? QStringList() : text.split('\n');
    }

    std::unique_ptr<TestDialogs> dialogs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<DtuSim> sim;

private:
    std::unique_ptr<WorkDirWithScript> dir_;
};
