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
// lines and the reply check) are free functions in timedqueryblock.h.
#include "tools/timedqueryblock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class TCommandSet;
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

// ---- The panel ----------------------------------------------------------------------

class TTimedQueryPanel : public QWidget
{
    Q_OBJECT
public:
    // Shows one entry of a reply in its row of the current parameter list.
    using ShowEntry = std::function<void(quint16 id, const QByteArray &value)>;

    // Builds the panel's content inside `panel12` and binds `checkBox4`.
    TTimedQueryPanel(TSharedState &state, TCommandSet &commands, IDeviceHost &host, IResultPanel &resultPanel,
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
    TCommandSet &commands_;
    IDeviceHost &host_;
    IResultPanel &resultPanel_;
    ShowEntry showEntry_;
};
