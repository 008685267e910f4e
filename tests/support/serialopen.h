#pragma once
// Opens the serial component on its DeviceName for a test. A port that
// cannot be opened (the path is gone, or another process holds the lock file
// of that device) fails the test with the component's reason, instead of
// leaving the test program through an exception.
#include "link/xcomm.h"

#include <QtTest>
#include <exception>
#include <source_location>

// True when the port is open; otherwise the test has failed at `at`.
[[nodiscard]] inline bool OpenOrFail(TXComm &port, std::source_location at = std::source_location::current())
{
    try {
        port.Open();
        return true;
    } catch (const std::exception &e) {
        QTest::qFail(e.what(), at.file_name(), int(at.line()));
        return false;
    }
}
