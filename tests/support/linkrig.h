#pragma once
#include "common/eventpause.h"
#include "tests/support/hexbytes.h"
#include "tests/support/deviceend.h"
#include "tests/support/serialopen.h"
// Test rig of the socket and file tools: the device layer (shared state with
// a script engine, data channel, TDeviceLink, TCommandSet) over a serial port
// opened on a pseudo-terminal, a host that records what the window would
// show, and a test-side device on the pty's master side (PtyDevice,
// deviceend.h) that records every byte the program sends and answers each
// complete request frame with the next queued reply (or stays silent when
// none is queued).
#include "link/commandset.h"
#include "link/datachannel.h"
#include "link/devicehost.h"
#include "link/devicelink.h"
#include "link/resultpanel.h"
#include "catalogue/scriptengine.h"
#include "catalogue/sharedstate.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QTimer>
#include <memory>

// What the main window would show: Memo1, Memo4 and the result panel.
class TestHost : public IDeviceHost, public IResultPanel
{
public:
    QStringList memo1;
    QStringList memo4;
    QString panel3;
    int pollHold = 0;

    void LogLine(const QString &line) override { memo1 << line; }
    void ShowResult(const QString &text) override
    {
        panel3 = text;
        memo1 << panel3;
    }
    void PollOff() override { ++pollHold; }
    void PollOn() override { --pollHold; }
    bool ExTabShown() const override { return false; }
    void Pause(int ms) override { PauseWithEvents(ms); }
    void ShowPortState(const QString &) override {}
    void ControlLogLine(const QString &line) override { memo4 << line; }
    QString ResultPanelText() const override { return panel3; }
    void SetResultPanelText(const QString &text) override { panel3 = text; }
};

// The device layer on a serial port; OpenSerial connects it to a pty path.
struct LinkRig
{
    TSharedState state;
    TDataChannel channel;
    TestHost host;
    TDeviceLink link{state, channel, host};
    TCommandSet commands{state, channel, host, link};

    LinkRig()
    {
        state.ScriptEngine = std::make_unique<ScriptEngine>();
        state.ScriptEngine->Eval(QStringLiteral("function PrevCmd() { return \"\"; }"));
    }
    // False, with the test failed, when the port cannot be opened.
    [[nodiscard]] bool OpenSerial(const QString &path)
    {
        channel.Serial.DeviceName = path;
        channel.Serial.BaudRate = 57600;
        return OpenOrFail(channel.Serial);
    }
};

// The set-up of the tests that drive the device layer against a scripted
// device: the device first, then the layer with its serial port open on the
// device's pty; they go in the other order, so that the port has closed and
// removed its lock file before the pty's number is freed.
class RigTest : public QObject
{
protected:
    // From init(): false when no pseudo-terminal could be had or its port
    // could not be opened (the test has failed with the reason).
    [[nodiscard]] bool StartRig()
    {
        device_ = std::make_unique<PtyDevice>();
        if (!device_->IsValid())
            return false;
        rig_ = std::make_unique<LinkRig>();
        return rig_->OpenSerial(device_->SlavePath());
    }
    // From cleanup(), once what was built on the rig is gone.
    void StopRig()
    {
        rig_.reset();
        device_.reset();
    }

    std::unique_ptr<PtyDevice> device_;
    std::unique_ptr<LinkRig> rig_;
};
