#include "tools/transparentpage.h"

#include "common/codepage.h"
#include "link/commandset.h"
#include "link/datachannel.h"
#include "link/devicelink.h"
#include "common/dialogs.h"
#include "common/hextext.h"
#include "tools/linegetbuffer.h"
#include "tools/logmemo.h"
#include "tools/maintenance.h"
#include "tools/typedkeys.h"
#include "catalogue/sharedstate.h"
#include "common/statuspanels.h"
#include "tools/dialoglines.h"
#include "common/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {
constexpr int kMessagesEveryMs = 1;
constexpr int kMessagesEverySends = 100;
} // namespace

TTransparentPage::TTransparentPage(TSharedState &state, TDataChannel &channel, TDeviceLink &link,
                                 TCommandSet &commands, QWidget *parent)
    : QWidget(parent), state_(state), channel_(channel), link_(link), commands_(commands)
{
    setObjectName("TabSheet2");
    auto *layout = new QVBoxLayout(this);

    Image2 = Make<QLabel>(this, "Image2");
    Image2->setText(QStringLiteral("Corvinet"));
    Image2->setAlignment(Qt::AlignCenter);
    Image2->setMinimumHeight(40);
    layout->addWidget(Image2);

    GroupBox3 = Make<QGroupBox>(this, "GroupBox3");
    GroupBox3->setTitle(QStringLiteral("对话显示窗口"));
    auto *top = new QVBoxLayout(GroupBox3);
    // The memo keeps a great many lines (its newest TLogMemo::kMaxChars
    // characters), and one receive line can be all that one poll took off
    // a fast link: a log view made for that.
    Memo2 = Make<TLogMemo>(GroupBox3, "Memo2");
    top->addWidget(Memo2);
    layout->addWidget(GroupBox3, 1);

    GroupBox1 = Make<QGroupBox>(this, "GroupBox1");
    GroupBox1->setTitle(QStringLiteral("文字输入窗口"));
    auto *input = new QHBoxLayout(GroupBox1);
    Memo3 = Make<QPlainTextEdit>(GroupBox1, "Memo3");
    Memo6 = Make<QPlainTextEdit>(GroupBox1, "Memo6");
    Memo6->setReadOnly(true);
    Memo6->hide();
    input->addWidget(Memo3, 1);
    input->addWidget(Memo6);
    layout->addWidget(GroupBox1, 1);

    auto *row = new QHBoxLayout;
    Label1 = Make<QLabel>(this, "Label1");
    Label1->setText(QStringLiteral("重复发送次数       "));
    // A drop-down list: the count can only be picked, never typed.
    ComboBox2 = Make<QComboBox>(this, "ComboBox2");
    ComboBox2->addItems({"1", "10", "50", "100", "1000", "10000"});
    ComboBox2->setCurrentIndex(0);
    TakePicksOnly(ComboBox2);
    Button8 = Make<QPushButton>(this, "Button8", QStringLiteral("发送数据"));
    CheckBox2 = Make<QCheckBox>(this, "CheckBox2", QStringLiteral(" 显示十六进制值     "));
    Button7 = Make<QPushButton>(this, "Button7", QStringLiteral("统计清零"));
    Edit3 = Make<QLineEdit>(this, "Edit3");
    Edit3->setMaxLength(2);
    Edit3->hide();
    Button1 = Make<QPushButton>(this, "Button1", QStringLiteral("添加HEX字符"));
    Button1->hide();
    row->addWidget(Label1);
    row->addWidget(ComboBox2);
    row->addWidget(Button8);
    row->addWidget(CheckBox2);
    row->addWidget(Button7);
    row->addWidget(Edit3);
    row->addWidget(Button1);
    row->addStretch(1);
    layout->addLayout(row);

    StatusBar2 = new TStatusPanels({100}, this);
    StatusBar2->setObjectName("StatusBar2");
    layout->addWidget(StatusBar2);

    Memo3->installEventFilter(this);
    Edit3->installEventFilter(this);
    connect(Button8, &QPushButton::clicked, this, Guarded([this] { Button8Click(); }));
    connect(Button7, &QPushButton::clicked, this, Guarded([this] { Button7Click(); }));
    // Also when code ticks the box, as the check box's click event has it.
    connect(CheckBox2, &QCheckBox::toggled, this, Guarded([this] { CheckBox2Click(); }));
    connect(Memo3, &QPlainTextEdit::textChanged, this, Guarded([this] { Memo3Change(); }));
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));

    // Opens the file send test window (the main window's), hidden.
    suiButton15 = Make<QPushButton>(this, "suiButton15", QStringLiteral("收发文件"));
    suiButton15->hide();
}

void ShowReceivedLine(TLineGet &lineGet, TLogMemo &memo, const QCheckBox &hexMode, int64_t &rxByteCount)
{
    memo.appendPlainText(
        MemoLine(ReceiveLine(TestLineTime(QTime::currentTime()), lineGet.RecvBuffer, hexMode.isChecked())));
    rxByteCount += lineGet.RecvBuffer.size();
    lineGet.RecvBuffer.clear();
}

void TTransparentPage::ShowReceived(TLineGet &lineGet)
{
    ShowReceivedLine(lineGet, *Memo2, *CheckBox2, state_.RxByteCount);
}

void TTransparentPage::Button8Click()
{
    // Window messages run between the repetitions of a batch: a click on the
    // button then starts nothing, so one batch never runs inside another.
    if (batchRunning_)
        return;
    if (!ChannelOpenOrTell(channel_))
        return;
    const bool hex = CheckBox2->isChecked();
    const QByteArray data = SendInputBytes(Memo3->toPlainText(), hex);
    if (data.isEmpty())
        return;
    const QString repeatText = ComboBox2->currentText();
    const int count = repeatText.toInt();
    // Window messages run after each repetition. Looking for them costs far
    // more than a send that the socket only queues, so after such quick
    // sends they are looked at again only when kMessagesEveryMs has passed
    // or kMessagesEverySends sends were made (the queued bytes leave then);
    // a send that waits for the line (a serial port) is followed by them
    // every time.
    batchRunning_ = true;
    const auto batchEnded = qScopeGuard([this] { batchRunning_ = false; });
    QElapsedTimer sinceMessages;
    sinceMessages.start();
    int sendsSinceMessages = 0;
    for (int i = 0; i < count; ++i) {
        // Only what the line took counts: a line that stays full drops the
        // rest of a repetition (see TXComm::Send).
        state_.TxByteCount += link_.SendRaw(data);
        if (++sendsSinceMessages >= kMessagesEverySends || sinceMessages.elapsed() >= kMessagesEveryMs ||
            i + 1 == count) {
            QCoreApplication::processEvents();
            sinceMessages.start();
            sendsSinceMessages = 0;
        }
        // The window is closing: the program ends, and so does the batch.
        if (state_.AbortWait)
            return;
    }
    // HEX mode is read anew for the line, as for every use.
    Memo2->appendPlainText(
        MemoLine(SendLine(TestLineTime(QTime::currentTime()), data, CheckBox2->isChecked(), repeatText)));
    Memo3->clear();
    Memo6->clear();
}

void TTransparentPage::Button7Click()
{
    state_.TxByteCount = 0;
    state_.RxByteCount = 0;
}

void TTransparentPage::TabSheet2Show()
{
    commands_.SelectChannel(state_.MainChannel);
    commands_.SetWorkMode(0);
}

void TTransparentPage::CheckBox2Click()
{
    GroupBox1->setTitle(CheckBox2->isChecked() ? QStringLiteral("文字输入窗口[HEX模式]")
                                               : QStringLiteral("文字输入窗口(文本模式)"));
}

void TTransparentPage::Memo3Change()
{
    Memo6->setPlainText(StrToHex(ToAnsi(WithCrLf(Memo3->toPlainText()))));
}

void TTransparentPage::Button1Click()
{
    const char code = static_cast<char>(HexToInt(Edit3->text()) & 0xFF);
    QTextCursor cursor(Memo3->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(FromAnsi(QByteArray(1, code)));
}

bool TTransparentPage::Memo3KeyPress(QChar key) const
{
    return !CheckBox2->isChecked() || HexKeyTaken(key, true);
}

bool TTransparentPage::Edit3KeyPress(QChar key)
{
    return HexKeyTaken(key, false);
}

bool TTransparentPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo3)
        return DropsTypedText(event, [this](QChar c) { return Memo3KeyPress(c); });
    if (watched == Edit3)
        return DropsTypedText(event, &TTransparentPage::Edit3KeyPress);
    return QWidget::eventFilter(watched, event);
}
