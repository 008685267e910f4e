/*
 * Builds the hidden socket group and data panel of the control-mode page and wires their buttons
 * to the socket commands in Sock. Each socket button reads the port and address fields, runs one
 * command and turns its B-family result into a Memo1 line through SocketResultLine. The data panel
 * turns Memo5 into bytes with SocketSendBytes and sends them through device socket 0 as many times
 * as ComboBox4 says. It fetches received data the same way, adds sent and received byte counts to
 * the shared state and writes time-stamped lines to Memo4. Key filters on Memo5 and Edit4 keep
 * only hex characters where HEX mode asks for them.
 */
#include "tools/socketpanel.h"

#include "common/codepage.h"
#include "link/devicehost.h"
#include "common/dialogs.h"
#include "link/frame.h"
#include "common/hextext.h"
#include "catalogue/sharedstate.h"
#include "common/statuspanels.h"
#include "tools/dialoglines.h"
#include "tools/textnumbers.h"
#include "tools/typedkeys.h"
#include "common/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTime>
#include <QVBoxLayout>

namespace {

// A field of at most five digits, as the masked port fields take them.
QLineEdit *PortField(QWidget *parent, const char *name)
{
    auto *edit = Make<QLineEdit>(parent, name);
    edit->setMaxLength(5);
    // The pattern accepts an empty field and any value up to 99999; the text is only turned into a
    // number when a button reads it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), edit));
    // Both port fields start at 65000.
    edit->setText(QStringLiteral("65000"));
    return edit;
}

// Creates a named label and ties it to the field it stands before through setBuddy.
QLabel *FieldLabel(QWidget *parent, const char *name, const QString &text, QWidget *buddy)
{
    auto *label = Make<QLabel>(parent, name);
    label->setText(text);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// ResultText puts a bracket character at each end of its words, and mid drops the first and last
// character: a text of length 10 gives mid(1, 8), the eight characters between.
QString SocketResultLine(const QString &words, int result)
{
    const QString text = ResultText(TResultFamily::B, words, result);
    // A text shorter than two characters, such as the empty text of a result with no line, gives
    // an empty line, which AddResultLine then skips.
    if (text.size() < 2)
        return QString();
    return text.mid(1, text.size() - 2);
}

QByteArray SocketSendBytes(const QString &memoText, bool hexMode)
{
    // Line breaks become CR LF before the code page conversion, so in HEX mode a CR LF pair is cut
    // into pairs like any other characters.
    const QByteArray ansi = ToAnsi(WithCrLf(memoText));
    if (!hexMode)
        return ansi;
    // Pairs of the ANSI text's characters, one character per byte.
    return HexTextToBytes(QString::fromLatin1(ansi));
}

// The first two bytes are read without a size check; Button13Click only calls this for data of
// more than two bytes.
QString SocketReceiveLine(const QByteArray &data)
{
    // The quint8 casts keep a byte of 0x80 or more from going negative before the shift: bytes 01
    // 02 give socket 258.
    const int number = (quint8(data.at(0)) << 8) | quint8(data.at(1));
    return QStringLiteral("从Socket[") + QString::number(number) + QStringLiteral("]收到数据:")
           + FromAnsi(data.mid(2));
}

// Sock gets the host and panel so its send and receive commands can show their own texts.
TSocketPanel::TSocketPanel(TSharedState &state, TCommandSet &commands, IDeviceHost &host, IResultPanel &panel,
                         QWidget *parent)
    : QWidget(parent), Sock(commands, host, panel), state_(state), host_(host)
{
    setObjectName("SocketPanel");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // ---- Socket group ----
    GroupBox4 = Make<QGroupBox>(this, "GroupBox4");
    GroupBox4->setTitle(QStringLiteral("SOCKET操作"));
    auto *grid = new QGridLayout(GroupBox4);
    ComboBox5 = Make<QComboBox>(GroupBox4, "ComboBox5");
    // The index is the protocol value SockCreate receives: UDP 0, TCP 1.
    ComboBox5->addItems({QStringLiteral("UDP"), QStringLiteral("TCP")});
    ComboBox5->setCurrentIndex(0);
    MaskEdit1 = PortField(GroupBox4, "MaskEdit1");
    MaskEdit2 = PortField(GroupBox4, "MaskEdit2");
    Edit2 = Make<QLineEdit>(GroupBox4, "Edit2");
    Edit2->setText(QStringLiteral("127.0.0.1"));
    suiButton3 = Make<QPushButton>(GroupBox4, "suiButton3", QStringLiteral("创建SOCKET"));
    suiButton4 = Make<QPushButton>(GroupBox4, "suiButton4", QStringLiteral("建立TCP连接"));
    suiButton7 = Make<QPushButton>(GroupBox4, "suiButton7", QStringLiteral("断开TCP连接"));
    suiButton8 = Make<QPushButton>(GroupBox4, "suiButton8", QStringLiteral("关闭SOCKET"));
    // Row 0 holds the protocol box and the three fields with their labels; row 1 holds the four
    // buttons under every other column.
    grid->addWidget(ComboBox5, 0, 0);
    grid->addWidget(FieldLabel(GroupBox4, "MaskEdit1Label", QStringLiteral("本地端口 "), MaskEdit1), 0, 1);
    grid->addWidget(MaskEdit1, 0, 2);
    grid->addWidget(FieldLabel(GroupBox4, "MaskEdit2Label", QStringLiteral("远端端口 "), MaskEdit2), 0, 3);
    grid->addWidget(MaskEdit2, 0, 4);
    grid->addWidget(FieldLabel(GroupBox4, "Edit2Label", QStringLiteral("对方IP "), Edit2), 0, 5);
    grid->addWidget(Edit2, 0, 6);
    grid->addWidget(suiButton3, 1, 0);
    grid->addWidget(suiButton4, 1, 2);
    grid->addWidget(suiButton7, 1, 4);
    grid->addWidget(suiButton8, 1, 6);
    GroupBox4->hide();
    layout->addWidget(GroupBox4);

    // ---- Data panel ----
    Panel8 = Make<QWidget>(this, "Panel8");
    auto *panelLayout = new QVBoxLayout(Panel8);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    GroupBox6 = Make<QGroupBox>(Panel8, "GroupBox6");
    GroupBox6->setTitle(QStringLiteral("DTU数据收发"));
    auto *input = new QHBoxLayout(GroupBox6);
    Memo5 = Make<QPlainTextEdit>(GroupBox6, "Memo5");
    Memo7 = Make<QPlainTextEdit>(GroupBox6, "Memo7");
    // Memo7 stays read-only and hidden, yet Memo50Change keeps it filled with Memo5's hex preview.
    Memo7->setReadOnly(true);
    Memo7->hide();
    // Memo5 takes the spare width, since only it has a stretch factor.
    input->addWidget(Memo5, 1);
    input->addWidget(Memo7);
    panelLayout->addWidget(GroupBox6, 1);

    auto *row = new QHBoxLayout;
    // A drop-down list: the count can only be picked, never typed.
    ComboBox4 = Make<QComboBox>(Panel8, "ComboBox4");
    // Each item is a decimal count, which Button11Click converts with TextToIntOrThrow.
    ComboBox4->addItems({"1", "10", "50", "100", "1000", "10000"});
    ComboBox4->setCurrentIndex(0);
    TakePicksOnly(ComboBox4);
    Button11 = Make<QPushButton>(Panel8, "Button11", QStringLiteral("发送数据"));
    Button13 = Make<QPushButton>(Panel8, "Button13", QStringLiteral("接收数据"));
    Edit4 = Make<QLineEdit>(Panel8, "Edit4");
    // Two characters: one byte written as two hex digits, which Button2Click converts.
    Edit4->setMaxLength(2);
    Edit4->hide();
    Button2 = Make<QPushButton>(Panel8, "Button2", QStringLiteral("添加HEX字符"));
    Button2->hide();
    CheckBox3 = Make<QCheckBox>(Panel8, "CheckBox3", QStringLiteral(" 显示十六进制值     "));
    Button12 = Make<QPushButton>(Panel8, "Button12", QStringLiteral("统计清零"));
    row->addWidget(FieldLabel(Panel8, "ComboBox4Label", QStringLiteral("重复发送次数       "), ComboBox4));
    row->addWidget(ComboBox4);
    row->addWidget(Button11);
    row->addWidget(Button13);
    row->addWidget(Edit4);
    row->addWidget(Button2);
    row->addWidget(CheckBox3);
    row->addWidget(Button12);
    row->addStretch(1);
    panelLayout->addLayout(row);
    StatusBar3 = new TStatusPanels({100}, Panel8);
    StatusBar3->setObjectName("StatusBar3");
    panelLayout->addWidget(StatusBar3);
    Panel8->hide();
    layout->addWidget(Panel8);

    // The filters let Memo5KeyPress and Edit4KeyPress drop a typed character before the edit sees
    // it.
    Memo5->installEventFilter(this);
    Edit4->installEventFilter(this);
    connect(suiButton3, &QPushButton::clicked, this, Guarded([this] { suiButton3Click(); }));
    connect(suiButton4, &QPushButton::clicked, this, Guarded([this] { suiButton4Click(); }));
    connect(suiButton7, &QPushButton::clicked, this, Guarded([this] { suiButton7Click(); }));
    connect(suiButton8, &QPushButton::clicked, this, Guarded([this] { suiButton8Click(); }));
    connect(Button11, &QPushButton::clicked, this, Guarded([this] { Button11Click(); }));
    connect(Button13, &QPushButton::clicked, this, Guarded([this] { Button13Click(); }));
    // Any change to Memo5, whether typed, inserted by Button2Click or made by clear(), refreshes
    // the hex preview.
    connect(Memo5, &QPlainTextEdit::textChanged, this, Guarded([this] { Memo50Change(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    connect(CheckBox3, &QCheckBox::clicked, this, Guarded([this] { CheckBox3Click(); }));
    // Button12 has no handler.
}

void TSocketPanel::AddResultLine(const QString &words, int result)
{
    // A result without a line leaves Memo1 as it was.
    const QString line = SocketResultLine(words, result);
    if (!line.isEmpty())
        host_.LogLine(line);
}

void TSocketPanel::suiButton3Click()
{
    // Read in this order; a field that is not a number stops here, before
    // anything is sent. A rejected address still goes out, as none.
    const int protocol = ComboBox5->currentIndex();
    const int localPort = TextToIntOrThrow(MaskEdit1->text());
    const int remotePort = TextToIntOrThrow(MaskEdit2->text());
    const QByteArray address = IpTextToBytes(Edit2->text());
    AddResultLine(QStringLiteral("Socket创建"), Sock.SockCreate(protocol, localPort, remotePort, address));
}

void TSocketPanel::suiButton4Click()
{
    // MaskEdit1 is read here as the number of the socket to connect, not as a port.
    AddResultLine(QStringLiteral("TCP连接"), Sock.SockConnect(TextToIntOrThrow(MaskEdit1->text())));
}

void TSocketPanel::suiButton7Click()
{
    // The same field, as socket number, serves disconnect and close.
    AddResultLine(QStringLiteral("TCP断开"), Sock.SockDisconnect(TextToIntOrThrow(MaskEdit1->text())));
}

void TSocketPanel::suiButton8Click()
{
    AddResultLine(QStringLiteral("Socket关闭"), Sock.SockClose(TextToIntOrThrow(MaskEdit1->text())));
}

void TSocketPanel::Button11Click()
{
    // An empty memo sends nothing and logs nothing; the repeat count is not even read.
    if (Memo5->toPlainText().isEmpty())
        return;
    const bool hex = CheckBox3->isChecked();
    // The bytes are made once and the same bytes are sent on every repetition.
    const QByteArray data = SocketSendBytes(Memo5->toPlainText(), hex);
    const QString repeatText = ComboBox4->currentText();
    // Picking "100" sends the bytes 100 times with a kSendPacingMs pause after each, about 20
    // seconds in all.
    const int count = TextToIntOrThrow(repeatText);
    for (int i = 0; i < count; ++i) {
        // The result is not looked at: SockSend shows its own text, and the
        // bytes count and the repetitions go on after a failure too.
        Sock.SockSend(0, data);
        // Events are processed between sends so the window keeps responding during a batch of up
        // to 10000.
        QCoreApplication::processEvents();
        host_.Pause(kSendPacingMs);
        state_.TxByteCount += data.size();
        // The window is closing: the program ends, and so does the batch.
        if (state_.AbortWait)
            return;
    }
    // One Memo4 line stands for the whole batch and carries the repeat text; the abort returns
    // before it, so an aborted batch writes no line.
    host_.ControlLogLine(MemoLine(SendLine(TestLineTime(QTime::currentTime()), data, hex, repeatText)));
    // Clearing the memo also empties the hex preview through textChanged.
    Memo5->clear();
}

void TSocketPanel::Button13Click()
{
    const QByteArray data = Sock.SockReceive(0);
    // Two bytes or fewer carry nothing past the socket number, so nothing is logged or counted.
    if (data.size() <= 2)
        return;
    host_.ControlLogLine(MemoLine(SocketReceiveLine(data)));
    // Only the payload is counted, not the two number bytes: 10 bytes received add 8.
    state_.RxByteCount += data.size() - 2;
}

void TSocketPanel::Memo50Change()
{
    // The preview shows the bytes as text mode would send them, CR LF included, whichever mode is
    // on.
    Memo7->setPlainText(StrToHex(ToAnsi(WithCrLf(Memo5->toPlainText()))));
}

void TSocketPanel::Button2Click()
{
    // The & 0xFF keeps only the low byte of what HexToInt returns: "41" gives 0x41.
    const char code = static_cast<char>(HexToInt(Edit4->text()) & 0xFF);
    // A cursor of its own leaves the user's cursor and selection where they were.
    QTextCursor cursor(Memo5->document());
    cursor.movePosition(QTextCursor::End);
    // The byte goes back through the ANSI code page to text and is added at the very end of Memo5.
    cursor.insertText(FromAnsi(QByteArray(1, code)));
}

void TSocketPanel::CheckBox3Click()
{
    // The title follows the box only on clicks, since this handler is bound to clicked; a checked
    // state set from code leaves it unchanged.
    GroupBox6->setTitle(CheckBox3->isChecked() ? QStringLiteral("文字输入窗口[HEX模式]")
                                               : QStringLiteral("文字输入窗口(文本模式)"));
}

bool TSocketPanel::Memo5KeyPress(QChar key) const
{
    // In text mode every character is kept; in HEX mode HexKeyTaken decides.
    return !CheckBox3->isChecked() || HexKeyTaken(key, true);
}

bool TSocketPanel::Edit4KeyPress(QChar key)
{
    return HexKeyTaken(key, false);
}

bool TSocketPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo5)
        return DropsTypedText(event, [this](QChar c) { return Memo5KeyPress(c); });
    // Edit4KeyPress is static, so a plain function pointer serves here, while Memo5's filter needs
    // a lambda to reach this.
    if (watched == Edit4)
        return DropsTypedText(event, &TSocketPanel::Edit4KeyPress);
    return QWidget::eventFilter(watched, event);
}
