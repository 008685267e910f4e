#pragma once
// The device-side socket tools of the page "控制模式测试": the socket group
// GroupBox4 "SOCKET操作" (create a socket on the DTU, connect and disconnect
// its TCP connection, close it) and the data panel Panel8 (send text or hex
// bytes through device socket 0, repeated, and fetch what it received).
// Both start hidden and nothing shows them. Their lines go to the main log
// memo Memo1 and to the page's dialog memo Memo4. No handler checks that a
// data channel is open.
#include "link/sockcommands.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

class TCommandSet;
class IDeviceHost;
class IResultPanel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TStatusPanels;
struct TSharedState;

// The Memo1 line of a socket button: the B-family text of the words without
// its brackets ("Socket创建成功", "TCP连接失败，参数错误！", ...); empty for
// a result that has no line.
QString SocketResultLine(const QString &words, int result);

// The bytes the data panel sends from Memo5's text (line breaks as CR LF).
// Text mode: the text in the ANSI code page. HEX mode: the ANSI text cut
// into pairs of characters from its start, each pair read by HexToInt; an
// odd last character is dropped, and blanks and line breaks are read as
// they are (unlike the transparent test page, nothing is removed first).
QByteArray SocketSendBytes(const QString &memoText, bool hexMode);

// The Memo4 line of received socket data: "从Socket[" + the socket number
// (first two bytes, high byte first) + "]收到数据:" + the rest as text.
// Only for data of more than two bytes.
QString SocketReceiveLine(const QByteArray &data);

class TSocketPanel : public QWidget
{
    Q_OBJECT
public:
    // Lines for Memo4 go through host.ControlLogLine, result lines through
    // host.LogLine; SockSend and SockReceive show their texts on the result
    // panel.
    TSocketPanel(TSharedState &state, TCommandSet &commands, IDeviceHost &host, IResultPanel &panel,
                QWidget *parent = nullptr);

    // The socket commands the panel uses.
    TSockCommands Sock;

    // Socket group, hidden.
    QGroupBox *GroupBox4;    // "SOCKET操作"
    QComboBox *ComboBox5;    // protocol: "UDP" (0), "TCP" (1)
    QLineEdit *MaskEdit1;    // local port; socket number of connect, disconnect, close
    QLineEdit *MaskEdit2;    // remote port
    QLineEdit *Edit2;        // peer address, dotted IPv4
    QPushButton *suiButton3; // "创建SOCKET"
    QPushButton *suiButton4; // "建立TCP连接"
    QPushButton *suiButton7; // "断开TCP连接"
    QPushButton *suiButton8; // "关闭SOCKET"

    // Data panel, hidden.
    QWidget *Panel8;
    QGroupBox *GroupBox6;     // "DTU数据收发"; caption follows the mode once clicked
    QPlainTextEdit *Memo5;    // data to send
    QPlainTextEdit *Memo7;    // hex preview of Memo5, read-only, hidden
    QComboBox *ComboBox4;     // repeat count, picked only
    TStatusPanels *StatusBar3; // one panel; written by nothing
    QPushButton *Button11;    // "发送数据"
    QPushButton *Button13;    // "接收数据"
    QLineEdit *Edit4;         // one byte as two hex digits, hidden
    QPushButton *Button2;     // "添加HEX字符", hidden
    QCheckBox *CheckBox3;     // HEX mode
    QPushButton *Button12;    // "统计清零": no handler, pressing it changes nothing

    // Handlers.
    void suiButton3Click();
    void suiButton4Click();
    void suiButton7Click();
    void suiButton8Click();
    void Button11Click();
    void Button13Click();
    void Memo50Change();
    void Button2Click();
    void CheckBox3Click();
    // Key filters: true when the typed character is kept.
    bool Memo5KeyPress(QChar key) const;
    static bool Edit4KeyPress(QChar key);

    // Pause between two repetitions of a send.
    static constexpr int kSendPacingMs = 200;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AddResultLine(const QString &words, int result);

    TSharedState &state_;
    IDeviceHost &host_;
};
