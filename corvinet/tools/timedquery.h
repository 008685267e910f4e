#pragma once
// The timed-query panel Panel12 of the parameter page: the settings of a
// query that the DTU repeats on its own (enable flag, period in seconds,
// query command as text or hex). "读取" reads the parameters 0049 to 004F
// into the current parameter list with checks of its own; "设置" checks the
// inputs, builds the settings block TTimedQueryBlock and writes a summary to
// the info memo. The block is not sent: no device command carries it. The
// panel is shown only through the hidden check box CheckBox4, which nothing
// shows. Neither button checks that a data channel is open.
//
// The pure parts (the block, the input checks, the command bytes, the info
// lines and the reply check) are free functions below.
#include "link/frame.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class CommandSet;
class IDeviceHost;
class IResultPanel;
class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct TSharedState;

// ---- Pure parts -----------------------------------------------------------------

// Length of the command field and of the whole block.
inline constexpr int kTimedQueryCommandRoom = 250;
inline constexpr int kTimedQueryBlockSize = 254;
// Largest period in seconds.
inline constexpr int kTimedQueryMaxPeriod = 6500;

// TTimedQueryBlock: the enable flag (5A when enabled, else 00), the period
// high byte first (period div 256, period mod 256; the caller passes 0 to
// 65535), the command length (low 8 bits), the command bytes, then FF bytes
// up to 254 bytes (none when the block is already that long).
QByteArray BuildTimedQueryBlock(bool enabled, int period, const QByteArray &command);

// The checks of an enabled query, in order: the period text (trimmed) empty;
// the period not an integer (conversion error, thrown as AppError); above
// 6500; below 0 (possible only by pasting); 0; the command text (trimmed)
// empty. `error` is the info line of the first failure, empty when all pass.
struct TimedQueryCheck
{
    int period = 0;
    QString error;
};
TimedQueryCheck CheckTimedQueryInput(const QString &periodText, const QString &commandText);

// The command bytes from the memo's text (line breaks as CR LF, as the memo
// holds them): text mode the ANSI text; HEX mode one byte per pair of
// characters read by HexToInt, an odd last character dropped.
QByteArray TimedQueryCommand(const QString &memoText, bool hexMode);

// How long a memo text counts against the command limit: text mode the
// bytes of the ANSI text with CR LF line breaks (at most 250 keep the command
// within its field), HEX mode the characters (at most 500).
int TimedQueryMemoLength(const QString &memoText, bool hexMode);
int TimedQueryMemoLimit(bool hexMode);
// The longest start of a text within the limit of its mode.
QString CutToTimedQueryLimit(const QString &memoText, bool hexMode);

// The info lines of "设置": the state and period line, the command line and
// an empty line.
QStringList TimedQueryInfoLines(bool enabled, int period, const QString &memoText, bool hexMode,
                                const QByteArray &command);

// The numbers read by "读取": 0049 to 004F, each high byte first.
QByteArray TimedQueryParamIds();

// The reply checks of "读取", in order; the first that fails decides:
// no bytes: NoReply; a first byte that is not AA: BadHeader; a lone AA, cut
// short: NoReply; bytes 0 and 1 not AA 55 (no search for a later header):
// BadHeader; fewer than 6 bytes, so no reply word to test: NoReply; bytes 4
// and 5 not `replyWord` (both compared): BadWord; the sum of bytes 2 to n - 3
// not equal to the last two bytes read high byte first: BadChecksum. A reply
// taken gives the entry bytes as the read of all parameters cuts them: the
// L - 4 - P bytes from offset 6 + P, fewer when fewer arrived, none when
// L - 4 - P is 0 or less.
struct TimedQueryReplyCheck
{
    std::optional<ReplyFault> fault;
    QByteArray entries;
};
TimedQueryReplyCheck CheckTimedQueryReply(const QByteArray &reply, quint16 replyWord, int prefixLength);

// ---- The panel ----------------------------------------------------------------------

class TimedQueryPanel : public QWidget
{
    Q_OBJECT
public:
    // Shows one entry of a reply in its row of the current parameter list.
    using ShowEntry = std::function<void(quint16 id, const QByteArray &value)>;

    // Builds the panel's content inside `panel12` and binds `checkBox4`.
    TimedQueryPanel(TSharedState &state, CommandSet &commands, IDeviceHost &host, IResultPanel &resultPanel,
                    ShowEntry showEntry, QWidget *panel12, QCheckBox *checkBox4);

    QWidget *Panel12;
    QCheckBox *CheckBox4;
    QGroupBox *GroupBox11;  // "定时查询参数设置区"
    QWidget *Panel13;       // holds cbAutoQuery, Button4, Button5
    QCheckBox *cbAutoQuery; // "启用定时查询"
    QPushButton *Button4;   // "读取"
    QPushButton *Button5;   // "设置"
    QLabel *Label6;         // "查询周期(秒)"
    QLineEdit *Edit6;       // period, at most 4 characters
    QGroupBox *GroupBox12;  // "查询命令输入窗口"
    QPlainTextEdit *Memo9;  // query command
    QCheckBox *CheckBox5;   // "HEX模式     "
    QGroupBox *GroupBox14;  // "设置信息显示窗口"
    QPlainTextEdit *Memo10; // info lines

    // Panel12 visible exactly while CheckBox4 is checked.
    void CheckBox4Click();
    // HEX mode on or off: caption and limit of the command memo, memo emptied.
    void CheckBox5Click();
    // Key filters; true when the key was dropped. Memo9 in HEX mode passes
    // backspace, digits and A to F in either case, and nothing once the memo
    // is full; Edit6 passes backspace and digits.
    bool Memo9KeyPress(QKeyEvent *event);
    bool Edit6KeyPress(QKeyEvent *event);
    // Reads the parameters 0049 to 004F into the current parameter list.
    void Button4Click();
    // Checks the inputs, builds the block and writes the info lines.
    void Button5Click();

signals:
    // The block that "设置" built, for whoever watches (it is sent nowhere).
    void BlockBuilt(const QByteArray &block);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void KeepMemo9WithinLimit();

    TSharedState &state_;
    CommandSet &commands_;
    IDeviceHost &host_;
    IResultPanel &resultPanel_;
    ShowEntry showEntry_;
};
