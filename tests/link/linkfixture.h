#pragma once
// A main window in a fresh working folder holding the example user script,
// with the dialogs answered by TestDialogs and the settings kept in that
// folder.
#include "tests/support/windowparts.h"
#include "tests/support/serialopen.h"
#include "tests/support/testdialogs.h"
#include "catalogue/tform1.h"
#include "tests/support/workdir.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSettings>
#include <exception>
#include <memory>

struct LinkFixture
{
    LinkFixture()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.FilePath("settings"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.FilePath("settings"));
        w = std::make_unique<TForm1>();
    }
    ~LinkFixture() { w.reset(); }
    LinkFixture(const LinkFixture &) = delete;
    LinkFixture &operator=(const LinkFixture &) = delete;

    // Opens the serial port on a path with the window's serial component;
    // false, with the test failed, when it cannot be opened.
    [[nodiscard]] bool OpenSerial(const QString &path)
    {
        w->Channel.Serial.DeviceName = path;
        w->Channel.Serial.BaudRate = 57600;
        return OpenOrFail(w->Channel.Serial);
    }

    QStringList MemoLines() const { return Parts(w).Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    WorkDirWithScript dir;
    TestDialogs dialogs;
    std::unique_ptr<TForm1> w;
};

// The message of what a call throws, or empty when it throws nothing.
template <class F>
QString ThrownMessage(F f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}
