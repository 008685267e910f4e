#pragma once
// Parameter definition files: loading the main file and its extension file
// into the two parameter lists, the load command with the last-file record,
// the one-shot reload at start-up and the save command.
#include <QObject>
#include <QString>

class TJsonValue;
class TLinkPanel;
class QAction;
class QPlainTextEdit;
class QTimer;
class TParamLists;
struct TSerialSettings;
struct TSharedState;

// "lastfile.log" in the current directory: the path of the last definition
// file chosen with the load command. "./lastfile.log" and ".\lastfile.log"
// both name it.
QString LastFileRecordPath();

// Lines of a text as a memo counts them: CR, LF and CR LF each end a line; a
// line break at the very end starts no further line; the empty text has none.
int CountTextLines(const QString &text);

// Files the program reads whole are regular files of at most these sizes;
// anything else fails as an unreadable file does. The bounds are far above
// any real file (a definition of 100000 entries in 64 MB loads), and keep
// what such a read can take bounded (the load of a definition takes about
// eight times its size).
// The definition and extension files and the user script:
constexpr qint64 kMaxUserFileBytes = qint64(128) << 20;
// The last-file record, which holds one path:
constexpr qint64 kMaxLastFileRecordBytes = qint64(1) << 20;

// What the definition-file module needs of the main window.
class IParamFileHost
{
public:
    virtual ~IParamFileHost() = default;
    // The window caption.
    virtual void ShowTitle(const QString &title) = 0;
    // Whether the tab of the extension parameter page is shown.
    virtual void SetExTabShown(bool shown) = 0;
    // A command button of the definition file for the script command window.
    virtual void AddScriptButton(const QString &bname, const QString &onClick, const QString &onReply) = 0;
    // A line at the end of the log memo Memo1.
    virtual void LogLine(const QString &line) = 0;
};

// The controls of the window that the module works with.
struct TParamFileControls
{
    QAction *N5;              // "调入参数文件"
    QAction *ba1;             // "保存参数文件"
    QTimer *Timer3;           // one-shot reload at start-up
    QPlainTextEdit *filename; // hidden memo: the path of the definition file
    TLinkPanel *Link;          // the serial settings and the TCP group
};

class TParamFile : public QObject
{
    Q_OBJECT
public:
    // Binds N5, ba1 and Timer3, and the link panel's successful opens.
    TParamFile(TSharedState &state, TParamLists &lists, const TParamFileControls &controls,
               IParamFileHost &host, QObject *parent = nullptr);

    // Path of the current definition file (the first line of the memo
    // "filename"); empty when none is loaded.
    QString ParamFileName() const;

    // Loads a main definition file: ParamRoot, the rows of ListView1 (the
    // list is not emptied here), the buttons of the script command window,
    // the window caption, the serial settings, the extension file and the
    // TCP group. Throws std::runtime_error for a file that cannot be read
    // and TAppError naming the file for a text that is not one JSON value.
    // The file is read in the code page; when its bytes are not text of it,
    // the document is never written over it (RememberSerialSettings,
    // ba1Click). An entry that fails ends the entries silently; when it is
    // the program's guard on scripts (time or memory) that stopped the
    // entry's snippet, Memo1 says which row and why.
    void LoadParamFile(const QString &path);
    // Loads an extension file into ListView2 (emptied first); throws as
    // LoadParamFile, ends its entries as LoadParamFile does.
    void LoadExParamFile(const QString &path);

    // The load command: open dialog, the last-file record, then the load.
    // Errors reach the caller (the error box).
    void N5Click();
    // One-shot reload of the file named in the last-file record, when no file
    // is loaded yet; every error is ignored.
    void Timer3Timer();
    // The save command: puts the HEX column of ListView1 into the "PVALUE"
    // members of ParamRoot, then writes the document to a file chosen in the
    // save dialog. Any error ends it silently. The file loaded is not
    // written over when its bytes were not text of the code page; Memo1
    // says so.
    void ba1Click();
    // After a successful serial open: the settings go into the loaded
    // definition document, which is written back to its file: only to the
    // file it was loaded from or last written to, and only while "filename"
    // names that file (after a failed load of another file nothing is
    // written). Every error is ignored. A file that has changed on disk since
    // the program loaded or last wrote it is left as it is, and Memo1 says so;
    // so is a file whose bytes were not text of the code page.
    void RememberSerialSettings(const TSerialSettings &settings);

private:
    void AddButtons(const TJsonValue &root);
    // Adds the row of one entry to ListView1, or to ListView2 for the
    // extension file. When the program's own guard on scripts (time or
    // memory) stops the entry's snippet, Memo1 names the row, in its place
    // from 1, and why; the stop goes on to end the entries.
    void AddEntryRow(bool extension, int place, const TJsonValue &entry);

    TSharedState &state_;
    TParamLists &lists_;
    TParamFileControls controls_;
    IParamFileHost &host_;
};
