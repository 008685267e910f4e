#pragma once
// The file send test window "文件收发": sends a chosen file to the device,
// unframed, in packets of a set length at a set interval, and logs every
// packet in its own memo and as a send line on the transparent test page,
// whose sent-byte counter it also adds to. A check box creates a receive
// file (which nothing writes to). The window is shown modeless by the main
// window's hidden button "收发文件"; closing it only hides it, and a running
// send goes on.
//
// The interval is counted in milliseconds: the packet clock gets the typed
// value unchanged (0 to 100000; 0 never ticks). Each tick reads, sends and
// logs one packet and returns, so the window stays responsive whatever the
// file's size.
#include <QByteArray>
#include <QFile>
#include <QWidget>

class TDeviceLink;
class QCheckBox;
class QLabel;
class QLineEdit;
class TLogMemo;
class QPlainTextEdit;
class QPushButton;
class QTimer;
struct TSharedState;

class TfrmFileTest : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxInterval = 100000; // ms
    static constexpr int kMaxPackLen = 100000;  // bytes
    static constexpr int kFileBufSize = 102500;

    // pageMemo2 and pageHexMode are the transparent test page's dialog memo
    // and HEX switch, where every packet gets its send line.
    TfrmFileTest(TSharedState &state, TDeviceLink &link, TLogMemo *pageMemo2, const QCheckBox *pageHexMode,
                 QWidget *parent = nullptr);
    ~TfrmFileTest() override;

    QPushButton *btOpenFile; // "打开文件"
    QPushButton *btSendFile; // "开始发送"
    QPushButton *btStopSend; // "停止发送"
    QLabel *edintevalLabel;  // "时间间隔(ms)     "
    QLineEdit *edinteval;    // interval between packets, ms, up to 8 digits
    QLabel *edPackLenLabel;  // "包长度     "
    QLineEdit *edPackLen;    // packet length, bytes, up to 5 digits
    QPlainTextEdit *Memo2;   // the window's packet log
    QCheckBox *CheckBox1;    // "接收数据写入到文件:   "
    QLineEdit *Edit1;        // receive file name
    QTimer *Timer2;          // the packet clock, the window's own

    // State of the send, living for the whole run.
    QFile SendFile;  // open from a successful choice to the end of the file or a stop
    QFile RecvFile;  // open while CheckBox1 is checked and its creation succeeded
    QByteArray FileBuf;
    int ReadCount = 0;
    int SendInterval = 0;
    int PackLen = 0;

    // Handlers.
    void btOpenFileClick();
    void btSendFileClick();
    void btStopSendClick();
    void Timer2Timer();
    void CheckBox1Click();
    // Adds a packet to Memo2 as one line and sends it unframed.
    void SendChunk(const QByteArray &data);
    // Key filter of both edits: backspace and digits pass.
    static bool edintevalKeyPress(QChar key);
    static bool edPackLenKeyPress(QChar key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartClock();
    void AddMemo2Line(const QString &line);

    TSharedState &state_;
    TDeviceLink &link_;
    TLogMemo *pageMemo2_;
    const QCheckBox *pageHexMode_;
    int memo2Lines_ = 0; // lines added to Memo2
};
