#include "catalogue/tform1.h"

#include "catalogue/accesslevels.h"
#include "common/codepage.h"
#include "link/commandset.h"
#include "tools/controlpage.h"
#include "link/devicelink.h"
#include "common/dialogs.h"
#include "common/eventpause.h"
#include "catalogue/exparampage.h"
#include "common/hextext.h"
#include "tools/linegetbuffer.h"
#include "link/linkpanel.h"
#include "tools/logmemo.h"
#include "tools/maintenance.h"
#include "tools/modempage.h"
#include "catalogue/paramfile.h"
#include "catalogue/paramio.h"
#include "catalogue/paramlists.h"
#include "catalogue/parampage.h"
#include "catalogue/scriptengine.h"
#include "common/statuspanels.h"
#include "tools/iocfg/tform2.h"
#include "tools/filetest/tfrmfiletest.h"
#include "tools/timedquery.h"
#include "tools/transparentpage.h"
#include "catalogue/valueeditors.h"
#include "common/widgets.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

TForm1::TForm1(std::chrono::milliseconds scriptTimeLimit)
    : QMainWindow(nullptr), scriptTimeLimit_(scriptTimeLimit)
{
    setObjectName("Form1");
    Memo1CharLimit = TLogMemo::kMaxChars;
    // The device layer only keeps references; the pages built next use it.
    Link = std::make_unique<TDeviceLink>(State, Channel, *this);
    Commands = std::make_unique<TCommandSet>(State, Channel, *this, *Link);
    BuildWindow();
    LinkPanel1 = new TLinkPanel(State, Channel, *this, Page1->SettingsArea);
    Page1->SettingsLayout->addWidget(LinkPanel1);
    FormCreate();
    new TMaintenance(State, Channel, *Commands, *this, *this, N1, N6, this);
    AccessLevels = new TAccessLevels(State, Memo1, MaskEdit3, this);
    form2_ = std::make_unique<TForm2>(State, Channel, *Link, *this);
    connect(N7, &QAction::triggered, this, Guarded([this] { N7Click(); }));
    connect(Page1->BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(Page5->BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    fileTest_ = std::make_unique<TfrmFileTest>(State, *Link, Page2->Memo2, Page2->CheckBox2);
    connect(Page2->suiButton15, &QPushButton::clicked, this, Guarded([this] { suiButton15Click(); }));
    ParamLists = new TParamLists(State, Page1->ListView1, Page5->ListView2, this);
    TimedQuery = new TTimedQueryPanel(
        State, *Commands, *this, *this,
        [this](quint16 id, const QByteArray &value) { ParamLists->ShowParamValue(id, value); }, Page1->Panel12,
        Page1->CheckBox4);
    ParamFile = new TParamFile(State, *ParamLists, TParamFileControls{N5, ba1, Timer3, Page1->filename, LinkPanel1},
                               *this, this);
    Editors = new TValueEditors(State, *ParamLists, Page1, Page5, Timer2, this);
    ParamIO = new TParamIO(
        State, Channel, *Commands, *this, *this, *ParamLists, *Editors, *LinkPanel1,
        TParamIOControls{Page1->btRead, Page5->Button16, N3, Page1->btWrite, Page5->Button17, N4}, this);
}

TForm1::~TForm1()
{
    // The reply waits poll the channel; make sure none is left running.
    State.AbortWait = true;
    // What goes in which order: every child holds references to State,
    // Channel and the device layer (the link panel also listens to the
    // channel), and the secondary windows to the pages' controls as well.
    // Qt would delete the children in ~QWidget, after the members, so they go
    // here, while all of that is still alive: first the secondary windows,
    // then the children newest first, as members would go (a later one uses
    // the earlier ones: the parameter I/O the lists, the helpers the pages).
    fileTest_.reset();
    form2_.reset();
    const QObjectList children = this->children();
    QList<QPointer<QObject>> owned;
    for (QObject *child : children)
        if (!qobject_cast<QLayout *>(child)) // the window's own layout stays with it
            owned.prepend(child);
    for (const QPointer<QObject> &child : std::as_const(owned))
        delete child.data();
    // The device layer is a base of the window, which C++ would end after
    // State and Channel: it goes now, the command set before the link it uses.
    Commands.reset();
    Link.reset();
}

void TForm1::BuildWindow()
{
    setFont(QFont(QStringLiteral("宋体"), 9));
    resize(740, 771);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = Make<QSplitter>(central, "Splitter1", Qt::Vertical);
    layout->addWidget(Splitter1);
    setCentralWidget(central);

    PageControl1 = Make<QTabWidget>(Splitter1, "PageControl1");
    PageControl1->setTabPosition(QTabWidget::South);
    Page1 = new TParamPage(PageControl1);
    Page2 = new TTransparentPage(State, Channel, *Link, *Commands, PageControl1);
    Page3 = new TControlPage(State, *Commands, *this, *this, PageControl1);
    Page4 = new TModemPage(*Link, PageControl1);
    Page5 = new TExParamPage(PageControl1);
    PageControl1->addTab(Page1, QStringLiteral("   通信参数设置   "));
    PageControl1->addTab(Page2, QStringLiteral("  透明传输测试  "));
    PageControl1->addTab(Page3, QStringLiteral("控制模式测试"));
    PageControl1->addTab(Page4, QStringLiteral("工业MODEM模式测试"));
    PageControl1->addTab(Page5, QStringLiteral("   扩展参数设置   "));
    PageControl1->setTabVisible(kTabSheet4, false);
    PageControl1->setCurrentIndex(kTabSheet1);
    Splitter1->addWidget(PageControl1);

    panel3 = Make<QWidget>(Splitter1, "panel3");
    auto *panelLayout = new QVBoxLayout(panel3);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    Memo1 = Make<QPlainTextEdit>(panel3, "Memo1");
    // A log: lines that give way to newer ones must not live on in an undo
    // history.
    Memo1->setUndoRedoEnabled(false);
    // Hex dumps at access level 1 are most of what it shows: without shaping
    // (kerning, ligatures), which they do not need, a plain-text memo lays
    // them out in half the time.
    {
        QFont noShaping;
        noShaping.setStyleStrategy(QFont::PreferNoShaping);
        Memo1->setFont(noShaping);
    }
    panelLayout->addWidget(Memo1);
    // The password box lies over the log memo, outside the panel's layout.
    MaskEdit3 = Make<QLineEdit>(panel3, "MaskEdit3");
    MaskEdit3->setEchoMode(QLineEdit::Password);
    MaskEdit3->setFrame(false);
    MaskEdit3->setGeometry(291, 43, 121, 21);
    MaskEdit3->hide();
    Splitter1->addWidget(panel3);
    Splitter1->setStretchFactor(0, 4);
    Splitter1->setStretchFactor(1, 1);

    StatusBar1 = new TStatusPanels({80, 300, 100, 100}, this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->SetPanelText(0, QStringLiteral("串口状态"));
    StatusBar1->SetPanelText(1, QStringLiteral("串口未打开"));
    StatusBar1->SetPanelText(2, QStringLiteral("操作结果"));
    setStatusBar(StatusBar1);

    BuildMenu();

    Timer1 = Make<QTimer>(this, "Timer1");
    Timer1->setInterval(100);
    Timer2 = Make<QTimer>(this, "Timer2");
    Timer2->setInterval(10);
    Timer3 = Make<QTimer>(this, "Timer3");
    Timer3->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
    Timer1Again = Make<QTimer>(this, "Timer1Again");
    Timer1Again->setSingleShot(true);
    Timer1Again->setInterval(0);
    // Only while the poll is on: a reply wait that switched it off takes the
    // bytes itself.
    connect(Timer1Again, &QTimer::timeout, this, Guarded([this] {
                if (Timer1->isActive())
                    Timer1Timer();
            }));
    Timer2->start();
    Timer3->start();

    connect(PageControl1, &QTabWidget::currentChanged, this, Guarded([this](int i) { PageChanged(i); }));
    connect(Page1->CheckBox1, &QCheckBox::clicked, this, Guarded([this] { CheckBox1Click(); }));
    connect(Page1->CheckBox7, &QCheckBox::clicked, this, Guarded([this] { CheckBox1Click(); }));
}

void TForm1::BuildMenu()
{
    MainMenu1 = Make<QMenuBar>(this, "MainMenu1");
    setMenuBar(MainMenu1);
    auto action = [this](const char *name, const QString &text) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    N1 = action("N1", QStringLiteral("恢复出厂默认设置"));
    N6 = action("N6", QStringLiteral("复位设备"));
    N3 = action("N3", QStringLiteral("自动获取参数"));
    N2 = new QMenu(QStringLiteral("文件操作"), this);
    N2->setObjectName("N2");
    N5 = action("N5", QStringLiteral("调入参数文件"));
    ba1 = action("ba1", QStringLiteral("保存参数文件"));
    N4 = action("N4", QStringLiteral("批量写参数"));
    N7 = action("N7", QStringLiteral("其他操作"));
    N2->addAction(N5);
    N2->addAction(ba1);
    N2->addAction(N4);
    MainMenu1->addAction(N1);
    MainMenu1->addAction(N6);
    MainMenu1->addAction(N3);
    MainMenu1->addMenu(N2);
    MainMenu1->addAction(N7);
    N3->setVisible(false);
    ba1->setVisible(false);
    N7->setVisible(false);
}

void TForm1::FormCreate()
{
    State.ScriptEngine = std::make_unique<ScriptEngine>(scriptTimeLimit_);
    const QString scriptPath = QDir::current().filePath(QStringLiteral("script.js"));
    try {
        const QString script = FromAnsi(ReadRegularFileBytes(scriptPath, kMaxUserFileBytes));
        try {
            State.ScriptEngine->Eval(script);
        } catch (const TScriptError &) {
            // Errors of the user script are ignored; what it defined stays defined.
        }
    } catch (const std::exception &e) {
        const QString reason = QString::fromUtf8(e.what());
        State.ScriptEngine->Disable(reason);
        TDialogs::Error(reason);
    }
    State.AdvancedUnlocked = false;
    State.WorkMode = 0;
    State.LineGet = std::make_unique<TLineGet>();
    State.LineGet->Clear();
}

void TForm1::FormActivate()
{
    // While a reply wait collects a reply the poll stays off.
    if (pollHold_ == 0)
        Timer1->start();
}

bool TForm1::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(e);
}

void TForm1::closeEvent(QCloseEvent *e)
{
    State.AbortWait = true;
    if (form2_)
        form2_->close();
    if (fileTest_)
        fileTest_->close();
    QMainWindow::closeEvent(e);
}

void TForm1::Timer1Timer()
{
    if (!Channel.IsOpen())
        return;
    const TWaitClock &clock = TWaitClock::Current();
    const qint64 start = clock.NowNs();
    bool bytesLeft = false;
    try {
        const qsizetype piece = State.AdminLevel == 1 ? kPollPieceBytesLogged : kPollPieceBytes;
        QByteArray data;
        while (Channel.ChannelReceive(data, piece)) {
            if (State.AdminLevel == 1)
                LogLine(QStringLiteral("上行：") + HexDump(data));
            if (State.WorkMode == 0) {
                State.LineGet->Append(data);
                Page2->ShowReceived(*State.LineGet);
            }
            // A short piece took all that waited.
            if (data.size() < piece)
                break;
            if (clock.NowNs() - start >= qint64(kPollWorkMs) * 1000000) {
                bytesLeft = true;
                break;
            }
        }
    } catch (...) {
        Channel.Serial.Close();
    }
    Page2->StatusBar2->SetPanelText(0, QStringLiteral("收：%1字节，发:%2字节")
                                           .arg(State.RxByteCount)
                                           .arg(State.TxByteCount));
    if (bytesLeft)
        Timer1Again->start();
}

bool TForm1::CheckChannelOpen()
{
    return ChannelOpenOrTell(Channel);
}

QTreeWidget *TForm1::CurrentList() const
{
    return ParamLists->CurrentList();
}

bool TForm1::ExTabShown() const
{
    return PageControl1->isTabVisible(kTabSheet5);
}

void TForm1::SetExTabShown(bool shown)
{
    PageControl1->setTabVisible(kTabSheet5, shown);
}

void TForm1::LogLine(const QString &line)
{
    AddLine(Memo1, line, Memo1CharLimit);
}

void TForm1::ShowResult(const QString &text)
{
    StatusBar1->SetPanelText(3, text);
    AddLine(Memo1, StatusBar1->PanelText(3), Memo1CharLimit);
}

void TForm1::ShowPortState(const QString &text)
{
    StatusBar1->SetPanelText(1, text);
}

void TForm1::AddScriptButton(const QString &bname, const QString &onClick, const QString &onReply)
{
    form2_->AddButtonRow(bname, onClick, onReply);
}

void TForm1::ShowTitle(const QString &title)
{
    setWindowTitle(title);
}

void TForm1::ControlLogLine(const QString &line)
{
    AddLine(Page3->Memo4, line);
}

QString TForm1::ResultPanelText() const
{
    return StatusBar1->PanelText(3);
}

void TForm1::SetResultPanelText(const QString &text)
{
    StatusBar1->SetPanelText(3, text);
}

void TForm1::PollOff()
{
    ++pollHold_;
    Timer1->stop();
    Timer1Again->stop();
}

void TForm1::PollOn()
{
    if (pollHold_ > 0)
        --pollHold_;
    if (pollHold_ == 0)
        Timer1->start();
}

void TForm1::Pause(int ms)
{
    PauseWithEvents(ms);
}

void TForm1::PageChanged(int index)
{
    switch (index) {
    case kTabSheet1: TabSheet1Show(); break;
    case kTabSheet2: TabSheet2Show(); break;
    case kTabSheet3: TabSheet3Show(); break;
    case kTabSheet4: TabSheet4Show(); break;
    case kTabSheet5: TabSheet5Show(); break;
    default: break;
    }
}

void TForm1::TabSheet1Show()
{
    if (Page1->ListView1->topLevelItemCount() > 0)
        Page1->ListView1->setCurrentItem(Page1->ListView1->topLevelItem(0));
    Commands->SelectChannel(State.MainChannel);
}

void TForm1::TabSheet5Show()
{
    if (Page5->ListView2->topLevelItemCount() > 0)
        Page5->ListView2->setCurrentItem(Page5->ListView2->topLevelItem(0));
    Commands->SelectChannel(0);
    // The transparent test's hidden hex preview follows its input here too.
    Page2->Memo3Change();
}

void TForm1::TabSheet2Show()
{
    Page2->TabSheet2Show();
}

void TForm1::TabSheet3Show()
{
    Page3->TabSheet3Show();
}

void TForm1::TabSheet4Show()
{
    Commands->SelectChannel(State.MainChannel);
    Commands->SetWorkMode(2);
}

void TForm1::suiButton15Click()
{
    fileTest_->show();
}

void TForm1::CheckBox1Click()
{
    panel3->setVisible(Page1->CheckBox1->isChecked());
    Page1->CheckBox4->move(Page1->CheckBox4->x(), Page1->CheckBox1->isChecked() ? 472 : 588);
}

void TForm1::N7Click()
{
    form2_->show();
    form2_->raise();
    form2_->activateWindow();
}

void TForm1::BitBtn1Click()
{
    N7Click();
}
