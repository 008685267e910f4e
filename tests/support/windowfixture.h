#pragma once
// The configuration program's main window in a fresh working directory with
// the example user script, the dialogs answered by the test.
#include "tests/support/windowparts.h"
#include "tests/support/testdialogs.h"
#include "catalogue/tform1.h"
#include "tests/support/workdir.h"

#include <QPlainTextEdit>
#include <QtTest>
#include <memory>

class MainWindowFixture
{
public:
    // Call from init(): the window, with `extraScript` appended to the
    // example script (a later function declaration replaces an earlier one).
    void SetUp(const QByteArray &extraScript = {})
    {
        work_ = extraScript.isEmpty() ? std::make_unique<WorkDirWithScript>()
                                      : std::make_unique<WorkDirWithScript>(extraScript);
        QVERIFY2(work_->IsValid(), qPrintable(work_->Path()));
        dialogs = std::make_unique<TestDialogs>();
        form = std::make_unique<TForm1>();
    }
    // Call from cleanup().
    void TearDown()
    {
        form.reset();
        dialogs.reset();
        work_.reset();
    }
    QString DirPath(const QString &name) const { return work_->FilePath(name); }

    QStringList Memo1Lines() const { return Lines(Parts(form).Memo1); }
    // A memo's lines; an empty memo has none.
    static QStringList Lines(const QPlainTextEdit *memo)
    {
        const QString text = memo->toPlainText();
        return text.isEmpty() && memo->document()->blockCount() <= 1 ? QStringList() : text.split('\n');
    }

    std::unique_ptr<TestDialogs> dialogs;
    std::unique_ptr<TForm1> form;

private:
    std::unique_ptr<WorkDirWithScript> work_;
};
