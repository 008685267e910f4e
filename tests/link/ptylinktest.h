#pragma once
// The set-up of the tests that drive one main window against a device end on
// a pseudo-terminal: a fresh window (LinkFixture) and a PtyDevice whose path
// the test opens. The window goes first, so its port closes before the pty.
// On the fake clock the program's waits take no real time and the device
// end answers from the notifier at the moment of the clock the wait is at
// (fakeclock.h); a test that talks over TCP goes back to the real clock,
// since the loopback link's bytes arrive on their own time.
#include "tests/link/deviceend.h"
#include "tests/support/fakeclock.h"
#include "tests/link/linkfixture.h"

#include <QObject>
#include <memory>

class PtyLinkTest : public QObject
{
protected:
    enum class Time { Real, Fake };

    // From init(): false when no pseudo-terminal could be had.
    [[nodiscard]] bool StartWindowAndPty(Time time = Time::Real)
    {
        if (time == Time::Fake)
            clock_ = std::make_unique<FakeClock>();
        f_ = std::make_unique<LinkFixture>();
        pty_ = std::make_unique<PtyDevice>();
        return pty_->IsValid();
    }
    // From cleanup().
    void StopWindowAndPty()
    {
        f_.reset();
        pty_.reset();
        clock_.reset();
    }

    TForm1 &W() { return *f_->w; }
    // The fake clock of a test started on it.
    FakeClock &Clock() { return *clock_; }
    void UseRealClock() { clock_.reset(); }

    std::unique_ptr<FakeClock> clock_;
    std::unique_ptr<LinkFixture> f_;
    std::unique_ptr<PtyDevice> pty_;
};
