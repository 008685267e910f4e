/*
 * Builds the timed-query controls inside a host widget and drives them. Key filters and a
 * text-change hook keep the command memo within the length limit of its mode. The read button
 * fetches a block of parameters and passes the checked entry bytes on with the ShowEntry callback.
 * The set button validates the inputs and turns them into a settings block that is emitted through
 * BlockBuilt. The counting, checking and byte building come from the free functions of
 * timedqueryblock.h; the panel reads widgets, calls those functions and writes their results to
 * the memos and the host.
 */
#include "tools/timedquery.h"

#include "common/codepage.h"
#include "link/commandset.h"
#include "link/devicehost.h"
#include "common/dialogs.h"
#include "common/hextext.h"
#include "catalogue/paramreply.h"
#include "link/resultpanel.h"
#include "catalogue/scriptengine.h"
#include "catalogue/sharedstate.h"
#include "common/widgets.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const char kReading[] = "[参数读取中，请稍候...]";
const char kReadDone[] = "[参数读取完毕]";
const char kCommandTitle[] = "查询命令输入窗口";
const char kCommandTitleHex[] = "查询命令输入窗口[HEX模式]";

QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The character a key event types, or none for keys that type nothing
// (arrows, Delete, ...), which the filters let through.
std::optional<QChar> TypedChar(const QKeyEvent *event)
{
    // Backspace is turned into '\b' here, the one character that both filters always let through.
    if (event->key() == Qt::Key_Backspace)
        return QChar(u'\b');
    const QString text = event->text();
    if (text.isEmpty())
        return std::nullopt;
    return text.at(0);
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsHexDigit(QChar c)
{
    return IsDigit(c) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
           || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

} // namespace

// ---- The panel ----------------------------------------------------------------------

TTimedQueryPanel::TTimedQueryPanel(TSharedState &state, TCommandSet &commands, IDeviceHost &host,
                                 IResultPanel &resultPanel, ShowEntry showEntry, QWidget *panel12,
                                 QCheckBox *checkBox4)
    : QWidget(panel12), Panel12(panel12), CheckBox4(checkBox4), state_(state), commands_(commands), host_(host),
      resultPanel_(resultPanel), showEntry_(std::move(showEntry))
{
    setObjectName("TimedQueryPanel");
    // Reuses panel12's layout when it is a vertical box, otherwise gives panel12 a new margin-free
    // one, so the panel is added to its host either way.
    auto *outer = qobject_cast<QVBoxLayout *>(panel12->layout());
    if (!outer) {
        outer = new QVBoxLayout(panel12);
        outer->setContentsMargins(0, 0, 0, 0);
    }
    outer->addWidget(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    GroupBox11 = Make<QGroupBox>(this, "GroupBox11", QStringLiteral("定时查询参数设置区"));
    layout->addWidget(GroupBox11);
    auto *group = new QVBoxLayout(GroupBox11);

    Panel13 = Make<QWidget>(GroupBox11, "Panel13");
    auto *row = new QHBoxLayout(Panel13);
    row->setContentsMargins(0, 0, 0, 0);
    cbAutoQuery = Make<QCheckBox>(Panel13, "cbAutoQuery", QStringLiteral("启用定时查询"));
    Button4 = Make<QPushButton>(Panel13, "Button4", QStringLiteral("读取"));
    Button5 = Make<QPushButton>(Panel13, "Button5", QStringLiteral("设置"));
    row->addWidget(cbAutoQuery);
    row->addWidget(Button4);
    row->addWidget(Button5);
    group->addWidget(Panel13);

    auto *periodRow = new QHBoxLayout;
    Label6 = Make<QLabel>(GroupBox11, "Label6", QStringLiteral("查询周期(秒)"));
    Edit6 = Make<QLineEdit>(GroupBox11, "Edit6", QStringLiteral("300"));
    // With digits only (Edit6KeyPress) and four characters, typing reaches at most 9999;
    // CheckTimedQueryInput then turns away anything above 6500.
    Edit6->setMaxLength(4);
    periodRow->addWidget(Label6);
    periodRow->addWidget(Edit6);
    group->addLayout(periodRow);

    GroupBox12 = Make<QGroupBox>(GroupBox11, "GroupBox12", Text(kCommandTitle));
    auto *commandLayout = new QVBoxLayout(GroupBox12);
    Memo9 = Make<QPlainTextEdit>(GroupBox12, "Memo9");
    CheckBox5 = Make<QCheckBox>(GroupBox12, "CheckBox5", QStringLiteral("HEX模式     "));
    commandLayout->addWidget(Memo9);
    commandLayout->addWidget(CheckBox5);
    group->addWidget(GroupBox12);

    GroupBox14 = Make<QGroupBox>(GroupBox11, "GroupBox14", QStringLiteral("设置信息显示窗口"));
    auto *infoLayout = new QVBoxLayout(GroupBox14);
    Memo10 = Make<QPlainTextEdit>(GroupBox14, "Memo10");
    infoLayout->addWidget(Memo10);
    group->addWidget(GroupBox14);

    // Both editors are filtered through this panel's eventFilter, so keys are judged before the
    // editor sees them; text that comes in without a key press, such as a paste from the context
    // menu, is caught only by the textChanged hook below.
    Memo9->installEventFilter(this);
    Edit6->installEventFilter(this);
    connect(Memo9, &QPlainTextEdit::textChanged, this, Guarded([this] { KeepMemo9WithinLimit(); }));
    connect(CheckBox4, &QCheckBox::clicked, this, Guarded([this] { CheckBox4Click(); }));
    connect(CheckBox5, &QCheckBox::clicked, this, Guarded([this] { CheckBox5Click(); }));
    connect(Button4, &QPushButton::clicked, this, Guarded([this] { Button4Click(); }));
    connect(Button5, &QPushButton::clicked, this, Guarded([this] { Button5Click(); }));
}

bool TTimedQueryPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == Memo9 && Memo9KeyPress(key))
            return true;
        if (watched == Edit6 && Edit6KeyPress(key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TTimedQueryPanel::CheckBox4Click()
{
    Panel12->setVisible(CheckBox4->isChecked());
}

void TTimedQueryPanel::CheckBox5Click()
{
    GroupBox12->setTitle(Text(CheckBox5->isChecked() ? kCommandTitleHex : kCommandTitle));
    // Emptying the memo keeps text that the other mode's filter and limit would have refused from
    // carrying over, for example 500 hex characters into text mode's 250 bytes.
    Memo9->clear();
}

bool TTimedQueryPanel::Memo9KeyPress(QKeyEvent *event)
{
    const std::optional<QChar> c = TypedChar(event);
    if (!c)
        return false;
    const bool hex = CheckBox5->isChecked();
    // Enter also fails IsHexDigit, so in HEX mode line breaks cannot be typed.
    if (hex && *c != QChar(u'\b') && !IsHexDigit(*c))
        return true;
    // A full memo takes no further character (line breaks included).
    const bool types = *c != QChar(u'\b') && (c->isPrint() || *c == QChar(u'\r') || *c == QChar(u'\n'));
    // With a selection the key replaces text, so it may not grow the memo and is let through. The
    // test is on the length before the key: in text mode at 249 of 250 bytes a line break or a
    // character of two ANSI bytes still passes, reaching 251, and KeepMemo9WithinLimit then cuts
    // the text back to 250 bytes or less.
    if (types && !Memo9->textCursor().hasSelection()
        && TimedQueryMemoLength(Memo9->toPlainText(), hex) >= TimedQueryMemoLimit(hex))
        return true;
    return false;
}

bool TTimedQueryPanel::Edit6KeyPress(QKeyEvent *event)
{
    const std::optional<QChar> c = TypedChar(event);
    if (!c)
        return false;
    // Anything but backspace or a digit is dropped, so a sign or a blank can reach Edit6 only
    // without a key press.
    return *c != QChar(u'\b') && !IsDigit(*c);
}

void TTimedQueryPanel::KeepMemo9WithinLimit()
{
    // Pasted text beyond the limit is cut off, as the memo's length limit does.
    const bool hex = CheckBox5->isChecked();
    const QString text = Memo9->toPlainText();
    if (TimedQueryMemoLength(text, hex) <= TimedQueryMemoLimit(hex))
        return;
    // Blocks textChanged while the text is replaced, so this handler does not run again on its own
    // change; setPlainText puts the cursor at the start, hence the move to the end.
    const QSignalBlocker block(Memo9);
    Memo9->setPlainText(CutToTimedQueryLimit(text, hex));
    Memo9->moveCursor(QTextCursor::End);
}

void TTimedQueryPanel::Button4Click()
{
    if (!state_.ScriptEngine)
        throw TScriptError(QStringLiteral("script engine not available"));
    // The reply word is asked for before the request goes out.
    const quint16 replyWord =
        CommandWordFromText(state_.ScriptEngine->Eval(QStringLiteral("GetCmd(\"CMD_REPLYCONFIG\");")));
    // A negative result from setting work mode 1 ends the read before any notice or request.
    if (commands_.SetWorkMode(1) < 0)
        return;
    resultPanel_.SetResultPanelText(Text(kReading));
    const QByteArray reply = commands_.RequestParams(TimedQueryParamIds());
    // The length of state_.CmdPrefix is the P by which CheckTimedQueryReply shifts and shortens
    // the entry bytes.
    const TTimedQueryReplyCheck check = CheckTimedQueryReply(reply, replyWord, int(state_.CmdPrefix.size()));
    if (check.fault) {
        host_.ShowResult(ReplyFaultText(Text(kParamReadWords), *check.fault));
        return;
    }
    SplitParamEntries(check.entries, showEntry_);
    host_.ShowResult(Text(kReadDone));
}

void TTimedQueryPanel::Button5Click()
{
    const bool enabled = cbAutoQuery->isChecked();
    int period = 0;
    // Only an enabled query is checked: when disabled, the period stays 0 and even an empty
    // command is built into the block. A failed check writes its line to Memo10 and stops before
    // the work mode is set.
    if (enabled) {
        const TTimedQueryCheck check = CheckTimedQueryInput(Edit6->text(), Memo9->toPlainText());
        if (!check.error.isEmpty()) {
            AddLine(Memo10, check.error);
            return;
        }
        period = check.period;
    }
    if (commands_.SetWorkMode(1) < 0)
        return;
    // Panel13 holds both buttons and the enable box, so they are greyed while the block and the
    // info lines are made.
    Panel13->setEnabled(false);
    const bool hex = CheckBox5->isChecked();
    const QString memoText = Memo9->toPlainText();
    const QByteArray command = TimedQueryCommand(memoText, hex);
    const QByteArray block = BuildTimedQueryBlock(enabled, period, command);
    for (const QString &line : TimedQueryInfoLines(enabled, period, memoText, hex, command))
        AddLine(Memo10, line);
    Panel13->setEnabled(true);
    emit BlockBuilt(block);
}
