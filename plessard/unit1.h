#pragma once
// The main window of the transmitter test program: port settings, the
// transmitter choice and the read button, the timed collection, the data
// memo (whose whole text is the data record file) and the line log.
#include "plessard/form1controls.h"
#include "plessard/modbusreply.h"

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class TForm1 : public QMainWindow, private TTransmitterFormControls
{
    Q_OBJECT
public:
    static constexpr int kLogLimit = 100;    // lines in Memo1 before it is trimmed
    static constexpr int kLogTrim = 8;       // lines deleted then
    static constexpr int kPollMs = 200;
    static constexpr int kDefaultCollectionMs = 300000;
    // The viewer shows at most this much of the record's end, and breaks
    // lines longer than kViewerLineLimit characters.
    static constexpr qint64 kViewerBytes = 4 * 1024 * 1024;
    static constexpr qsizetype kViewerLineLimit = 4096;
    static const char kDataLogPath[];        // "./DataLog.txt"

    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Handlers (named after their control and event).
    void Button1Click(); // read the value
    void Button2Click(); // hidden: read all data
    void Button3Click(); // hidden: read the currents
    void Button4Click(); // start the timed collection
    void Button5Click(); // stop it
    void Button6Click(); // open the port
    void Button7Click(); // close the port
    void Button8Click(); // show the data record
    void Timer1Timer();  // the reply poll
    void Timer2Timer();  // one timed request
    void XComm1Data();   // bytes arrived: nothing to do, replies are polled
    void XComm1LineLost(); // the line failed and the port closed itself

    // Puts a serial port name in the port field Edit1.
    void SetPortName(const QString &name);
    // The text of a status bar panel (0 to 2).
    QString PanelText(int panel) const;
    // Where the date-time of the log lines comes from.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

protected:
    // Closing the window with readings that are not in the data record: one
    // last save, and when they are still not in the file, a question.
    void closeEvent(QCloseEvent *event) override;

private:
    // The tests see the window's parts through this one peer.
    friend struct TWindowParts;
    using TControls = TTransmitterFormControls;

    // The controls and components are the members of TTransmitterFormControls.
    void BuildControls();
    void BindHandlers();
    QString NowText() const;
    void AddLog(const QString &line);
    void TrimLog();
    int SelectedTransmitterIndex() const;
    void ReopenPort();
    void SetPanel(const QString &text);
    // Brings the data record up to date; a failure is shown in an error box
    // that does not wait, one at a time.
    void SaveRecord();
    bool saveFailureShown_ = false; // the error box of a failed save is open
    // True when the window may close: every reading is in the data record,
    // or the user chose to close without the ones that are not.
    bool MayClose();

    // Sends a request and remembers what its reply must carry.
    void SendRequest(const QByteArray &bytes, const TRequestKey &key);
    // The request a received reply answers: the last one sent before its
    // first byte came; none when nothing was sent before it.
    std::optional<TRequestKey> RequestAnswered(const TReceivedFrame &frame) const;

    static constexpr int kRequestsKept = 16;
    QList<std::pair<quint64, TRequestKey>> sentRequests_; // send count, request
};
