#include "catalogue/paramio.h"

#include "link/commandset.h"
#include "link/datachannel.h"
#include "link/devicehost.h"
#include "link/resultpanel.h"
#include "common/dialogs.h"
#include "link/frame.h"
#include "common/hextext.h"
#include "link/linkpanel.h"
#include "catalogue/paramlists.h"
#include "catalogue/paramreply.h"
#include "catalogue/scriptengine.h"
#include "catalogue/sharedstate.h"
#include "catalogue/valueeditors.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QTreeWidget>

using namespace ParamRow;

namespace {

const char kReading[] = "[参数读取中，请稍候...]";
const char kReadDone[] = "[参数读取完毕]";
const char kScriptStopped[] = "[参数读取失败，脚本运行被中止！]";
const char kSetting[] = "正在设置，请稍候...";
const char kSetWords[] = "参数设置";
const char kPowerCycle[] = "请先将DTU断电，点击确定按钮(OK)后，立即给DTU上电";
const char kProtected[] = "0091";

// The rate and the format N3Click reopens the port with: items 9 and 0.
constexpr int kAutoBaudItem = 9;   // "38400"
constexpr int kAutoFormatItem = 0; // "8N1"

QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Puts item `index` into a box unless it is already there. Setting it in
// code runs no change handler: those react to the user's picks only.
void SelectItem(QComboBox *box, int index)
{
    if (index >= box->count())
        return;
    if (box->currentIndex() == index && box->currentText() == box->itemText(index))
        return;
    box->setCurrentIndex(index);
    box->setEditText(box->itemText(index));
}

// The value digits of a HEX column: the column without its "HEX:" mark.
QString ValueDigits(const QTreeWidgetItem *row)
{
    const QString column = Sub(row, ParamRow::kHex);
    return column.size() > 4 ? column.mid(4) : QString();
}

// SetParam's texts: the A family of "参数设置" (-4 included, so that a bad
// reply checksum is reported as the failure it is), except that a bad reply
// header speaks of illegal input. Other results have no text of their own.
QString SetResultText(int rc)
{
    if (rc == DeviceResult::kBadHeader)
        return QStringLiteral("[参数设置失败，输入了非法内容！]");
    return ResultText(TResultFamily::A, Text(kSetWords), rc);
}

} // namespace

TParamIO::TParamIO(TSharedState &state, TDataChannel &channel, TCommandSet &commands, IDeviceHost &host,
                   IResultPanel &resultPanel, TParamLists &lists, TValueEditors &editors, TLinkPanel &link,
                   const TParamIOControls &controls, QObject *parent)
    : QObject(parent), state_(state), channel_(channel), commands_(commands), host_(host), resultPanel_(resultPanel),
      lists_(lists), editors_(editors), link_(link)
{
    connect(controls.btRead, &QPushButton::clicked, this, Guarded([this] { btReadClick(); }));
    connect(controls.Button16, &QPushButton::clicked, this, Guarded([this] { Button16Click(); }));
    connect(controls.N3, &QAction::triggered, this, Guarded([this] { N3Click(); }));
    connect(controls.btWrite, &QPushButton::clicked, this, Guarded([this] { btWriteClick(); }));
    connect(controls.Button17, &QPushButton::clicked, this, Guarded([this] { btWriteClick(); }));
    connect(controls.N4, &QAction::triggered, this, Guarded([this] { N4Click(); }));
}

// ---- Reading ------------------------------------------------------------------------

void TParamIO::btReadClick()
{
    if (!ChannelOpenOrTell(channel_))
        return;
    TSharedState &state = state_;
    state.WorkMode = 0;
    // The literal channel 1, not MainChannel.
    int selected = DeviceResult::kAck;
    if (host_.ExTabShown() && state.CurChannel == -1)
        selected = commands_.SelectChannel(1);
    ReadCurrentLists(selected);
}

void TParamIO::Button16Click()
{
    if (!ChannelOpenOrTell(channel_))
        return;
    TSharedState &state = state_;
    state.WorkMode = 0;
    ReadCurrentLists(commands_.SelectChannel(state.CurChannel == -1 ? 1 : 0));
}

void TParamIO::N3Click()
{
    TDialogs::Info(Text(kPowerCycle));
    TLinkPanel *link = &link_;
    SelectItem(link->ComboBox1, kAutoBaudItem);
    SelectItem(link->ComboBox6, kAutoFormatItem);
    link->Button3Click();
    state_.WorkMode = 0;
    // -5 (port not open) comes without a text; other results show their own.
    if (commands_.SwitchWorkMode(1) >= 0)
        N2Click();
}

void TParamIO::N2Click()
{
    ReadCurrentLists(DeviceResult::kAck);
}

void TParamIO::ReadCurrentLists(int channelResult)
{
    editors_.GEdit->hide();
    editors_.GComboBox->hide();
    resultPanel_.SetResultPanelText(Text(kReading));
    TSharedState &state = state_;
    // One read, both lists included, gives its snippets the script time
    // limit once in all.
    const TScriptBudget budget(state.ScriptEngine.get());
    // Tested in turn: with MainChannel 0 both lists are read.
    bool failed = false;
    bool read = false;
    if (state.CurChannel == state.MainChannel) {
        read = true;
        failed |= !ReadParamList(state.ParamIdList);
    }
    if (host_.ExTabShown() && state.CurChannel == 0) {
        read = true;
        failed |= !ReadParamList(state.ExParamIdList);
    }
    // A channel select that failed and left no list current (the device
    // stayed silent or refused it) is this read's failure: nothing was read.
    // Where a list is still read, that read's own result stands, as before.
    if (!read && channelResult < 0) {
        const QString text = ResultText(TResultFamily::A, Text(kParamReadWords), channelResult);
        if (!text.isEmpty()) {
            host_.ShowResult(text);
            failed = true;
        }
    }
    // A failed read leaves its own text on the panel. Once a password has
    // been accepted the panel keeps what the reads left in every case.
    if (!state.AdvancedUnlocked && !failed)
        resultPanel_.SetResultPanelText(Text(kReadDone));
}

bool TParamIO::ReadParamList(const QByteArray &ids)
{
    TSharedState &state = state_;
    if (!state.ScriptEngine)
        throw TScriptError(QStringLiteral("script engine not available"));
    // The reply word is asked for before the request goes out.
    const quint8 commandByte =
        ReplyCommandByte(state.ScriptEngine->Eval(QStringLiteral("GetCmd(\"CMD_REPLYCONFIG\");")));
    // The copy keeps the ids as they were sent, whatever a nested load does
    // to the list during the wait.
    QByteArray reply;
    try {
        reply = commands_.RequestParams(QByteArray(ids));
    } catch (const TScriptError &) {
        throw;
    } catch (const std::exception &) {
        // The device went away during the exchange (its end of the line
        // closed, so the port closed itself): what it sent is cut short, a
        // reply of the wrong length. Any other error goes on to the caller.
        if (channel_.IsOpen())
            throw;
        host_.ShowResult(ReplyFaultText(Text(kParamReadWords), TReplyFault::NoReply));
        return false;
    }
    const TParamReplyCheck check = CheckParamReply(reply, commandByte, int(state.CmdPrefix.size()));
    if (check.fault) {
        host_.ShowResult(ReplyFaultText(Text(kParamReadWords), *check.fault));
        return false;
    }
    TParamLists &lists = lists_;
    const auto show = lists.ParamValueShower();
    const int stopsBefore = state.ScriptEngine->StopCount();
    SplitParamEntries(check.entries, [&show](quint16 id, const QByteArray &value) { show(id, value); });
    if (state.ScriptEngine->StopCount() != stopsBefore) {
        // A row's snippet was stopped or, the read's time for scripts used
        // up, not run: that row and the rows after it may show new HEX
        // values beside the display texts of before. The read says so
        // rather than that it finished.
        host_.ShowResult(Text(kScriptStopped));
        return false;
    }
    host_.LogLine(Text(kReadDone));
    return true;
}

// ---- Writing ------------------------------------------------------------------------

void TParamIO::btWriteClick()
{
    if (!ChannelOpenOrTell(channel_))
        return;
    if (commands_.SetWorkMode(1) < 0)
        return;
    try {
        WriteSelectedParam();
    } catch (...) {
        // A failed write (a script error while the frame is built, a channel
        // error while it is sent or awaited) ends here without a word; panel 3
        // keeps what it showed at that moment.
    }
}

void TParamIO::WriteSelectedParam()
{
    const TSharedState &state = state_;
    QTreeWidget *list = nullptr;
    QTreeWidgetItem *row = nullptr;
    if (state.CurChannel == state.MainChannel) {
        list = lists_.ListView1;
        row = Selected(list);
        if (!row)
            return;
    }
    if (state.CurChannel == 0) {
        list = lists_.ListView2;
        row = Selected(list);
        if (!row)
            return;
    }
    if (!list)
        return;
    const QString caption = Caption(row);
    if (state.AdminLevel < 2 && caption == QLatin1String(kProtected))
        return;
    if (caption.isEmpty())
        return; // group header

    QLineEdit *edit = editors_.GEdit;
    QComboBox *combo = editors_.GComboBox;
    const bool editShown = !edit->isHidden();
    const bool comboShown = !combo->isHidden();
    // What the follow-up on the result may change, as it stands before the
    // wait for the acknowledgement. The wait lets window messages through,
    // and on a slow line it takes seconds: the user may edit the row, pick
    // in the drop-down or prepare another row meanwhile. What the user did
    // then stays; the follow-up changes only what is still as it was.
    const QString hexBefore = Sub(row, ParamRow::kHex);
    const QString editTextBefore = edit->text();
    const int comboIndexBefore = combo->currentIndex();
    const QString comboTextBefore = combo->currentText();
    const QString value = (editShown || comboShown) ? ValueDigits(row) : QString();

    // A definition file loaded while the write waits replaces the rows; the
    // persistent index tells whether the row outlived the wait (a pointer
    // cannot: a new row may take the old one's address).
    const QPersistentModelIndex where(list->model()->index(list->indexOfTopLevelItem(row), 0));
    const int rc = SetParam(caption);
    if (!where.isValid())
        return;
    row = list->topLevelItem(where.row());
    const bool rowAsBefore = Sub(row, ParamRow::kHex) == hexBefore;
    if (rc == DeviceResult::kBadHeader) {
        // The row keeps its value; only the editor's text goes, when the
        // editor still stands over this row, untouched, as the write left
        // it: a text the user gave it meanwhile, or the editor of another
        // row prepared meanwhile, stays.
        const bool sameRow = rowAsBefore && lists_.CurrentList() == list && Selected(list) == row;
        if (sameRow && editShown && !edit->isHidden() && edit->text() == editTextBefore)
            edit->clear();
        if (sameRow && comboShown && !combo->isHidden() && combo->currentIndex() == comboIndexBefore
            && combo->currentText() == comboTextBefore) {
            combo->setCurrentIndex(-1);
            combo->clearEditText();
        }
    } else if (rc == DeviceResult::kAck && !value.isEmpty() && rowAsBefore) {
        // The selected row's own value, also when SetParam found another row
        // with the same caption. A value the user gave the row during the
        // wait stays: the next write sends it.
        SetSub(row, ParamRow::kHex, QStringLiteral("HEX:") + value);
    }
}

QTreeWidgetItem *TParamIO::FindForWrite(const QString &caption) const
{
    const QTreeWidget *list = lists_.CurrentList();
    if (!list)
        return nullptr;
    // From the second row to the last, then the first.
    const int n = list->topLevelItemCount();
    for (int k = 1; k <= n; ++k) {
        QTreeWidgetItem *row = list->topLevelItem(k % n);
        if (Caption(row).compare(caption, Qt::CaseInsensitive) == 0)
            return row;
    }
    return nullptr;
}

int TParamIO::SetParam(const QString &caption)
{
    resultPanel_.SetResultPanelText(Text(kSetting));
    const auto word = static_cast<quint16>(HexToInt(caption) & 0xFFFF);
    QTreeWidgetItem *row = FindForWrite(caption);
    int rc;
    if (!row) {
        // No row of the current list carries the caption: there is no value
        // to send, so nothing goes out.
        rc = DeviceResult::kBadHeader;
    } else {
        const QString display = Sub(row, ParamRow::kDisplay);
        host_.LogLine(QStringLiteral("设置参数：") + Sub(row, ParamRow::kName) + QLatin1Char('=')
                      + (display.isEmpty() ? QStringLiteral("(空)") : display));
        const QByteArray payload = HexTextToBytes(ValueDigits(row));
        rc = commands_.SetParamRaw(word, payload);
    }
    const QString text = SetResultText(rc);
    if (!text.isEmpty())
        resultPanel_.SetResultPanelText(text);
    host_.LogLine(resultPanel_.ResultPanelText());
    return rc;
}

void TParamIO::N4Click()
{
    TSharedState &state = state_;
    QTreeWidget *list = lists_.ListView1;
    // The batch writes the main list: when the extension list is current its
    // steps would write the extension list's selected row over and over, so
    // the main channel is selected first, as the main page does when shown,
    // and when that cannot make the main list current nothing is written.
    // With the channel closed every step only shows the channel message.
    if (state.CurChannel == 0 && channel_.IsOpen()) {
        if (state.MainChannel != 0)
            commands_.SelectChannel(state.MainChannel);
        if (lists_.CurrentList() != list)
            return;
    }
    const int n = list->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        // Once the window is closing every wait ends at once: the rows left
        // are not sent.
        if (state.AbortWait)
            break;
        // Rows replaced during the batch (a load inside a wait): go on by
        // index over the rows now present.
        QTreeWidgetItem *row = list->topLevelItem(i);
        if (!row)
            break;
        if (Caption(row).isEmpty())
            continue;
        // Selecting the row also gives it the focus mark; the list's change
        // handler prepares its editor.
        list->setCurrentItem(row);
        btWriteClick();
    }
}
