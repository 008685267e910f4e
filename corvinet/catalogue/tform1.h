#pragma once
// The main window of the configuration program and owner of the shared state.
#include "link/datachannel.h"
#include "link/devicehost.h"
#include "link/resultpanel.h"
#include "catalogue/form1controls.h"
#include "catalogue/paramfile.h"
#include "catalogue/sharedstate.h"

#include <QMainWindow>
#include <memory>

class QTreeWidget;
class TForm2;
class TfrmFileTest;

class TForm1 : public QMainWindow,
               private TForm1Controls,
               public IDeviceHost,
               public IResultPanel,
               public IParamFileHost
{
    Q_OBJECT
public:
    // Page indexes of PageControl1.
    enum Page { kTabSheet1, kTabSheet2, kTabSheet3, kTabSheet4, kTabSheet5 };

    // Creates the window and runs FormCreate; the script file is read from the
    // current directory. `scriptTimeLimit` bounds every evaluation.
    explicit TForm1(std::chrono::milliseconds scriptTimeLimit = std::chrono::seconds(10));
    ~TForm1() override;

    // The state every part of the program shares, and the serial and TCP
    // channel to the device. The children of the window hold references to
    // them; see ~TForm1 for the order in which things go.
    TSharedState State;
    TDataChannel Channel;

    // The input poll works through what waits on the channel piece by piece
    // and takes no further piece once its tick has worked kPollWorkMs: a
    // burst shows as fast as the window lays it out, and a device that sends
    // without end still leaves the window its messages between ticks. Every
    // tick takes at least one piece; while bytes are left the next tick comes
    // as soon as the waiting messages have run (Timer1Again), not 100 ms later.
    static constexpr int kPollWorkMs = 20;
    // The most one piece takes; each becomes one receive line in Memo2, laid
    // out in about a millisecond (up to 10 in HEX mode).
    static constexpr qsizetype kPollPieceBytes = 64 * 1024;
    // The same at access level 1, where each piece also goes to Memo1 as a
    // hex dump, which a plain-text memo lays out far more slowly: a few ms
    // for 4 KiB. Much longer lines would cost far more once Memo1 is full:
    // every line of 48 K characters or more (16 KiB as hex) that gives way
    // to a new one makes its document copy all of its text.
    static constexpr qsizetype kPollPieceBytesLogged = 4 * 1024;

    // The secondary windows, created after the main window, hidden until opened.
    TForm2 *Form2() const { return form2_.get(); }
    TfrmFileTest *FileTest() const { return fileTest_.get(); }

    // The channel-open check: false, after a message box, when neither the TCP
    // link is connected nor the serial port open.
    bool CheckChannelOpen();
    // The current parameter list, or nullptr when none is current.
    QTreeWidget *CurrentList() const;

    // IParamFileHost (SetExTabShown and LogLine as well).
    void AddScriptButton(const QString &bname, const QString &onClick, const QString &onReply) override;
    void ShowTitle(const QString &title) override;
    void SetExTabShown(bool shown) override;

    // IDeviceHost
    void LogLine(const QString &line) override;
    void ShowResult(const QString &text) override;
    void PollOff() override;
    void PollOn() override;
    bool ExTabShown() const override;
    void Pause(int ms) override;
    void ShowPortState(const QString &text) override;
    void ControlLogLine(const QString &line) override;

    // IResultPanel: panel 3 of StatusBar1.
    QString ResultPanelText() const override;
    void SetResultPanelText(const QString &text) override;

    // Life cycle and handlers.
    void FormActivate();
    void Timer1Timer();
    void TabSheet4Show();
    void CheckBox1Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The tests see the window's parts through this one peer.
    friend struct TWindowParts;
    using TControls = TForm1Controls;

    void BuildWindow();
    void BuildMenu();
    void PageChanged(int index);
    void FormCreate();
    void TabSheet1Show();
    void TabSheet5Show();
    void TabSheet2Show();
    void TabSheet3Show();
    // The hidden menu item N7 and the hidden buttons BitBtn1 / BitBtn2 open
    // the script command window modelessly.
    void N7Click();
    void BitBtn1Click();
    void suiButton15Click(); // shows the file send test window, modeless

    // The controls, components and helpers are the members of TForm1Controls.
    std::chrono::milliseconds scriptTimeLimit_;
    int pollHold_ = 0;
    // The two top-level secondary windows, which have no Qt parent.
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TfrmFileTest> fileTest_;
};
