#pragma once
// What the window tests share: the transmitter window, shown, in a fresh
// working folder (its data record and settings land there), with its clock
// fixed at kWhen and the dialogs answered by TestDialogs; and readers for
// what the window shows and writes.
#include "tests/support/testdialogs.h"
#include "plessard/unit1.h"
#include "tests/support/workdir.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <memory>

inline const QDateTime kWhen(QDate(2024, 1, 5), QTime(13, 4, 5));

// The memo's lines, one a text block.
inline QStringList Lines(const QPlainTextEdit *memo)
{
    if (memo->document()->isEmpty())
        return {};
    QStringList out;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

inline QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

class WindowTest : public QObject
{
protected:
    // From init().
    void OpenWindow()
    {
        work_ = std::make_unique<TempWorkDir>();
        QVERIFY(work_->IsValid());
        dialogs_ = std::make_unique<TestDialogs>();
        form_ = std::make_unique<TForm1>();
        form_->Now = [] { return kWhen; };
        form_->show();
    }
    // From cleanup(), once the window and what it talked to are gone.
    void LeaveFolder()
    {
        dialogs_.reset();
        work_.reset();
    }
    QString FilePath(const QString &name) const { return work_->FilePath(name); }

    std::unique_ptr<TestDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;

private:
    std::unique_ptr<TempWorkDir> work_;
};
