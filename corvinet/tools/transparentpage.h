#pragma once
// Page TabSheet2 "  透明传输测试  ": the transparent transmission test. What
// the user types goes to the device unframed, once or repeated; what the
// device sends outside framed exchanges is shown by the receive buffer
// LineGet, which the input poll of the main window feeds.
#include <QWidget>
#include <cstdint>

class TCommandSet;
class TDataChannel;
class TDeviceLink;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class TLogMemo;
class QPlainTextEdit;
class QPushButton;
class TStatusPanels;
class TLineGet;
struct TSharedState;

// Adds the receive line of the buffer to a memo (HEX mode read from the check
// box now), adds the buffer's length to the received-byte counter and
// empties the buffer.
void ShowReceivedLine(TLineGet &lineGet, TLogMemo &memo, const QCheckBox &hexMode, int64_t &rxByteCount);

class TTransparentPage : public QWidget
{
    Q_OBJECT
public:
    TTransparentPage(TSharedState &state, TDataChannel &channel, TDeviceLink &link, TCommandSet &commands,
                    QWidget *parent = nullptr);

    // Shows what the receive buffer holds as a line of Memo2 and counts it
    // (ShowReceivedLine with Memo2, CheckBox2 and RxByteCount).
    void ShowReceived(TLineGet &lineGet);

    QLabel *Image2;          // banner
    QGroupBox *GroupBox3;    // "对话显示窗口"
    TLogMemo *Memo2;          // send and receive lines, appended to; the oldest go at its bound
    QGroupBox *GroupBox1;    // "文字输入窗口", the input group
    QPlainTextEdit *Memo3;   // input
    QPlainTextEdit *Memo6;   // hex preview of the input, hidden
    QLabel *Label1;          // "重复发送次数       "
    QComboBox *ComboBox2;    // repeat count
    QPushButton *Button8;    // "发送数据"
    QCheckBox *CheckBox2;    // HEX mode
    QPushButton *Button7;    // "统计清零"
    QLineEdit *Edit3;        // hex byte input, hidden
    QPushButton *Button1;    // "添加HEX字符", hidden
    TStatusPanels *StatusBar2; // panel 0: byte counters
    QPushButton *suiButton15; // "收发文件", hidden

    // Handlers.
    void Button8Click();
    void Button7Click();
    void TabSheet2Show();
    void CheckBox2Click();
    void Memo3Change();
    void Button1Click();
    // Key filters: true when the typed character is kept.
    bool Memo3KeyPress(QChar key) const;
    static bool Edit3KeyPress(QChar key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TSharedState &state_;
    TDataChannel &channel_;
    TDeviceLink &link_;
    TCommandSet &commands_;
    bool batchRunning_ = false; // Button8Click is sending
};
