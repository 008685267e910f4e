#pragma once
// The main window in a fresh working directory with the example script,
// connected over the TCP maintenance link to an in-process simulated DTU on
// a loopback address of the test's own.
#include "tools/dtusim/dtusim.h"
#include "link/linkpanel.h"
#include "catalogue/tform1.h"
#include "tests/support/windowparts.h"
#include "tests/support/windowfixture.h"

#include <QLineEdit>
#include <QtTest>
#include <memory>

// SetUp() from init() makes the window, not yet connected.
class TcpSimFixture : public MainWindowFixture
{
public:
    // Call from cleanup().
    void TearDown()
    {
        form.reset();
        sim.reset();
        MainWindowFixture::TearDown();
    }
    // Starts the simulator on address:8888 and connects the window to it;
    // a failure fails the test (check QTest::currentTestFailed()).
    void Connect(const char *address)
    {
        sim = std::make_unique<DtuSim>();
        sim->SetAccessCode(TLinkPanel::AccessCode().toLatin1());
        QString error;
        QVERIFY2(sim->StartTcp(QHostAddress(QString::fromLatin1(address)), 8888, &error), qPrintable(error));
        Parts(form).LinkPanel1->Edit8->setText(QString::fromLatin1(address));
        Parts(form).LinkPanel1->Button15Click();
        QTRY_VERIFY_WITH_TIMEOUT(form->Channel.Socket.IsConnected(), 5000);
        // The device serves nothing before it has the access code.
        QTRY_COMPARE_WITH_TIMEOUT(sim->Stats().tcpAccepted, 1, 5000);
    }

    std::unique_ptr<DtuSim> sim;
};
