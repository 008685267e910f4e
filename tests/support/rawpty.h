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
