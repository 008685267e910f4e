#include "catalogue/paramfile.h"

#include "common/codepage.h"
#include "common/dialogs.h"
#include "catalogue/exparampage.h"
#include "catalogue/json/jsonvalue.h"
#include "catalogue/paramlists.h"
#include "catalogue/parampage.h"
#include "catalogue/scriptengine.h"
#include "catalogue/sharedstate.h"
#include "link/linkpanel.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The document is not written over a file whose bytes are not text of the
// code page.
const QString kNotAnsiPortOpen = QStringLiteral("参数文件不是GBK编码，端口设置未保存");
const QString kNotAnsiSave = QStringLiteral("参数文件不是GBK编码，不能保存到原文件");

// Reads a definition or extension file and parses it. A text that is not one
// JSON value is an error that names the file.
std::shared_ptr<TJsonValue> ParseDefinition(const QString &path, const QString &text)
{
    QString reason;
    auto root = TJsonValue::TryParse(text, &reason);
    if (!root)
        throw TAppError(QStringLiteral("参数文件“%1”不是有效的JSON文本：%2").arg(path, reason));
    return root;
}

// An entry of "Params" as a row: every member read as text.
struct TEntryTexts
{
    QString cmdId, pName, pValue, pNote, onList, onGet, onSet;
};

TEntryTexts EntryTexts(const TJsonValue &entry)
{
    if (!entry.IsObject())
        throw TAppError(QStringLiteral("参数项不是对象"));
    return {entry.Text(u"CMDID"),  entry.Text(u"PNAME"), entry.Text(u"PVALUE"), entry.Text(u"PNOTE"),
            entry.Text(u"ONLIST"), entry.Text(u"ONGET"), entry.Text(u"ONSET")};
}

// Whether a member name is an entry number: i in decimal, without sign or
// leading zero ("0", "12"; not "01", "+1" or "a").
bool IsEntryNumber(const QString &name)
{
    if (name.isEmpty() || (name.size() > 1 && name.front() == u'0'))
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The entries of "Params" in the order of their numbers: entry i is the
// member named i in decimal, or element i. The numbers run up to the larger
// of the file's line count and one past the highest entry number (for an
// array, its length), and a number without an entry is skipped: so every
// entry is visited whatever the line count, and a document written on one
// line loads as it does written out. A null entry counts as none. Only the
// members that are there are looked at, in the order of their numbers
// (decimal names compare by length, then digit by digit), so a member named
// with a huge number costs what any other does.
template <class TValue>
std::vector<TValue *> Entries(TValue &params)
{
    std::vector<TValue *> entries;
    if (params.IsArray()) {
        for (int i = 0; i < params.Count(); ++i) {
            TValue *entry = params.At(i);
            if (entry && !entry->IsNull())
                entries.push_back(entry);
        }
        return entries;
    }
    std::vector<std::pair<QString, TValue *>> numbered;
    for (const auto &[name, entry] : params.Members())
        if (IsEntryNumber(name) && !entry->IsNull())
            numbered.emplace_back(name, entry);
    std::sort(numbered.begin(), numbered.end(), [](const auto &a, const auto &b) {
        return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
    });
    entries.reserve(numbered.size());
    for (const auto &numberedEntry : numbered)
        entries.push_back(numberedEntry.second);
    return entries;
}

// The line of Memo1 when the program's own guard on scripts stopped the
// load of a list at the row in the given place (from 1): the rows after it
// are missing. (An error of the file's own snippet ends the load silently.)
QString LoadStoppedLine(bool extension, int place, const QString &cmdId, const QString &pName,
                        const TScriptTimeout &stop)
{
    QString row = QStringLiteral("第%1个参数“%2”").arg(place).arg(pName);
    if (!cmdId.isEmpty())
        row += QStringLiteral("(%1)").arg(cmdId);
    const QString why = stop.Cause() == TScriptTimeout::TCause::Memory
                            ? QStringLiteral("的脚本占用内存超出限制被中止")
                            : QStringLiteral("的脚本超出运行时间限制被中止");
    return (extension ? QStringLiteral("扩展参数未全部加载：") : QStringLiteral("参数未全部加载：")) + row + why;
}

// Sets a text member of a document that is written back. A member that holds
// null stays null when the text is empty, since that is how it reads.
void SetTextKeepingNull(TJsonValue &object, const QString &name, const QString &value)
{
    const TJsonValue *member = object.Find(name);
    if (member && member->IsNull() && value.isEmpty())
        return;
    object.SetText(name, value);
}

} // namespace

QString LastFileRecordPath()
{
    return QDir::current().filePath(QStringLiteral("lastfile.log"));
}

int CountTextLines(const QString &text)
{
    int lines = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // One line: up to and including its break.
        while (i < n && text[i] != u'\r' && text[i] != u'\n')
            ++i;
        ++lines;
        if (i < n && text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        if (i < n)
            ++i;
    }
    return lines;
}

TParamFile::TParamFile(TSharedState &state, TParamLists &lists, const TParamFileControls &controls,
                       IParamFileHost &host, QObject *parent)
    : QObject(parent), state_(state), lists_(lists), controls_(controls), host_(host)
{
    connect(controls_.N5, &QAction::triggered, this, Guarded([this] { N5Click(); }));
    connect(controls_.ba1, &QAction::triggered, this, Guarded([this] { ba1Click(); }));
    connect(controls_.Timer3, &QTimer::timeout, this, Guarded([this] { Timer3Timer(); }));
    connect(controls_.Link, &TLinkPanel::PortOpened, this,
            [this](const TSerialSettings &settings) { RememberSerialSettings(settings); });
}

QString TParamFile::ParamFileName() const
{
    // The memo holds the path as its first line.
    QString path = controls_.filename->toPlainText().section(QLatin1Char('\n'), 0, 0);
    if (path.endsWith(QLatin1Char('\r')))
        path.chop(1);
    return path;
}

void TParamFile::AddEntryRow(bool extension, int place, const TJsonValue &entry)
{
    const TEntryTexts e = EntryTexts(entry);
    try {
        if (extension)
            lists_.AddExParamRow(e.cmdId, e.pName, e.pValue, e.pNote, e.onList, e.onGet, e.onSet);
        else
            lists_.AddParamRow(e.cmdId, e.pName, e.pValue, e.pNote, e.onList, e.onGet, e.onSet);
    } catch (const TScriptTimeout &stop) {
        host_.LogLine(LoadStoppedLine(extension, place, e.cmdId, e.pName, stop));
        throw;
    }
}

void TParamFile::LoadParamFile(const QString &path)
{
    TSharedState &state = state_;
    // One load, its extension file included, gives its snippets the script
    // time limit once in all.
    const TScriptBudget budget(state.ScriptEngine.get());
    const QString local = LocalPath(path);
    const QByteArray bytes = ReadRegularFileBytes(local, kMaxUserFileBytes);
    // Read in the code page whatever the file is; whether it was text of the
    // code page decides whether the document may go back into it.
    bool exact = true;
    const QString text = FromAnsiChecked(bytes, exact);
    state.ParamFileLineCount = CountTextLines(text);
    state.ParamIdList.clear();

    state.ParamsObj = nullptr;
    state.ParamRoot.reset();
    state.ParamFileStamp = TFileStamp();
    state.ParamFileNotAnsi = false;
    state.ParamRoot = ParseDefinition(path, text);
    // What the document was read from: the port open writes it back to this
    // file only, and only while the file is still this.
    state.ParamFileStamp = TFileStamp::Take(local, bytes);
    state.ParamFileNotAnsi = !exact;
    TJsonValue &root = *state.ParamRoot;
    state.ParamsObj = root.Find(u"Params");
    if (state.ParamsObj && state.ParamsObj->IsNull())
        state.ParamsObj = nullptr;

    const QString title = root.Text(u"Title");
    const QString exParamFile = root.Text(u"ExParamFile");
    state.MainChannel = exParamFile.isEmpty() ? 1 : int(root.Int(u"ExParamChannel"));
    const QString comport = root.Text(u"Comport");
    const QString baudrate = root.Text(u"Baudrate");
    const QString comOption = root.Text(u"ComOption");
    const QString tcpConfigIp = root.Text(u"TcpConfigIP");

    if (!title.isEmpty())
        host_.ShowTitle(QStringLiteral("参数配置程序 ") + title);
    controls_.Link->ShowSerialSettings({comport, baudrate, comOption});

    // Entries, then buttons; the first error ends this step silently, but
    // for a stop by the program's own guard on scripts, which Memo1 tells.
    try {
        if (state.ParamsObj) {
            const TJsonValue &params = *state.ParamsObj;
            int place = 0;
            for (const TJsonValue *entry : Entries(params))
                AddEntryRow(false, ++place, *entry);
            AddButtons(root);
        }
    } catch (const std::exception &) {
        // Rows added before the failing entry stay; the buttons are not loaded.
    }

    if (!exParamFile.isEmpty()) {
        state.CurChannel = state.MainChannel;
        host_.SetExTabShown(true);
        LoadExParamFile(exParamFile);
    } else {
        host_.SetExTabShown(false);
    }
    controls_.Link->ShowTcpAddress(tcpConfigIp);
}

void TParamFile::AddButtons(const TJsonValue &root)
{
    const TJsonValue *buttons = root.Find(u"Buttons");
    if (!buttons || !buttons->IsArray())
        return;
    for (int i = 0; i < buttons->Count(); ++i) {
        const TJsonValue *button = buttons->At(i);
        if (!button || button->IsNull())
            continue;
        if (!button->IsObject())
            throw TAppError(QStringLiteral("命令按钮不是对象"));
        host_.AddScriptButton(button->Text(u"BNAME"), button->Text(u"ONCLICK"), button->Text(u"ONREPLY"));
    }
}

void TParamFile::LoadExParamFile(const QString &path)
{
    TSharedState &state = state_;
    const QString text = FromAnsi(ReadRegularFileBytes(LocalPath(path), kMaxUserFileBytes));
    state.ExParamIdList.clear();
    lists_.ListView2->clear();

    state.ExParamRoot.reset();
    state.ExParamRoot = ParseDefinition(path, text);
    try {
        const TJsonValue *params = state.ExParamRoot->Find(u"Params");
        if (!params)
            return;
        // An array in element order, an object in the member order of the
        // written form, whatever the members' names. A null entry counts as
        // none, as in the main list.
        int place = 0;
        for (int i = 0; i < params->Count(); ++i) {
            const TJsonValue *entry = params->At(i);
            if (!entry->IsNull())
                AddEntryRow(true, ++place, *entry);
        }
    } catch (const std::exception &) {
        // Rows added before the failing entry stay.
    }
}

void TParamFile::RememberSerialSettings(const TSerialSettings &settings)
{
    TSharedState &state = state_;
    if (!state.ParamRoot)
        return;
    try {
        TJsonValue &root = *state.ParamRoot;
        SetTextKeepingNull(root, QStringLiteral("Comport"), settings.Comport);
        SetTextKeepingNull(root, QStringLiteral("Baudrate"), settings.Baudrate);
        SetTextKeepingNull(root, QStringLiteral("ComOption"), settings.ComOption);
        // The path as the load took it: ".\params.txt" is params.txt.
        const QString path = LocalPath(ParamFileName());
        // The document goes only to the file it was loaded from or last
        // written to. After a failed load of another file, whose path is in
        // "filename" now, the document is not that file's: nothing is written.
        TFileStamp &stamp = state.ParamFileStamp;
        if (!stamp.Describes(path))
            return;
        // That file must still be what the program saw: an edit made in
        // another program since then is not written over.
        if (!stamp.StillMatches()) {
            host_.LogLine(QStringLiteral("参数文件已在别处修改，端口设置未保存"));
            return;
        }
        // A file that was not text of the code page (a file saved as UTF-8)
        // would lose every character that did not decode.
        if (state.ParamFileNotAnsi) {
            host_.LogLine(kNotAnsiPortOpen);
            return;
        }
        const QByteArray bytes = root.WriteAnsi();
        WriteFileSafely(path, bytes);
        stamp = TFileStamp::Take(path, bytes);
    } catch (...) {
        // The settings are remembered in the file only when that works; a
        // definition file that cannot be written is left as it was.
    }
}

void TParamFile::N5Click()
{
    const QString path = TDialogs::OpenFile(QString(), QCoreApplication::applicationDirPath(),
                                           QStringLiteral("*.txt"));
    if (path.isEmpty())
        return;
    controls_.filename->setPlainText(path);
    // The record is written before the load, so that it names the chosen file
    // even when that file then fails to load.
    WriteFileSafely(LastFileRecordPath(), ToAnsi(controls_.filename->toPlainText()));
    lists_.ListView1->clear();
    LoadParamFile(path);
}

void TParamFile::Timer3Timer()
{
    controls_.Timer3->stop();
    if (!controls_.filename->toPlainText().isEmpty())
        return;
    try {
        controls_.filename->setPlainText(FromAnsi(ReadRegularFileBytes(LastFileRecordPath(), kMaxLastFileRecordBytes)));
        lists_.ListView1->clear();
        LoadParamFile(controls_.filename->toPlainText());
    } catch (...) {
        // A missing record or a file that fails to load: nothing to show.
    }
}

void TParamFile::ba1Click()
{
    try {
        TSharedState &state = state_;
        if (!state.ParamRoot || !state.ParamsObj)
            return;
        // Rows by caption without regard to letter case. The search of each
        // entry starts at the second row and wraps round to the first, so the
        // row found is the first match after row 0, else row 0 itself.
        const ParamRow::TCaptionIndex rowOf(lists_.ListView1, 1);
        for (TJsonValue *entry : Entries(*state.ParamsObj)) {
            if (!entry->IsObject())
                return;
            const QString cmdId = entry->Text(u"CMDID");
            if (cmdId.isEmpty())
                continue;
            QTreeWidgetItem *found = rowOf.Find(cmdId);
            if (found)
                SetTextKeepingNull(*entry, QStringLiteral("PVALUE"), ParamRow::Sub(found, ParamRow::kHex));
        }
        const QByteArray bytes = state.ParamRoot->WriteAnsi();
        QString path = TDialogs::SaveFile(QString(), QStringLiteral("*.txt"), QStringLiteral("*.txt"));
        if (path.isEmpty())
            return;
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".txt");
        // Not over the definition file when it was not text of the code
        // page: every character that did not decode would be lost. Another
        // file takes the document.
        if (state.ParamFileNotAnsi && state.ParamFileStamp.Describes(path)) {
            host_.LogLine(kNotAnsiSave);
            return;
        }
        WriteFileSafely(path, bytes);
        // Saved over the current definition file: that is the program's own
        // write, which the next port open may write over in turn.
        if (state.ParamFileStamp.Describes(path))
            state.ParamFileStamp = TFileStamp::Take(path, bytes);
    } catch (...) {
        // Nothing is written and nothing is shown.
    }
}
