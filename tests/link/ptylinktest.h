#pragma once
// The set-up of the tests that drive one main window against a device end on
// a pseudo-terminal: a fresh window (LinkFixture) and a PtyDevice whose path
// the test opens. The window goes first, so its port closes before the pty.
#include "tests/link/deviceend.h"
#include "tests/link/linkfixture.h"

#include <QObject>
#include <memory>

class PtyLinkTest : public QObject
{
protected:
    // From init(): false when no pseudo-terminal could be had.
    [[nodiscard]] bool StartWindowAndPty()
    {
        f_ = std::make_unique<LinkFixture>();
        pty_ = std::make_unique<PtyDevice>();
        return pty_->IsValid();
    }
    // From cleanup().
    void StopWindowAndPty()
    {
        f_.reset();
        pty_.reset();
    }

    TForm1 &W() { return *f_->w; }

    std::unique_ptr<LinkFixture> f_;
    std::unique_ptr<PtyDevice> pty_;
};
