#pragma once
// Parameter definition files: loading the main file and its extension file
// into the two parameter lists, the load command with the last-file record,
// the one-shot reload at start-up and the save command.
#include <QObject>
#include <QString>

class TForm1;
class TParamLists;
class JsonValue;
struct TSerialSettings;

// "lastfile.log" in the current directory: the path of the last definition
// file chosen with the load command. "./lastfile.log" and ".\lastfile.log"
// both name it.
QString LastFileRecordPath();

// Lines of a text as a memo counts them: CR, LF and CR LF each end a line; a
// line break at the very end starts no further line; the empty text has none.
int CountTextLines(const QString &text);

// A path as written in a definition file or the last-file record, for the
// platform: on systems whose separator is "/", a backslash separates folders
// too (".\ext.txt" is "ext.txt" in the current directory).
QString LocalPath(const QString &path);

class TParamFile : public QObject
{
    Q_OBJECT
public:
    // Binds N5 ("调入参数文件"), ba1 ("保存参数文件") and Timer3 of the window.
    TParamFile(TForm1 &form, TParamLists &lists);

    // Loads a main definition file: ParamRoot, the rows of ListView1 (the
    // list is not emptied here), the buttons of the script command window,
    // the window caption, the serial settings, the extension file and the
    // TCP group. Throws std::runtime_error for a file that cannot be read
    // and AppError naming the file for a text that is not one JSON value.
    void LoadParamFile(const QString &path);
    // Loads an extension file into ListView2 (emptied first); throws as
    // LoadParamFile.
    void LoadExParamFile(const QString &path);

    // The load command: open dialog, the last-file record, then the load.
    // Errors reach the caller (the error box).
    void N5Click();
    // One-shot reload of the file named in the last-file record, when no file
    // is loaded yet; every error is ignored.
    void Timer3Timer();
    // The save command: puts the HEX column of ListView1 into the "PVALUE"
    // members of ParamRoot, then writes the document to a file chosen in the
    // save dialog. Any error ends it silently.
    void ba1Click();
    // After a successful serial open: the settings go into the loaded
    // definition document, which is written back to its file. Every error is
    // ignored. A file that has changed on disk since the program loaded or
    // last wrote it is left as it is, and Memo1 says so.
    void RememberSerialSettings(const TSerialSettings &settings);

private:
    void AddButtons(const JsonValue &root);

    TForm1 &form_;
    TParamLists &lists_;
};
