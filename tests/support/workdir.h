#pragma once
// A fresh temporary folder as the working directory for as long as the object
// lives; the folder the test ran in before comes back, then the temporary one
// goes. The programs read their user script and write their files relative to
// the working directory, so every test starts from an empty one.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

class TempWorkDir
{
public:
    TempWorkDir() : oldDir_(QDir::currentPath()) { entered_ = dir_.isValid() && QDir::setCurrent(dir_.path()); }
    ~TempWorkDir() { QDir::setCurrent(oldDir_); }
    TempWorkDir(const TempWorkDir &) = delete;
    TempWorkDir &operator=(const TempWorkDir &) = delete;

    // The folder exists and is the working directory.
    bool IsValid() const { return entered_; }
    QString Path() const { return dir_.path(); }
    QString FilePath(const QString &name) const { return dir_.filePath(name); }

    // Writes (or replaces) a file in the folder; false when that fails.
    bool WriteFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(FilePath(name));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

private:
    QString oldDir_;
    QTemporaryDir dir_;
    bool entered_ = false;
};

// The same, holding the example user script as script.js.
class WorkDirWithScript : public TempWorkDir
{
public:
    // The example script as it is.
    WorkDirWithScript()
    {
        ready_ = TempWorkDir::IsValid() && QFile::copy(ExamplePath(), FilePath("script.js"));
    }
    // The example script, a line break and `appended` (a later function
    // declaration replaces an earlier one).
    explicit WorkDirWithScript(const QByteArray &appended)
    {
        QFile example(ExamplePath());
        ready_ = TempWorkDir::IsValid() && example.open(QIODevice::ReadOnly)
                 && WriteFile("script.js", example.readAll() + "\n" + appended);
    }

    // The folder is the working directory and holds the script.
    bool IsValid() const { return ready_; }

    static QString ExamplePath() { return QStringLiteral(CORV_SOURCE_DIR "/examples/script.js"); }

private:
    bool ready_ = false;
};
