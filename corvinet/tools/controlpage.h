#pragma once
// Page TabSheet3 "控制模式测试": the DTU status area (state, signal, version and
// clock, setting the clock, and the hidden status-set control) above which
// the socket tools have their place.
#include <QString>
#include <QWidget>

class TCommandSet;
class IDeviceHost;
class IResultPanel;
class QComboBox;
class QFrame;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class TSocketPanel;
struct TSharedState;

// The Memo4 line for a device state read (a state byte or a negative result);
// empty for a value that has no line (6 and above, other codes).
QString DtuStateLine(int value);

class TControlPage : public QWidget
{
    Q_OBJECT
public:
    TControlPage(TSharedState &state, TCommandSet &commands, IDeviceHost &host, IResultPanel &panel,
                QWidget *parent = nullptr);

    QGroupBox *GroupBox7;    // "对话显示窗口"
    QPlainTextEdit *Memo4;   // dialog memo of the page; lines are only ever added
    QWidget *SocketArea;     // holds the device socket groups
    QVBoxLayout *SocketLayout;
    TSocketPanel *SocketTools; // the device-side socket tools (hidden)
    QGroupBox *GroupBox5;    // "DTU状态访问"
    QFrame *Bevel1;
    QFrame *Bevel2;
    QPushButton *Button9;    // "读DTU状态"
    QPushButton *Button14;   // "查询DTU版本号"
    QPushButton *Button19;   // "读取设备时钟"
    QPushButton *Button20;   // "设置设备时钟"
    QPushButton *Button6;    // "读取信号强度"
    QPushButton *Button10;   // "设置DTU状态", hidden
    QComboBox *ComboBox3;    // status to set, hidden

    // A line at the end of Memo4.
    void AddMemo4Line(const QString &line);

    // Handlers.
    void TabSheet3Show();
    void Button9Click();
    void Button6Click();
    void Button14Click();
    void Button19Click();
    void Button20Click();
    void Button10Click();

private:
    TSharedState &state_;
    TCommandSet &commands_;
    IDeviceHost &host_;
    IResultPanel &panel_;
};
