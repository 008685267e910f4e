#pragma once
#include "tests/support/rawpty.h"
// A pseudo-terminal pair for tests: the program under test opens SlavePath()
// as its serial port; the test writes and reads the master side.
#include <QByteArray>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

class PtyPair
{
public:
    PtyPair()
    {
        path_ = OpenRawPty(master_, slave_, false);
    }
    ~PtyPair()
    {
        CloseMaster();
        if (slave_ >= 0)
            ::close(slave_);
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool IsValid() const { return !path_.isEmpty(); }
    QString SlavePath() const { return path_; }

    // The other end goes away.
    void CloseMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }
    // Closes the test's own descriptor of the slave side, so that the master
    // sees the line go down once the program closes the port.
    void CloseSlave()
    {
        if (slave_ >= 0)
            ::close(slave_);
        slave_ = -1;
    }

    bool Write(const QByteArray &bytes) const
    {
        return ::write(master_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // What the program has sent, waiting at most timeoutMs for the first
    // byte and then until count bytes have come (or no more come within the
    // time-out).
    QByteArray Read(int count, int timeoutMs = 5000) const
    {
        QByteArray got;
        while (got.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
                break;
            char buf[512];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, n);
        }
        return got;
    }
    // What has been sent so far, without waiting.
    QByteArray ReadNow() const { return Read(1 << 20, 0); }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};
