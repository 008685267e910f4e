#pragma once
// Reading all parameters of the device into the current parameter list, and
// writing the selected row, or every row of the main list, back to it.
//
// A read: btReadClick / Button16Click / N3Click, then N2Click, which hides
// the in-place editors and runs ReadParamList for the list that CurChannel
// makes current (both when MainChannel is 0); ReadParamList sends the
// request, checks the reply (paramreply.h) and shows every entry through
// ShowParamValue. A write: btWriteClick (channel check, work mode, a silent
// guard), WriteSelectedParam (which row), SetParam (the frame and its
// result texts). The dotted IPv4 encoder of the socket panel,
// IpTextToBytes, is in textnumbers.h.
#include <QByteArray>
#include <QObject>
#include <QString>

class TCommandSet;
class TDataChannel;
class IDeviceHost;
class IResultPanel;
class TLinkPanel;
class QAction;
class QPushButton;
class QTreeWidgetItem;
class TParamLists;
class TValueEditors;
struct TSharedState;

// The buttons and menu items that start a read or a write.
struct TParamIOControls
{
    QPushButton *btRead;   // "读取" of the parameter page
    QPushButton *Button16; // "读取" of the extension page
    QAction *N3;           // "自动获取参数"
    QPushButton *btWrite;  // "设置" of the parameter page
    QPushButton *Button17; // "设置" of the extension page
    QAction *N4;           // "批量写参数"
};

class TParamIO : public QObject
{
    Q_OBJECT
public:
    // Binds btRead, Button16 and N3 (read), btWrite, Button17 and N4 (write).
    TParamIO(TSharedState &state, TDataChannel &channel, TCommandSet &commands, IDeviceHost &host,
             IResultPanel &resultPanel, TParamLists &lists, TValueEditors &editors, TLinkPanel &link,
             const TParamIOControls &controls, QObject *parent = nullptr);

    // ---- reading ----
    // "读取" of the parameter page: channel check, work mode 0, channel 1 when
    // the extension page is present and no channel is selected, then N2Click.
    void btReadClick();
    // "读取" of the extension page: channel check, work mode 0, channel 1 when
    // none is selected, else channel 0, then N2Click.
    void Button16Click();
    // "自动获取参数" (hidden): the power-cycle prompt, the port reopened at
    // 38400 8N1, work mode 1, then N2Click when the switch succeeded.
    void N3Click();
    // The read itself: "[参数读取中，请稍候...]", the request per current list,
    // and "[参数读取完毕]" on panel 3 when no read failed, unless a password
    // has been accepted; a failed read leaves its failure text there. The
    // snippets of one read get the script time limit once in all.
    void N2Click();
    // One request for the given 2-byte ids and its reply: a failure text
    // (R family of "参数读取") on panel 3 and in Memo1, or the values shown
    // and "[参数读取完毕]" in Memo1; true on success. A device that goes
    // away during the exchange, closing the line, is a reply cut short (the
    // no-reply text). A row's snippet stopped while the values are shown
    // (time limit, memory bound, or the read's time for scripts used up)
    // makes it a failure too: "[参数读取失败，脚本运行被中止！]". Script
    // errors while the request is prepared, and other channel errors, are
    // thrown on.
    bool ReadParamList(const QByteArray &ids);

    // ---- writing ----
    // "设置" of either page: channel check, SetWorkMode(1), then the write of
    // the selected row; an exception in the write ends it silently.
    void btWriteClick();
    // Writes the selected row of the current list; on 0 the HEX column keeps
    // the value written, on -3 the visible editor's text is cleared. What the
    // user changed while the acknowledgement was awaited (the row's value,
    // the editor's text, the row being edited) is left as the user made it.
    void WriteSelectedParam();
    // Sends the HEX column of the row with this caption in the current list
    // (the first match from the second row on, then the first row) with the
    // caption as command word; logs "设置参数：" and shows the result text.
    // A TDeviceResult.
    int SetParam(const QString &caption);
    // "批量写参数": every row of ListView1 in turn, selected, then written.
    // When the extension list is current the main channel is selected first;
    // when the main list still is not current the batch writes nothing. The
    // batch ends when the main window closes.
    void N4Click();

private:
    // N2Click after the channel select of a read command, whose result is
    // given (0 when none was sent): when it failed and no list is current
    // the read reports it in the read's words instead of finishing.
    void ReadCurrentLists(int channelResult);
    QTreeWidgetItem *FindForWrite(const QString &caption) const;

    TSharedState &state_;
    TDataChannel &channel_;
    TCommandSet &commands_;
    IDeviceHost &host_;
    IResultPanel &resultPanel_;
    TParamLists &lists_;
    TValueEditors &editors_;
    TLinkPanel &link_;
};
