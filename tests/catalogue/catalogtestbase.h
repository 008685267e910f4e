#pragma once
// Common set-up of the catalogue tests: every test runs in a fresh temporary
// working directory holding the example user script and the fixture files,
// with a main window whose start-up reload timer is stopped (tests that need
// it start it again or call its handler).
#include "common/codepage.h"
#include "catalogue/paramlists.h"
#include "tests/support/windowparts.h"
#include "tests/support/testdialogs.h"
#include "catalogue/tform1.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <chrono>
#include <memory>

class CatalogTestBase : public QObject
{
protected:
    std::unique_ptr<QTemporaryDir> dir_;
    QString oldDir_;
    std::unique_ptr<TestDialogs> dialogs_;

    void SetUpDir()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        oldDir_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir_->path()));
        QVERIFY(QFile::copy(CORV_SOURCE_DIR "/examples/script.js", dir_->filePath("script.js")));
        const QDir fixtures(CATALOGUE_FIXTURES);
        for (const QString &name : fixtures.entryList(QDir::Files))
            QVERIFY(QFile::copy(fixtures.filePath(name), dir_->filePath(name)));
        dialogs_ = std::make_unique<TestDialogs>();
    }

    void TearDownDir()
    {
        dialogs_.reset();
        QDir::setCurrent(oldDir_);
        dir_.reset();
    }

    static std::unique_ptr<TForm1> MakeWindow(std::chrono::milliseconds scriptTimeLimit = std::chrono::seconds(10))
    {
        auto w = std::make_unique<TForm1>(scriptTimeLimit);
        Parts(w).Timer3->stop();
        return w;
    }

    void WriteAnsi(const QString &name, const QString &text)
    {
        QFile f(dir_->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ToAnsi(text));
    }

    static QStringList Captions(const QTreeWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0);
        return out;
    }

    static QStringList Column(const QTreeWidget *list, int column)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(column);
        return out;
    }

    // Sub-item k of row i.
    static QString Sub(const QTreeWidget *list, int row, int subItem)
    {
        return ParamRow::Sub(list->topLevelItem(row), subItem);
    }
};
