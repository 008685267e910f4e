/*
 * Main window of the transmitter test program. It builds its controls by hand and owns the serial
 * link (TXComm), the poll timer and the collection timer, the data record and the viewer window;
 * every signal is wired to its handler through Guarded. Each request goes out through SendRequest,
 * which remembers the port's send count together with the request's key. On each poll tick
 * (Timer1), the ended replies are read, each one is matched to its request by that count, checked
 * and logged, and the good values are recorded, with a single save per tick. Closing the window
 * asks before readings that could not be saved are dropped.
 */
#include "plessard/unit1.h"

#include "common/codepage.h"
#include "plessard/datarecord.h"
#include "common/dialogs.h"
#include "common/widgets.h"
#include "plessard/transmitter.h"
#include "plessard/unit2.h"
#include "plessard/switchtimer.h"
#include "plessard/xcomm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QThread>
#include <QVBoxLayout>
#include <stdexcept>

// The path is relative, so the record file lies in the process's working directory.
const char TForm1::kDataLogPath[] = "./DataLog.txt";

// A reply cut short is reported only once the poll could have seen the rest.
static_assert(kReplyByteTimeoutUs >= TForm1::kPollMs * 1000);

namespace {
// Every group box shares this left edge and width; each one's top and height are set where it is
// made.
constexpr int kGroupLeft = 8;
constexpr int kGroupWidth = 553;

QFont WindowFont(int pixelSize)
{
    QFont f;
    // Qt tries the families in the order given, so the font is found under either of its names.
    f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei")});
    f.setPixelSize(pixelSize);
    return f;
}

QGroupBox *MakeGroup(QWidget *parent, const char *name, const QString &title, int top, int height)
{
    auto *g = new QGroupBox(title, parent);
    g->setObjectName(QLatin1String(name));
    g->setGeometry(kGroupLeft, top, kGroupWidth, height);
    return g;
}

QComboBox *MakeCombo(QWidget *parent, const char *name, const QStringList &items, int selected)
{
    // The box is editable but uses NoInsert, so typed text never becomes an item. A typed entry
    // therefore only selects something when it spells an existing item.
    auto *c = Named(new QComboBox(parent), name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setCurrentIndex(selected);
    return c;
}

// The rows inside the low group boxes leave little room around the controls.
QHBoxLayout *MakeRow(QGroupBox *group)
{
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(8, 2, 8, 4);
    row->setSpacing(6);
    return row;
}

QPlainTextEdit *MakeMemo(QWidget *parent, const char *name)
{
    auto *m = Named(new QPlainTextEdit(parent), name);
    m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return m;
}

int LineCount(const QPlainTextEdit *memo)
{
    const QTextDocument *doc = memo->document();
    // An empty document still holds one block; here it counts as no lines.
    return doc->isEmpty() ? 0 : doc->blockCount();
}

void DeleteFirstLine(QPlainTextEdit *memo)
{
    QTextDocument *doc = memo->document();
    QTextCursor c(doc->firstBlock());
    // When there are more lines, the selection runs to the start of the next block, so the line
    // break goes as well. A last remaining line is only emptied, and its block stays.
    if (doc->blockCount() > 1)
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    else
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}
} // namespace

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("无线压力/液位变送器测试程序 V2.0"));
    // Designed as 572 x 590 outside at 465, 224: with a 4-pixel frame and a
    // 30-pixel caption that leaves 564 x 556 inside.
    move(465, 224);
    resize(564, 556);
    setFont(WindowFont(13));

    BuildControls();

    XComm1 = new TXComm(this);
    XComm1->setObjectName(QStringLiteral("XComm1"));
    // The poll timer starts running. The collection timer starts switched off at the default
    // period until Button4 starts it.
    Timer1 = new TSwitchTimer(kPollMs, true, this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer2 = new TSwitchTimer(kDefaultCollectionMs, false, this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    // The record writes through Memo2 and the record file, and takes its time from this window's
    // Now.
    DataRecord = new TDataRecord(Memo2, QString::fromLatin1(kDataLogPath), this);
    DataRecord->Now = [this] { return Now(); };

    // Binding runs only after the port, the timers and the record exist, because the handlers
    // reach all of them.
    BindHandlers();

    // The viewer has no parent widget, so it is a separate top-level window, destroyed together
    // with this one through the unique_ptr.
    Form2 = std::make_unique<TForm2>();
}

TForm1::~TForm1() = default;

void TForm1::BuildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    // Port.
    GroupBox5 = MakeGroup(client, "GroupBox5", QStringLiteral("串口操作"), 8, 57);
    // Without auto-fill, the group box would not paint the grey Window colour set below.
    GroupBox5->setAutoFillBackground(true);
    {
        QPalette p = GroupBox5->palette();
        p.setColor(QPalette::Window, QColor(192, 192, 192));
        GroupBox5->setPalette(p);
    }
    Edit1 = Named(new QLineEdit(QStringLiteral("COM1"), GroupBox5), "Edit1");
    // Index 5 selects "9600", which matches the 9600 that BaudSettingForText falls back to.
    ComboBox2 = MakeCombo(GroupBox5, "ComboBox2",
                          {"300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "28800",
                           "38400", "57600", "115200", "230400", "460800", "921600"},
                          5);
    ComboBox6 = MakeCombo(GroupBox5, "ComboBox6",
                          {"8N1", "8E1", "8O1", "7N1", "7E1", "7O1", "8N2", "8E2", "8O2", "7N2", "7E2",
                           "7O2"},
                          0);
    Button6 = Named(new QPushButton(QStringLiteral("打开串口"), GroupBox5), "Button6");
    Button7 = Named(new QPushButton(QStringLiteral("关闭串口"), GroupBox5), "Button7");
    {
        auto *row = MakeRow(GroupBox5);
        row->addWidget(Edit1, 2);
        row->addWidget(ComboBox2, 2);
        row->addWidget(ComboBox6, 1);
        row->addWidget(Button6, 1);
        row->addWidget(Button7, 1);
    }

    // Transmitter.
    GroupBox4 = MakeGroup(client, "GroupBox4", QStringLiteral("变送器选择"), 69, 57);
    Label3 = Named(new QLabel(QStringLiteral("MODBUS地址   "), GroupBox4), "Label3");
    QStringList transmitters{QStringLiteral("广播读取指令")};
    for (int i = 1; i <= 17; ++i)
        transmitters << QString::number(i) + QStringLiteral("号变送器");
    // Item 1 is preselected, so the first request goes to address 01.
    ComboBox1 = MakeCombo(GroupBox4, "ComboBox1", transmitters, 1);
    Button1 = Named(new QPushButton(QStringLiteral("读取数值"), GroupBox4), "Button1");
    exinfo = Named(new QCheckBox(QStringLiteral("附加工况信息"), GroupBox4), "exinfo");
    Button2 = Named(new QPushButton(QStringLiteral("读取全部数据"), GroupBox4), "Button2");
    Button3 = Named(new QPushButton(QStringLiteral("读取电流值"), GroupBox4), "Button3");
    CheckBox2 = Named(new QCheckBox(QStringLiteral("读取指定寄存器地址"), GroupBox4), "CheckBox2");
    Edit2 = Named(new QLineEdit(QStringLiteral("0"), GroupBox4), "Edit2");
    // Hidden controls stay in their layout and keep their state. Left unchecked, CheckBox2 never
    // selects the given-register request in Button1Click.
    for (QWidget *w : {static_cast<QWidget *>(Button2), static_cast<QWidget *>(Button3),
                       static_cast<QWidget *>(CheckBox2), static_cast<QWidget *>(Edit2)})
        w->hide();
    {
        auto *row = MakeRow(GroupBox4);
        row->addWidget(Label3);
        row->addWidget(ComboBox1, 2);
        row->addWidget(Button1, 1);
        row->addWidget(exinfo, 1);
        row->addWidget(Button2);
        row->addWidget(Button3);
        row->addWidget(CheckBox2);
        row->addWidget(Edit2);
    }

    // Timed collection.
    GroupBox1 = MakeGroup(client, "GroupBox1", QStringLiteral("定时采集"), 130, 53);
    Label4 = Named(new QLabel(QStringLiteral("自动采集周期   "), GroupBox1), "Label4");
    Edit3 = Named(new QLineEdit(QStringLiteral("5"), GroupBox1), "Edit3");
    Label1 = Named(new QLabel(QStringLiteral("分钟    "), GroupBox1), "Label1");
    Button4 = Named(new QPushButton(QStringLiteral("启动定时采集"), GroupBox1), "Button4");
    Button5 = Named(new QPushButton(QStringLiteral("停止定时采集"), GroupBox1), "Button5");
    CheckBox1 = Named(new QCheckBox(QStringLiteral("同时读取温度"), GroupBox1), "CheckBox1");
    // Hidden and unchecked, CheckBox1 never selects the temperature request.
    CheckBox1->hide();
    {
        auto *row = MakeRow(GroupBox1);
        row->addWidget(Label4);
        row->addWidget(Edit3, 1);
        row->addWidget(Label1);
        row->addWidget(Button4, 1);
        row->addWidget(Button5, 1);
        row->addWidget(CheckBox1);
    }

    // The data memo and the line log.
    GroupBox3 = MakeGroup(client, "GroupBox3", QStringLiteral("变送器数据"), 189, 137);
    Memo2 = MakeMemo(GroupBox3, "Memo2");
    (new QVBoxLayout(GroupBox3))->addWidget(Memo2);
    GroupBox2 = MakeGroup(client, "GroupBox2", QStringLiteral("串口报文"), 333, 153);
    Memo1 = MakeMemo(GroupBox2, "Memo1");
    // The log is filled and trimmed by the program for as long as it runs:
    // an undo history would keep every line that ever went through it.
    Memo1->setUndoRedoEnabled(false);
    (new QVBoxLayout(GroupBox2))->addWidget(Memo1);

    Label2 = Named(new QLabel(QStringLiteral("定时采集已经停止           "), client), "Label2");
    Label2->setFont(WindowFont(19));
    Label2->setGeometry(8, 491, 420, 28);
    Button8 = Named(new QPushButton(QStringLiteral("查看数据记录"), client), "Button8");
    {
        QFont bold = font();
        bold.setBold(true);
        Button8->setFont(bold);
    }
    Button8->setGeometry(432, 491, 129, 28);

    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // The widths of the three status panels, in pixels. Only panel 1 is written, by SetPanel.
    const int widths[3] = {10, 400, 50};
    for (int i = 0; i < 3; ++i) {
        StatusPanel[i] = new QLabel(StatusBar1);
        StatusPanel[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        StatusPanel[i]->setFixedWidth(widths[i]);
        StatusBar1->addWidget(StatusPanel[i]);
    }
}

void TForm1::BindHandlers()
{
    // Every handler runs through Guarded. The generic lambda drops the signal's arguments, such as
    // the bool of clicked, so each handler takes none.
    const auto bind = [this](auto *sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, Guarded([this, handler](auto &&...) { (this->*handler)(); }));
    };
    bind(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    bind(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    bind(Button3, &QPushButton::clicked, &TForm1::Button3Click);
    bind(Button4, &QPushButton::clicked, &TForm1::Button4Click);
    bind(Button5, &QPushButton::clicked, &TForm1::Button5Click);
    bind(Button6, &QPushButton::clicked, &TForm1::Button6Click);
    bind(Button7, &QPushButton::clicked, &TForm1::Button7Click);
    bind(Button8, &QPushButton::clicked, &TForm1::Button8Click);
    bind(Timer1, &TSwitchTimer::Tick, &TForm1::Timer1Timer);
    bind(Timer2, &TSwitchTimer::Tick, &TForm1::Timer2Timer);
    bind(XComm1, &TXComm::DataArrived, &TForm1::XComm1Data);
    bind(XComm1, &TXComm::LineLost, &TForm1::XComm1LineLost);
    // When the record file is moved aside, the log names the file's new name, without its
    // directory.
    connect(DataRecord, &TDataRecord::MovedAside, this, [this](const QString &newPath) {
        AddLog(QLatin1Char('[') + NowText() + QStringLiteral("] 原有的数据记录已改名为 ")
               + QFileInfo(newPath).fileName());
    });
}

void TForm1::SetPortName(const QString &name)
{
    Edit1->setText(name);
}

QString TForm1::PanelText(int panel) const
{
    return StatusPanel[panel]->text();
}

QString TForm1::NowText() const
{
    return DateTimeText(Now());
}

void TForm1::AddLog(const QString &line)
{
    Memo1->appendPlainText(line);
}

void TForm1::TrimLog()
{
    // Once the log passes kLogLimit lines, it loses kLogTrim of its oldest lines in one go, so
    // trimming does not run on every new line.
    if (LineCount(Memo1) > kLogLimit)
        for (int i = 0; i < kLogTrim; ++i)
            DeleteFirstLine(Memo1);
}

void TForm1::SetPanel(const QString &text)
{
    StatusPanel[1]->setText(text);
}

void TForm1::SendRequest(const QByteArray &bytes, const TRequestKey &key)
{
    // The key goes to the port as well; the pair below lets RequestAnswered find this key from the
    // send count that a reply carries as its tag.
    XComm1->SendString(bytes, key);
    sentRequests_.append({XComm1->SendCount(), key});
    // Only the last kRequestsKept sends are kept. A reply whose tag is older finds no request, and
    // CheckReply then gives WrongAddress.
    if (sentRequests_.size() > kRequestsKept)
        sentRequests_.removeFirst();
}

std::optional<TRequestKey> TForm1::RequestAnswered(const TReceivedFrame &frame) const
{
    // The first stored count equal to the frame's tag wins; when none matches, the reply is
    // checked against no request.
    for (const auto &[count, key] : sentRequests_)
        if (count == frame.tag)
            return key;
    return std::nullopt;
}

int TForm1::SelectedTransmitterIndex() const
{
    // A typed text selects the item it spells, or none.
    return ComboBox1->findText(ComboBox1->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void TForm1::Button1Click()
{
    // With the port closed, nothing is built or sent; the log gets one line saying so.
    if (!XComm1->Opened()) {
        AddLog(QStringLiteral("串口未打开!"));
        return;
    }
    try {
        const uint8_t address = TModbusReadRequest::AddressOfItem(SelectedTransmitterIndex());
        TModbusReadRequest request;
        if (CheckBox2->isChecked()) {
            const std::optional<int> n = ParseWholeNumber(Edit2->text());
            // A register number that does not parse ends in the catch below, which closes the port
            // without writing a log line.
            if (!n)
                throw std::runtime_error("register number is not a whole number");
            request = MakeReadRequest(address, TRequestVariant::GivenRegister,
                                      TModbusReadRequest::RegisterOfNumber(*n));
        } else if (exinfo->isChecked()) {
            request = MakeReadRequest(address, TRequestVariant::Extended);
        } else if (CheckBox1->isChecked()) {
            request = MakeReadRequest(address, TRequestVariant::WithTemperature);
        } else {
            request = MakeReadRequest(address, TRequestVariant::ValueOnly);
        }
        const QByteArray bytes = request.Bytes();
        // The send comes before the log line, so a send that throws leaves no send line in the
        // log.
        SendRequest(bytes, request.Key());
        AddLog(SendLogLine(NowText(), bytes));
    } catch (...) {
        try {
            XComm1->Close();
        } catch (...) {
        }
    }
}

void TForm1::ReopenPort()
{
    if (XComm1->Opened())
        XComm1->Close();
    // Only the device name is set here; the baud rate and the data format stay as the port last
    // had them.
    XComm1->SetDeviceName(Edit1->text());
    XComm1->Open(); // a failure shows when the request is sent
}

void TForm1::Button2Click()
{
    try {
        ReopenPort();
        TModbusReadRequest request;
        request.address = TModbusReadRequest::AddressOfItem(SelectedTransmitterIndex());
        // Six registers, starting at the default first register 0016.
        request.count = 6;
        const QByteArray bytes = request.Bytes();
        SendRequest(bytes, request.Key());
        AddLog(QStringLiteral("send:") + StrToHexSpaced(bytes));
    } catch (...) {
        try {
            XComm1->Close();
        } catch (...) {
        }
    }
}

void TForm1::Button3Click()
{
    try {
        ReopenPort();
        TModbusReadRequest request;
        // This read always goes to address 1, registers 0000 to 0007, whatever transmitter is
        // selected.
        request.address = 1;
        request.firstRegister = 0x0000;
        request.count = 8;
        const QByteArray bytes = request.Bytes();
        SendRequest(bytes, request.Key());
        AddLog(QStringLiteral("send:") + StrToHexSpaced(bytes));
        // The loop waits up to 200 rounds of 200 ms, about 40 s, handling pending events before
        // each sleep. The first non-empty read ends the wait, whether or not it holds all eight
        // registers.
        for (int attempt = 0; attempt < 200; ++attempt) {
            QCoreApplication::processEvents();
            QThread::msleep(200);
            const QByteArray read = XComm1->ReadString();
            if (read.isEmpty())
                continue;
            // A read too short for the eight registers shows nothing.
            for (const QString &line : CurrentLines(read))
                AddLog(line);
            break;
        }
    } catch (...) {
    }
    // The port is closed on every path out: after a read, after the waiting runs out, or after an
    // exception.
    try {
        XComm1->Close();
    } catch (...) {
    }
}

void TForm1::Button4Click()
{
    // The timer is switched off first, so a refused period leaves collection stopped rather than
    // running at the old period.
    Timer2->SetEnabled(false);
    const std::optional<int> interval = CollectionIntervalMs(Edit3->text());
    if (!interval) {
        // Not a usable period: the collection stays stopped, and says so.
        Label2->setText(QStringLiteral("定时采集已经停止"));
        return;
    }
    Timer2->SetInterval(*interval);
    Timer2->SetEnabled(true);
    // The label repeats the period exactly as typed.
    Label2->setText(QStringLiteral("定时采集已经启动:") + Edit3->text() + QStringLiteral("分钟采集一次"));
}

void TForm1::Button5Click()
{
    Timer2->SetEnabled(false);
    Label2->setText(QStringLiteral("定时采集已经停止"));
}

void TForm1::Button6Click()
{
    // The port is closed first, so the new name and settings apply to a fresh open.
    if (XComm1->Opened())
        XComm1->Close();
    // This text is built before anything can throw, so every failure names the port as it was
    // typed.
    const QString failed = Edit1->text() + QStringLiteral("打开失败");
    try {
        XComm1->SetDeviceName(Edit1->text());
        XComm1->SetBaudRate(BaudSettingForText(ComboBox2->currentText()));
        const QString format = ComboBox6->currentText();
        if (format.isEmpty())
            throw std::runtime_error("no data format");
        // The format is applied over the port's current one, so a character that is not understood
        // keeps the port's own setting for that position.
        XComm1->SetDataFormat(ApplyDataFormatText(format, XComm1->DataFormat()));
        if (XComm1->Open())
            SetPanel(Edit1->text() + QStringLiteral("打开成功,BaudRate=") + ComboBox2->currentText()
                     + QStringLiteral(",参数=") + format);
        else
            SetPanel(failed);
    } catch (...) {
        SetPanel(failed);
    }
}

void TForm1::Button7Click()
{
    XComm1->Close(); // "Device not opened." when closed: shown in the error box
    SetPanel(QStringLiteral("串口已经关闭"));
}

void TForm1::Button8Click()
{
    // A record of days or a damaged one can be far larger than a text edit
    // takes at once: the viewer gets its newest part.
    const QString path = QString::fromLatin1(kDataLogPath);
    // tail.cut says that the file holds more than the bytes that were read; those bytes are the
    // end of the file.
    const TRecordTail tail = ReadRecordTail(path, kViewerBytes);
    Form2->Memo1->setPlainText(RecordViewText(tail.bytes, kViewerLineLimit));
    if (tail.cut) {
        // Sizes are shown in mebibytes with one decimal: 1572864 bytes shows as "1.5 MB".
        const auto mb = [](qint64 bytes) { return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + " MB"; };
        Form2->Label1->setText(QStringLiteral("数据记录文件共 ") + mb(tail.fileSize) + QStringLiteral("，这里只显示最后 ")
                               + mb(tail.bytes.size()) + QStringLiteral("；更早的记录行在文件 ") + path
                               + QStringLiteral(" 中。"));
    }
    // The note is hidden again when the whole file fits, so an earlier note does not linger.
    Form2->Label1->setVisible(tail.cut);
    Form2->show();
    Form2->raise();
    Form2->activateWindow();
}

void TForm1::Timer1Timer()
{
    if (!XComm1->Opened())
        return;
    // Every reply that has ended is logged; one that answers its request is
    // decoded into the data memo, anything else gets its reason in the log.
    bool recorded = false;
    for (const TReceivedFrame &frame : XComm1->ReadFrames()) {
        // The request is looked up for each frame by its tag, so replies to different requests
        // within one tick are each checked against their own request.
        const TReplyCheck check = CheckReply(frame.bytes, RequestAnswered(frame));
        const QString when = NowText();
        // Reason is empty for a good reply, so its log line holds only the frame.
        AddLog(ReceiveLogLine(when, check.frame) + check.Reason());
        // Trimming after each line keeps the log bounded even when a tick brings many frames.
        TrimLog();
        if (!check.Good())
            continue;
        DataRecord->AddLine(ValueLine(when, check.reply));
        recorded = true;
    }
    // Once for all the lines of this tick: a failed save keeps them in the
    // memo for the next one.
    if (recorded)
        SaveRecord();
}

void TForm1::SaveRecord()
{
    try {
        DataRecord->Save();
    } catch (const std::exception &e) {
        // The box does not wait: the poll goes on reading, showing and
        // recording the replies while it is shown (a box that waited would
        // hold this tick, and with it the poll, until it was closed). A save
        // that fails while it is shown adds no second one; the memo keeps
        // the lines for the next save that succeeds.
        if (saveFailureShown_)
            return;
        saveFailureShown_ = true;
        // Through QPointer, the callback does nothing if the window has been destroyed before the
        // box is closed.
        const QPointer<TForm1> self(this);
        TDialogs::ErrorNoWait(QString::fromUtf8(e.what()), [self] {
            if (self)
                self->saveFailureShown_ = false;
        });
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Closing is the default, so a MayClose that throws still lets the window close.
    bool close = true;
    try {
        close = MayClose();
    } catch (...) {
        // Nothing more can be asked: the window closes as it did.
    }
    if (!close) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool TForm1::MayClose()
{
    // With nothing unsaved, the window closes without asking.
    if (DataRecord->UnsavedReadings() == 0)
        return true;
    // The save is tried once more; a failure is swallowed here, and LastFailure supplies its
    // reason to the question.
    try {
        DataRecord->Save();
    } catch (const std::exception &) {
        // Its failure is the reason the question gives.
    }
    // The count is taken again after that attempt, because a save that succeeded leaves nothing to
    // ask about.
    const int unsaved = DataRecord->UnsavedReadings();
    if (unsaved == 0)
        return true;
    // The poll goes on while the question is open.
    return TDialogs::Question(
        QStringLiteral("“变送器数据”中有 %1 条读数没有保存到数据记录文件 %2 中，关闭窗口后这些读数就会丢失。\n\n"
                       "原因：%3\n\n“关闭”关闭窗口，不保存这些读数；“取消”留下窗口和其中的读数。")
            .arg(unsaved)
            .arg(DataRecord->Path(), DataRecord->LastFailure()),
        QStringLiteral("关闭"), QStringLiteral("取消"));
}

void TForm1::Timer2Timer()
{
    // A collection tick behaves exactly like pressing the read button: same port check, same
    // request variant, same log line.
    Button1Click();
}

// Arriving bytes are taken up by the poll in Timer1Timer, not here.
void TForm1::XComm1Data()
{
}

void TForm1::XComm1LineLost()
{
    // A lost line only changes the status panel; no reply handling is done here.
    SetPanel(QStringLiteral("串口未打开"));
}
