#pragma once
// The script command window "命令执行窗口": the command buttons of the loaded
// definition file, one row each (caption BNAME, sub-items ONCLICK and
// ONREPLY). A double click runs the selected row: its ONCLICK script says
// what to send (buttonaction.h), the bytes go straight to the serial port
// (never over the TCP link), the answer is awaited for up to 40 s on the data
// channel, both directions are logged in the main window's log, and the
// row's ONREPLY script turns the answer into a line of this window's log.
// The window is created hidden at start-up and opened modelessly from hidden
// controls of the main window.
#include <QByteArray>
#include <QString>
#include <QWidget>

class TDataChannel;
class TDeviceLink;
class IDeviceHost;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct TSharedState;

class TForm2 : public QWidget
{
    Q_OBJECT
public:
    // Up to this long for the first bytes of an answer.
    static constexpr int kAnswerTimeoutMs = 40000;
    // Columns of ListView1.
    enum Column { kCaption = 0, kOnClick = 1, kOnReply = 2 };

    TForm2(TSharedState &state, TDataChannel &channel, TDeviceLink &link, IDeviceHost &host,
           QWidget *parent = nullptr);

    QTreeWidget *ListView1; // caption: BNAME; sub-items: ONCLICK, ONREPLY
    QPlainTextEdit *Memo1;  // the window's own log
    QPushButton *Button1;   // "确定": hides the window
    QPushButton *Button2;   // "取消": hidden, no handler

    // The ONREPLY script of the run in progress (of the last run once it
    // has ended).
    QString ReplyScript;

    // Adds a row at the end of the list.
    QTreeWidgetItem *AddButtonRow(const QString &bname, const QString &onClick, const QString &onReply);

    // Runs the selected row; nothing without a selected row. Script errors
    // and the serial port's "Device not opened." leave as exceptions (the
    // error box). An ONCLICK result that is not JSON at all sends nothing:
    // the window's log gets NotJsonLine and the run ends there.
    void ListView1DblClick();
    // Gives the answer to the script as `hexinput`, evaluates ReplyScript
    // and adds its result to the window's log.
    void RunReplyScript(const QByteArray &answer);
    void Button1Click();
    void FormCreate();

    static QString NotJsonLine();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TSharedState &state_;
    TDataChannel &channel_;
    TDeviceLink &link_;
    IDeviceHost &host_;
};
