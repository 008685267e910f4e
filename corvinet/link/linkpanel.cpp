#include "link/linkpanel.h"

#include "link/datachannel.h"
#include "link/devicehost.h"
#include "common/dialogs.h"
#include "common/widgets.h"
#include "link/linkstate.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>

namespace {

// The rates the list offers; the open also knows 33600 and 76800, which only
// a definition file can put into the box.
const char *const kBaudList[] = {"300",   "600",   "1200",   "2400",   "4800",   "9600",  "14400", "19200",
                                 "28800", "38400", "57600", "115200", "230400", "460800", "921600"};
const qint32 kBaudTable[] = {300,   600,   1200,  2400,  4800,   9600,   14400,  19200, 28800,
                             33600, 38400, 57600, 76800, 115200, 230400, 460800, 921600};
const char *const kFormatList[] = {"8N1", "8E1", "8O1", "7N1", "7E1", "7O1",
                                   "8N2", "8E2", "8O2", "7N2", "7E2", "7O2"};

// A private address as the text the TCP group starts with.
const char kDefaultAddress[] = "192.168.1.100";

// A box that takes picks from its list and texts set by the program (also
// outside the list), but no typing: its text field is read-only, so neither
// keys nor a paste change it, and the key filter drops what reaches it.
QComboBox *PickOnlyBox(QWidget *parent, const char *name, const char *const *items, int count,
                       const char *start)
{
    auto *box = Named(new QComboBox(parent), name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    for (int i = 0; i < count; ++i)
        box->addItem(QString::fromLatin1(items[i]));
    box->lineEdit()->setReadOnly(true);
    box->setCurrentIndex(box->findText(QString::fromLatin1(start)));
    return box;
}

bool IsTyping(const QKeyEvent *event)
{
    return !event->text().isEmpty() || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
}

} // namespace

TLinkPanel::TLinkPanel(TLinkState &state, TDataChannel &channel, IDeviceHost &host, QWidget *parent)
    : QWidget(parent), state_(state), channel_(channel), host_(host)
{
    setObjectName("LinkPanel");
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    SerialGroup = Named(new QGroupBox(QStringLiteral("串口设置"), this), "SerialGroup");
    auto *serial = new QFormLayout(SerialGroup);
    Edit1 = Named(new QLineEdit(QStringLiteral("COM1"), SerialGroup), "Edit1");
    ComboBox1 = PickOnlyBox(SerialGroup, "ComboBox1", kBaudList, int(std::size(kBaudList)), "57600");
    ComboBox6 = PickOnlyBox(SerialGroup, "ComboBox6", kFormatList, int(std::size(kFormatList)), "8N1");
    Button3 = Named(new QPushButton(QStringLiteral("打开串口"), SerialGroup), "Button3");
    serial->addRow(QStringLiteral("端口"), Edit1);
    serial->addRow(QStringLiteral("波特率"), ComboBox1);
    serial->addRow(QStringLiteral("格式"), ComboBox6);
    serial->addRow(Button3);
    layout->addWidget(SerialGroup);

    GroupBox16 = Named(new QGroupBox(QStringLiteral("TCP连接设置"), this), "GroupBox16");
    auto *tcp = new QFormLayout(GroupBox16);
    Edit8 = Named(new QLineEdit(QString::fromLatin1(kDefaultAddress), GroupBox16), "Edit8");
    Label10 = Named(new QLabel(GroupBox16), "Label10");
    Button15 = Named(new QPushButton(QStringLiteral("连接"), GroupBox16), "Button15");
    Button18 = Named(new QPushButton(QStringLiteral("断开"), GroupBox16), "Button18");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button15);
    buttons->addWidget(Button18);
    tcp->addRow(QStringLiteral("IP"), Edit8);
    tcp->addRow(Label10);
    tcp->addRow(buttons);
    layout->addWidget(GroupBox16);
    GroupBox16->hide();

    ComboBox1->installEventFilter(this);
    ComboBox1->lineEdit()->installEventFilter(this);
    ComboBox6->installEventFilter(this);
    ComboBox6->lineEdit()->installEventFilter(this);

    connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
    // Only a pick by the user opens the port again; a text the program puts
    // into a box (from a definition file) does not.
    connect(ComboBox1, &QComboBox::activated, this, Guarded([this] { ComboBox1Change(); }));
    connect(ComboBox6, &QComboBox::activated, this, Guarded([this] { ComboBox6Change(); }));
    connect(Button15, &QPushButton::clicked, this, Guarded([this] { Button15Click(); }));
    connect(Button18, &QPushButton::clicked, this, Guarded([this] { Button18Click(); }));

    TClientSocket &socket = channel_.Socket;
    connect(&socket, &TClientSocket::Connecting, this, Guarded([this] { ClientSocket1Connecting(); }));
    connect(&socket, &TClientSocket::Connected, this, Guarded([this] { ClientSocket1Connected(); }));
    connect(&socket, &TClientSocket::Disconnected, this, Guarded([this] { ClientSocket1Disconnected(); }));
    connect(&socket, &TClientSocket::Error, this, Guarded([this] { ClientSocket1Error(); }));
    connect(&channel_.Serial, &TXComm::LineLost, this, Guarded([this] { SerialLineLost(); }));
}

QString TLinkPanel::AccessCode()
{
    QSettings settings(QStringLiteral("Corvinet"), QStringLiteral("Corvinet"));
    return settings.value(QLatin1String(kAccessCodeKey), QLatin1String(kDefaultAccessCode)).toString();
}

qint32 TLinkPanel::BaudRateOf(const QString &text)
{
    bool ok = false;
    const qint32 rate = text.toInt(&ok);
    if (ok && QString::number(rate) == text)
        for (qint32 known : kBaudTable)
            if (known == rate)
                return rate;
    return 9600;
}

void TLinkPanel::ApplyDataFormat(const QString &text, TXComm &port)
{
    if (text.size() > 0) {
        if (text[0] == u'8')
            port.DataBits = QSerialPort::Data8;
        else if (text[0] == u'7')
            port.DataBits = QSerialPort::Data7;
    }
    if (text.size() > 1) {
        if (text[1] == u'N')
            port.Parity = QSerialPort::NoParity;
        else if (text[1] == u'E')
            port.Parity = QSerialPort::EvenParity;
        else if (text[1] == u'O')
            port.Parity = QSerialPort::OddParity;
    }
    if (text.size() > 2) {
        if (text[2] == u'1')
            port.StopBits = QSerialPort::OneStop;
        else if (text[2] == u'2')
            port.StopBits = QSerialPort::TwoStop;
    }
}

// ---- Serial port ------------------------------------------------------------------

void TLinkPanel::ApplyChannelRule()
{
    state_.CurChannel = host_.ExTabShown() ? -1 : state_.MainChannel;
}

void TLinkPanel::Button3Click()
{
    ApplyChannelRule();
    TXComm &port = channel_.Serial;
    port.Close();
    port.DeviceName = Edit1->text();
    port.BaudRate = BaudRateOf(ComboBox1->currentText());
    const QString format = ComboBox6->currentText();
    ApplyDataFormat(format, port);

    bool opened = false;
    if (!format.isEmpty()) {
        try {
            port.Open();
            opened = true;
        } catch (const std::exception &) {
            // Shown as the panel text below; no error box.
        }
    }
    if (!opened) {
        host_.ShowPortState(Edit1->text() + QStringLiteral("打开失败"));
        return;
    }
    host_.ShowPortState(Edit1->text() + QStringLiteral("打开成功,BaudRate=") + ComboBox1->currentText()
                        + QStringLiteral(",参数=") + format);
    emit PortOpened({Edit1->text(), ComboBox1->currentText(), format});
}

void TLinkPanel::ComboBox1Change()
{
    Button3Click();
}

void TLinkPanel::ComboBox6Change()
{
    Button3Click();
}

bool TLinkPanel::ComboBox1KeyPress(QKeyEvent *event)
{
    return IsTyping(event);
}

bool TLinkPanel::ComboBox6KeyPress(QKeyEvent *event)
{
    return IsTyping(event);
}

bool TLinkPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == ComboBox1 || watched == ComboBox1->lineEdit())
            return ComboBox1KeyPress(key);
        if (watched == ComboBox6 || watched == ComboBox6->lineEdit())
            return ComboBox6KeyPress(key);
    }
    return QWidget::eventFilter(watched, event);
}

void TLinkPanel::ShowSerialSettings(const TSerialSettings &settings)
{
    // Signals blocked: no handler for user edits (such as reopening the
    // port) runs.
    if (!settings.Comport.isEmpty()) {
        const QSignalBlocker blocker(Edit1);
        Edit1->setText(settings.Comport);
    }
    if (!settings.Baudrate.isEmpty()) {
        const QSignalBlocker blocker(ComboBox1);
        ComboBox1->setEditText(settings.Baudrate);
    }
    if (!settings.ComOption.isEmpty()) {
        const QSignalBlocker blocker(ComboBox6);
        ComboBox6->setEditText(settings.ComOption);
    }
}

void TLinkPanel::ShowTcpAddress(const QString &ip)
{
    GroupBox16->setVisible(!ip.isEmpty());
    const QSignalBlocker blocker(Edit8);
    Edit8->setText(ip);
}

void TLinkPanel::SerialLineLost()
{
    // The port closed itself because the line failed; say so where the last
    // open reported its success.
    host_.ShowPortState(QStringLiteral("串口未打开"));
}

// ---- TCP maintenance link ---------------------------------------------------------

void TLinkPanel::Button15Click()
{
    TClientSocket &socket = channel_.Socket;
    // Connected or already on the way: nothing to do.
    if (socket.Socket().state() != QAbstractSocket::UnconnectedState)
        return;
    socket.Host = Edit8->text();
    socket.Port = kTcpPort;
    socket.Open();
}

void TLinkPanel::Button18Click()
{
    if (channel_.Socket.IsConnected())
        channel_.Socket.Close();
}

void TLinkPanel::ClientSocket1Connecting()
{
    Label10->setText(QStringLiteral("TCP维护端口连接中..."));
}

void TLinkPanel::ClientSocket1Connected()
{
    // The code is a secret: it goes to the device and nowhere else.
    channel_.Socket.Send(AccessCode().toLatin1());
    Label10->setText(QStringLiteral("TCP维护端口连接成功"));
    // As for a serial open: the device answers for no known list until one
    // is selected (or for the main list when there is no extension list).
    ApplyChannelRule();
}

void TLinkPanel::ClientSocket1Disconnected()
{
    Label10->setText(QStringLiteral("TCP维护端口连接失败"));
}

void TLinkPanel::ClientSocket1Error()
{
    // Socket errors raise nothing; an attempt that fails is reported like a
    // link that went down, so the connecting text does not stay for good.
    if (!channel_.Socket.IsConnected())
        Label10->setText(QStringLiteral("TCP维护端口连接失败"));
}
