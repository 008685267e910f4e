#pragma once
// A pseudo-terminal pair in raw mode for tests that play the device on the
// master side while the program opens the slave path as its serial port.
#include <QString>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// Opens the pair; the slave's path, or the empty text when no pair could be
// had. With nonBlockingMaster the master side never blocks on a read.
inline QString OpenRawPty(int &master, int &slave, bool nonBlockingMaster)
{
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return QString();
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    if (nonBlockingMaster)
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return QString::fromLocal8Bit(name);
}

// A descriptor of a pseudo-terminal's slave side that the test holds. A
// pty's number is freed when its last descriptor closes, and the system may
// give it to a new pair (another test's) at once; a serial port takes a lock
// file named after the number and removes it only after it has closed its own
// descriptor. While a hold lives the number stays taken, so that a port whose
// other end went away (its master closed by a simulator that stopped) is not
// the last to close it. Take the hold before the program opens its port: an
// open port may refuse further opens of its device.
class PtyHold
{
public:
    explicit PtyHold(const QString &slavePath)
        : fd_(::open(slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~PtyHold()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PtyHold(const PtyHold &) = delete;
    PtyHold &operator=(const PtyHold &) = delete;

    bool IsValid() const { return fd_ >= 0; }

private:
    int fd_;
};
