/*
 * Builds the control-mode test page and routes its buttons to device commands of TCommandSet. Each
 * handler asks one command, turns its result into a line and adds it to Memo4; the clock-set and
 * status-set handlers also put a result text on the result panel. Showing the page selects the
 * main list's channel and then sets work mode 1, configuration in TLinkState's terms. The socket
 * tools are a TSocketPanel in SocketArea, between the memo and the status group, sharing the
 * page's state, commands, host and panel.
 */
#include "tools/controlpage.h"

#include "common/codepage.h"
#include "link/commandset.h"
#include "link/devicehost.h"
#include "common/dialogs.h"
#include "link/frame.h"
#include "tools/maintenance.h"
#include "link/resultpanel.h"
#include "catalogue/sharedstate.h"
#include "tools/dialoglines.h"
#include "tools/socketpanel.h"
#include "common/widgets.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// States 0 to 5 get a state line and results -1 to -4 a failure line. Any other value gives an
// empty string, which Button9Click takes as no line, so for example 6 adds nothing to Memo4.
QString DtuStateLine(int value)
{
    switch (value) {
    case 0: return QStringLiteral("DTU状态=0,睡眠状态");
    case 1: return QStringLiteral("DTU状态=1,未注册状态");
    case 2: return QStringLiteral("DTU状态=2,待机状态");
    case 3: return QStringLiteral("DTU状态=3,PPP拨号状态");
    case 4: return QStringLiteral("DTU状态=4,在线状态，未登录到数据中心");
    case 5: return QStringLiteral("DTU状态=5,在线状态，已登录到数据中心");
    case -1: return QStringLiteral("DTU状态读取失败");
    case -2: return QStringLiteral("DTU状态读取失败，设备无响应！");
    case -3: return QStringLiteral("DTU状态读取失败，参数错误！");
    case -4: return QStringLiteral("DTU状态读取失败，返回帧校验错误！");
    default: return QString();
    }
}

TControlPage::TControlPage(TSharedState &state, TCommandSet &commands, IDeviceHost &host, IResultPanel &panel,
                         QWidget *parent)
    : QWidget(parent), state_(state), commands_(commands), host_(host), panel_(panel)
{
    setObjectName("TabSheet3");
    auto *layout = new QVBoxLayout(this);

    GroupBox7 = Make<QGroupBox>(this, "GroupBox7");
    GroupBox7->setTitle(QStringLiteral("对话显示窗口"));
    auto *inner = new QVBoxLayout(GroupBox7);
    Memo4 = Make<QPlainTextEdit>(GroupBox7, "Memo4");
    Memo4->setUndoRedoEnabled(false);
    inner->addWidget(Memo4);
    layout->addWidget(GroupBox7, 1);

    SocketArea = Make<QWidget>(this, "SocketArea");
    SocketLayout = new QVBoxLayout(SocketArea);
    SocketLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SocketArea);

    GroupBox5 = Make<QGroupBox>(this, "GroupBox5");
    GroupBox5->setTitle(QStringLiteral("DTU状态访问"));
    auto *grid = new QGridLayout(GroupBox5);
    Bevel1 = Make<QFrame>(GroupBox5, "Bevel1");
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel2 = Make<QFrame>(GroupBox5, "Bevel2");
    Bevel2->setFrameShape(QFrame::Box);
    Bevel2->setFrameShadow(QFrame::Sunken);
    auto *readRow = new QHBoxLayout(Bevel1);
    auto *clockRow = new QHBoxLayout(Bevel2);
    Button9 = Make<QPushButton>(GroupBox5, "Button9", QStringLiteral("读DTU状态"));
    Button14 = Make<QPushButton>(GroupBox5, "Button14", QStringLiteral("查询DTU版本号"));
    Button6 = Make<QPushButton>(GroupBox5, "Button6", QStringLiteral("读取信号强度"));
    Button19 = Make<QPushButton>(GroupBox5, "Button19", QStringLiteral("读取设备时钟"));
    Button20 = Make<QPushButton>(GroupBox5, "Button20", QStringLiteral("设置设备时钟"));
    Button10 = Make<QPushButton>(GroupBox5, "Button10", QStringLiteral("设置DTU状态"));
    // A drop-down list with no choice at start: it takes no typing.
    ComboBox3 = Make<QComboBox>(GroupBox5, "ComboBox3");
    ComboBox3->addItems({QStringLiteral("00-睡眠状态"), QStringLiteral("02-待机状态"), QStringLiteral("05-GPRS状态")});
    // Index -1 leaves no item chosen, so Button10Click sees an empty text and asks for a choice.
    ComboBox3->setCurrentIndex(-1);
    Button10->hide();
    ComboBox3->hide();
    readRow->addWidget(Button9);
    readRow->addWidget(Button14);
    readRow->addWidget(Button6);
    clockRow->addWidget(Button19);
    clockRow->addWidget(Button20);
    clockRow->addWidget(ComboBox3);
    clockRow->addWidget(Button10);
    grid->addWidget(Bevel1, 0, 0);
    grid->addWidget(Bevel2, 0, 1);
    layout->addWidget(GroupBox5);

    connect(Button9, &QPushButton::clicked, this, Guarded([this] { Button9Click(); }));
    connect(Button6, &QPushButton::clicked, this, Guarded([this] { Button6Click(); }));
    connect(Button14, &QPushButton::clicked, this, Guarded([this] { Button14Click(); }));
    connect(Button19, &QPushButton::clicked, this, Guarded([this] { Button19Click(); }));
    connect(Button20, &QPushButton::clicked, this, Guarded([this] { Button20Click(); }));
    connect(Button10, &QPushButton::clicked, this, Guarded([this] { Button10Click(); }));

    // Created after the memo, the socket area and the status group are in the page layout; the
    // panel gets the same state, commands, host and result panel as the page.
    SocketTools = new TSocketPanel(state, commands, host, panel, SocketArea);
    SocketLayout->addWidget(SocketTools);
}

void TControlPage::AddMemo4Line(const QString &line)
{
    // MemoLine first turns CR and CR LF into line breaks, so a text with embedded CRs becomes
    // several memo lines.
    AddLine(Memo4, MemoLine(line));
}

void TControlPage::TabSheet3Show()
{
    commands_.SelectChannel(state_.MainChannel);
    commands_.SetWorkMode(1);
}

void TControlPage::Button9Click()
{
    const QString line = DtuStateLine(commands_.GetDtuStatus());
    if (!line.isEmpty())
        AddMemo4Line(line);
}

void TControlPage::Button6Click()
{
    // Any negative strength counts as a failure; otherwise the number is the CSQ value, so 23
    // gives "DTU CSQ=23".
    const int signal = commands_.GetSignalStrength();
    AddMemo4Line(signal < 0 ? QStringLiteral("信号读取失败") : QStringLiteral("DTU CSQ=") + QString::number(signal));
}

void TControlPage::Button14Click()
{
    const QByteArray version = commands_.GetDtuVersion();
    if (version.isEmpty())
        AddMemo4Line(QStringLiteral("DTU版本号读取失败"));
    AddMemo4Line(QStringLiteral("DTU版本号=") + FromAnsi(version));
}

void TControlPage::Button19Click()
{
    const QByteArray clock = commands_.GetDeviceClock();
    // The panel gets only success or failure. Memo4 then gets the panel's text and the clock bytes
    // decoded from the ANSI code page, so an empty clock still adds an empty line.
    panel_.SetResultPanelText(clock.isEmpty() ? QStringLiteral("设备时钟读取失败") : QStringLiteral("设备时钟读取成功"));
    AddMemo4Line(panel_.ResultPanelText());
    AddMemo4Line(FromAnsi(clock));
}

void TControlPage::Button20Click()
{
    const int result = commands_.SetDeviceClock();
    // ShowResultText puts the B-family text of the result on the panel, and Memo4 copies whatever
    // the panel then holds.
    ShowResultText(panel_, ResultText(TResultFamily::B, QStringLiteral("设备时钟设置"), result));
    AddMemo4Line(panel_.ResultPanelText());
}

void TControlPage::Button10Click()
{
    if (ComboBox3->currentText().isEmpty()) {
        TDialogs::Info(QStringLiteral("请选择一个状态!"));
        return;
    }
    // Status bytes in item order: item 0 sends 0, item 1 sends 2 and item 2 sends 5, matching each
    // item text's number prefix.
    static constexpr int kStates[] = {0, 2, 5};
    const int index = ComboBox3->currentIndex();
    // A text that is none of the items has no status byte: nothing is sent.
    if (index < 0 || index >= int(std::size(kStates)) || ComboBox3->itemText(index) != ComboBox3->currentText())
        return;
    const int result = commands_.SetDtuStatus(kStates[index]);
    ShowResultText(panel_, ResultText(TResultFamily::B, QStringLiteral("状态设置"), result));
    // Unlike the clock set, the status-set result goes to the host's log rather than to Memo4.
    host_.LogLine(panel_.ResultPanelText());
}
