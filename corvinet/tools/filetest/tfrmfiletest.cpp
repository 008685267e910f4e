/*
 * A window that sends an opened file to the device in packets of a set length at a set interval,
 * and can prepare a file for received data. Opening a file enables start; start checks the two
 * number boxes, stores the interval and length and runs Timer2. Each tick reads one packet into
 * FileBuf, sends it through the device link, counts it in the shared state and logs it in Memo2
 * and in the page's memo; a packet shorter than the length ends the run. The enabled states of the
 * buttons keep the order open, start, stop.
 */
#include "tools/filetest/tfrmfiletest.h"

#include "common/codepage.h"
#include "link/devicelink.h"
#include "common/dialogs.h"
#include "tools/logmemo.h"
#include "catalogue/sharedstate.h"
#include "tools/dialoglines.h"
#include "tools/textnumbers.h"
#include "common/widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Character 8 is backspace; letting it through keeps the number boxes editable while every other
// non-digit is dropped.
bool DigitOrBackspace(QChar key)
{
    const char16_t u = key.unicode();
    return u == 8 || (u >= '0' && u <= '9');
}
} // namespace

TfrmFileTest::TfrmFileTest(TSharedState &state, TDeviceLink &link, TLogMemo *pageMemo2,
                           const QCheckBox *pageHexMode, QWidget *parent)
    : QWidget(parent, Qt::Window), FileBuf(kFileBufSize, '\0'), state_(state), link_(link),
      pageMemo2_(pageMemo2), pageHexMode_(pageHexMode)
{
    setObjectName("frmFileTest");
    setWindowTitle(QStringLiteral("文件收发"));
    auto *layout = new QVBoxLayout(this);

    auto *fields = new QGridLayout;
    btOpenFile = Make<QPushButton>(this, "btOpenFile", QStringLiteral("打开文件"));
    btSendFile = Make<QPushButton>(this, "btSendFile", QStringLiteral("开始发送"));
    btStopSend = Make<QPushButton>(this, "btStopSend", QStringLiteral("停止发送"));
    btSendFile->setEnabled(false);
    btStopSend->setEnabled(false);
    edinteval = Make<QLineEdit>(this, "edinteval");
    // Eight digits at most, so a typed interval stays below 100000000; btSendFileClick still
    // rejects anything above kMaxInterval.
    edinteval->setMaxLength(8);
    edintevalLabel = Make<QLabel>(this, "edintevalLabel");
    edintevalLabel->setText(QStringLiteral("时间间隔(ms)     "));
    edintevalLabel->setBuddy(edinteval);
    edPackLen = Make<QLineEdit>(this, "edPackLen");
    edPackLen->setMaxLength(5);
    edPackLenLabel = Make<QLabel>(this, "edPackLenLabel");
    edPackLenLabel->setText(QStringLiteral("包长度     "));
    edPackLenLabel->setBuddy(edPackLen);
    fields->addWidget(edintevalLabel, 0, 0);
    fields->addWidget(edinteval, 0, 1);
    fields->addWidget(btOpenFile, 0, 2);
    fields->addWidget(edPackLenLabel, 1, 0);
    fields->addWidget(edPackLen, 1, 1);
    fields->addWidget(btSendFile, 1, 2);
    fields->addWidget(btStopSend, 1, 3);
    layout->addLayout(fields);

    Memo2 = Make<QPlainTextEdit>(this, "Memo2");
    // One line per packet, never trimmed: no undo history behind them.
    Memo2->setUndoRedoEnabled(false);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Memo2, 1);

    auto *recv = new QHBoxLayout;
    CheckBox1 = Make<QCheckBox>(this, "CheckBox1", QStringLiteral("接收数据写入到文件:   "));
    Edit1 = Make<QLineEdit>(this, "Edit1");
    Edit1->setText(QStringLiteral("recv.dat"));
    recv->addWidget(CheckBox1);
    recv->addWidget(Edit1, 1);
    layout->addLayout(recv);

    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");

    edinteval->installEventFilter(this);
    edPackLen->installEventFilter(this);
    connect(btOpenFile, &QPushButton::clicked, this, Guarded([this] { btOpenFileClick(); }));
    connect(btSendFile, &QPushButton::clicked, this, Guarded([this] { btSendFileClick(); }));
    connect(btStopSend, &QPushButton::clicked, this, Guarded([this] { btStopSendClick(); }));
    connect(CheckBox1, &QCheckBox::clicked, this, Guarded([this] { CheckBox1Click(); }));
    connect(Timer2, &QTimer::timeout, this, Guarded([this] { Timer2Timer(); }));
}

TfrmFileTest::~TfrmFileTest() = default;

void TfrmFileTest::btOpenFileClick()
{
    const QString path = TDialogs::OpenFile(QStringLiteral("选择文件"), QString(), QString());
    if (path.isEmpty())
        return;
    // A QFile's name is changed only while it is closed, so a file still open from an earlier
    // choice is closed first.
    SendFile.close();
    SendFile.setFileName(path);
    // Sending only reads: a read-only file can be sent too.
    if (!SendFile.open(QIODevice::ReadOnly)) {
        TDialogs::Info(QStringLiteral("读取文件失败!"));
        return;
    }
    btSendFile->setEnabled(true);
    btOpenFile->setEnabled(false);
}

void TfrmFileTest::btSendFileClick()
{
    if (edPackLen->text().isEmpty()) {
        TDialogs::Info(QStringLiteral("请输入包长度"));
        return;
    }
    if (edinteval->text().isEmpty()) {
        TDialogs::Info(QStringLiteral("请输入时间间隔"));
        return;
    }
    // Only digits can be typed; a pasted text that is not a number, or a
    // negative one, fails the conversion and nothing starts.
    const auto number = [](const QLineEdit *edit) {
        const int value = TextToIntOrThrow(edit->text());
        if (value < 0)
            throw TAppError(QStringLiteral("'%1' is not a valid integer value").arg(edit->text()));
        return value;
    };
    // The interval is checked before the length: a bad interval stops here without the length
    // being converted.
    const int interval = number(edinteval);
    if (interval > kMaxInterval) {
        TDialogs::Info(QStringLiteral("最大延时不能超过100000ms"));
        return;
    }
    const int packLen = number(edPackLen);
    if (packLen > kMaxPackLen) {
        TDialogs::Info(QStringLiteral("最大包长度不能超过100000字节"));
        return;
    }
    SendInterval = interval;
    PackLen = packLen;
    Timer2->setInterval(SendInterval);
    StartClock();
    // Both boxes are emptied, so a later start needs the numbers typed again.
    edinteval->clear();
    edPackLen->clear();
    btStopSend->setEnabled(true);
    btSendFile->setEnabled(false);
}

void TfrmFileTest::StartClock()
{
    // An interval of 0 never ticks (a zero-interval timer would fire at
    // every turn of the event loop).
    if (SendInterval > 0)
        Timer2->start();
}

void TfrmFileTest::btStopSendClick()
{
    Timer2->stop();
    btOpenFile->setEnabled(true);
    btStopSend->setEnabled(false);
    // Open becomes available again and start stays disabled, so a new run begins with choosing a
    // file.
    SendFile.close();
}

void TfrmFileTest::Timer2Timer()
{
    // Stopped during the tick's work and started again after the send, so the next packet leaves
    // one interval after this one's send returned.
    Timer2->stop();
    const qint64 got = SendFile.read(FileBuf.data(), PackLen);
    if (got < 0)
        throw TAppError(SendFile.errorString());
    // A read shorter than PackLen marks the end of the file. A 2500-byte file with length 1000
    // sends 1000, 1000 and then 500 bytes and stops; a 2000-byte file sends 1000, 1000 and one
    // more empty packet.
    ReadCount = int(got);
    const QByteArray data(FileBuf.constData(), ReadCount);
    SendChunk(data);
    state_.TxByteCount += data.size();
    // The page memo gets the send line in the page's text or hex mode, without a repeat count;
    // Memo2 already got the packet as plain text in SendChunk.
    pageMemo2_->appendPlainText(
        MemoLine(SendLine(TestLineTime(QTime::currentTime()), data, pageHexMode_->isChecked())));
    StartClock();
    if (ReadCount < PackLen) {
        SendFile.close();
        // Stops the timer that StartClock has just restarted.
        Timer2->stop();
        AddMemo2Line(QStringLiteral("文件发送完毕!"));
        btStopSend->setEnabled(false);
        btOpenFile->setEnabled(true);
    }
}

void TfrmFileTest::AddMemo2Line(const QString &line)
{
    // A new line every time, also after empty ones: an empty packet is a line
    // of its own, even as the memo's first.
    QScrollBar *bar = Memo2->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor cursor(Memo2->document());
    cursor.movePosition(QTextCursor::End);
    // A block is inserted only before a later line. The counter covers an empty first line, which
    // leaves the document empty, and the emptiness test covers text that was there before any
    // call.
    if (memo2Lines_ > 0 || !Memo2->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(MemoLine(line));
    ++memo2Lines_;
    // The view follows new lines only when it was already at the bottom, so a user who has
    // scrolled up keeps the place.
    if (atEnd)
        bar->setValue(bar->maximum());
}

void TfrmFileTest::SendChunk(const QByteArray &data)
{
    // Memo2 shows the packet as ANSI text, without the time, before it is handed to the link.
    AddMemo2Line(FromAnsi(data));
    link_.SendRaw(data);
}

void TfrmFileTest::CheckBox1Click()
{
    if (CheckBox1->isChecked()) {
        const QString name = Edit1->text();
        if (name.isEmpty()) {
            TDialogs::Info(QStringLiteral("请指定文件名!"));
            return;
        }
        RecvFile.close();
        try {
            WriteFileSafely(name, QByteArray()); // created, or emptied when it exists
        } catch (const std::exception &) {
            // The opening below tells whether the file can be used.
        }
        RecvFile.setFileName(name);
        // Opens the emptied file for reading and writing; a failure only shows a message and
        // leaves the box checked.
        if (!RecvFile.open(QIODevice::ReadWrite))
            TDialogs::Info(QStringLiteral("创建文件失败!"));
    } else {
        RecvFile.close();
        // Unchecking closes the file and clears the name, so checking again asks for a new name.
        Edit1->clear();
    }
}

bool TfrmFileTest::edintevalKeyPress(QChar key)
{
    return DigitOrBackspace(key);
}

bool TfrmFileTest::edPackLenKeyPress(QChar key)
{
    return DigitOrBackspace(key);
}

bool TfrmFileTest::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == edinteval || watched == edPackLen)) {
        // Only the first character of the key's text is tested; keys without text, such as the
        // arrow keys, pass through.
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (!text.isEmpty()) {
            const QChar c = text.at(0);
            // Returning true drops the key before the box sees it.
            if (!(watched == edinteval ? edintevalKeyPress(c) : edPackLenKeyPress(c)))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
