#pragma once
// What the device layer needs of the main window, and nothing more.
#include <QString>

class IDeviceHost
{
public:
    virtual ~IDeviceHost() = default;
    // A line at the end of the log memo Memo1.
    virtual void LogLine(const QString &line) = 0;
    // Result convention: the last status-bar panel shows the text, then the
    // text is added as a line to Memo1.
    virtual void ShowResult(const QString &text) = 0;
    // The input poll is stopped while a reply wait collects a reply. Calls
    // nest: the poll runs again only when every PollOff has had its PollOn.
    virtual void PollOff() = 0;
    virtual void PollOn() = 0;
    // Whether the tab of the extension parameter page is shown.
    virtual bool ExTabShown() const = 0;
    // Sleeps for the given time while letting window messages through, so
    // that clicks, timers and socket events run during a wait: a pause on
    // the wait clock (PauseWithEvents, eventpause.h).
    virtual void Pause(int ms) = 0;
    // Panel 1 of the status bar: the outcome of the last serial-port open.
    virtual void ShowPortState(const QString &text) = 0;
    // A line at the end of Memo4, the dialog memo of the page "控制模式测试".
    virtual void ControlLogLine(const QString &line) = 0;
};
