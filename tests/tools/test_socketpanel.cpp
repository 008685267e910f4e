// The socket test panel of the page "控制模式测试": its controls, the socket
// buttons with their Memo1 lines, the data send with its repeat count and
// pacing, the receive line, the input aids, and a round trip through the
// simulated DTU's loopback socket.
#include "tools/dtusim/dtusim.h"
#include "tests/support/fakeclock.h"
#include "link/frame.h"
#include "common/hextext.h"
#include "tests/support/pickonly.h"
#include "catalogue/sharedstate.h"
#include "tools/socketpanel.h"
#include "tests/support/linkrig.h"
#include "common/statuspanels.h"
#include "tests/support/testdialogs.h"
#include "tools/textnumbers.h"
#include "tools/dtusim/replyframes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

namespace {
// Canned acknowledgement and refusal frames from the simulated DTU's reply set. The button rows
// queue them as device replies so that each button's success or failure line can be checked.
const QByteArray kAck = ReplyFrames::kAck;
const QByteArray kNak = ReplyFrames::kNak;

// Builds the frame the panel is expected to send for a command word and payload, with an empty
// first argument to BuildFrameBytes. The tests compare it byte for byte with what the device
// received.
QByteArray Req(quint16 word, const QByteArray &payload)
{
    return BuildFrameBytes(QByteArray(), word, payload);
}

// The socket-data reply: AA 55 | L | A2 | payload | sum.
QByteArray SockDataReply(const QByteArray &payload)
{
    // The length word counts the payload plus three: the A2 byte and the two-byte sum. For the
    // hello payload 00 05 68 65 6C 6C 6F (7 bytes) the body is 00 0A A2 00 05 68 65 6C 6C 6F.
    QByteArray body = WordToBytes(uint32_t(payload.size() + 3)) + char(0xA2) + payload;
    // The sum covers the length word, A2 and payload but not AA 55. For the hello body the bytes
    // add up to 0x2C5, sent as 02 C5.
    const quint16 sum = FrameSum(body, 0, int(body.size()));
    return QByteArray("\xAA\x55") + body + WordToBytes(sum);
}
} // namespace

// QtTest runs init and cleanup around every test function. Each test therefore gets a newly
// started rig with its fake device and a new panel, and queued replies, counters and memo lines
// from one test do not reach the next.
class TestSocketPanel : public RigTest
{
    Q_OBJECT

    std::unique_ptr<TSocketPanel> panel_;

    // rig_->host fills both of the last two constructor parameters, so the lines the panel writes
    // are read back from rig_->host.memo1, memo4 and panel3.
    void MakePanel() { panel_ = std::make_unique<TSocketPanel>(rig_->state, rig_->commands, rig_->host, rig_->host); }

private slots:
    void init()
    {
        // A rig that fails to start fails the test here, before a panel is built on its members.
        QVERIFY(StartRig());
        MakePanel();
    }
    void cleanup()
    {
        // The panel is built from the rig's state, commands and host, so it is destroyed before
        // the rig stops.
        panel_.reset();
        StopRig();
    }

    // ---- pure parts ----

    void ipText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("10.1.2.3") << "10.1.2.3" << Hex("0A 01 02 03");
        QTest::newRow("127.0.0.1") << "127.0.0.1" << Hex("7F 00 00 01");
        QTest::newRow("0.0.0.0") << "0.0.0.0" << Hex("00 00 00 00");
        QTest::newRow("255.255.255.255") << "255.255.255.255" << Hex("FF FF FF FF");
        // Anything other than four dot-separated decimal parts, each 0 to 255, gives an empty
        // array. Blanks, signs and empty parts count as invalid too. The socket-create request
        // then goes out without an address.
        QTest::newRow("two dots") << "1.2.3" << QByteArray();
        QTest::newRow("five parts") << "1.2.3.4.5" << QByteArray();
        QTest::newRow("empty part") << "1..3.4" << QByteArray();
        QTest::newRow("256") << "256.1.1.1" << QByteArray();
        QTest::newRow("-1") << "1.2.-1.4" << QByteArray();
        QTest::newRow("not a number") << "1.2.x.4" << QByteArray();
        QTest::newRow("blank") << "1.2. 3.4" << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
    }
    void ipText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(IpTextToBytes(text), bytes);
    }

    void textToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // -99 for a conversion error
        QTest::newRow("65000") << "65000" << 65000;
        QTest::newRow("sign") << "-12" << -12;
        QTest::newRow("plus") << "+7" << 7;
        QTest::newRow("int max") << "2147483647" << 2147483647;
        // 2147483648 is one past the int range, so it is a conversion error rather than a wrapped
        // value.
        QTest::newRow("overflow") << "2147483648" << -99;
        QTest::newRow("empty") << "" << -99;
        QTest::newRow("sign only") << "-" << -99;
        // A leading blank is rejected, not skipped.
        QTest::newRow("blank") << " 5" << -99;
        QTest::newRow("letters") << "12a" << -99;
    }
    void textToInt()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        // Error rows check both forms. The optional-returning TextToInt gives no value, and
        // TextToIntOrThrow raises TAppError with the text quoted as given, e.g. '12a' is not a
        // valid integer value.
        if (value == -99) {
            QVERIFY(!TextToInt(text));
            try {
                TextToIntOrThrow(text);
                // Reached only when TextToIntOrThrow returns without throwing.
                QFAIL("no conversion error");
            } catch (const TAppError &e) {
                QCOMPARE(e.Message(), QString("'%1' is not a valid integer value").arg(text));
            }
        } else {
            QCOMPARE(TextToInt(text), std::optional<int>(value));
        }
    }

    void sendBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << "AB" << false << QByteArray("AB");
        // In text mode a line break is sent as CR LF.
        QTest::newRow("text, line break as CR LF") << "A\nB" << false << QByteArray("A\r\nB");
        // Text is encoded as GBK: the two characters become four bytes.
        QTest::newRow("text, GBK") << "参数" << false << Hex("B2 CE CA FD");
        QTest::newRow("hex 4142") << "4142" << true << Hex("41 42");
        // Hex text is read two characters at a time. A trailing single digit has no partner and is
        // dropped: 414 gives 41.
        QTest::newRow("hex 414, odd last dropped") << "414" << true << Hex("41");
        QTest::newRow("hex lower case") << "0a0b" << true << Hex("0A 0B");
        // Blanks and line breaks are read in pairs as they stand.
        QTest::newRow("hex with a blank") << "41 42" << true << Hex("41 04");
        // The line break becomes CR LF first, so 41 CR LF 42 gives the pairs 41, CR-LF (both
        // counted as 0, so 00) and 42.
        QTest::newRow("hex with a line break") << "41\n42" << true << Hex("41 00 42");
        // The pairs are he, ll and o. he gives 0E, ll gives 00, and o is dropped.
        QTest::newRow("text typed, then hex") << "hello" << true << Hex("0E 00"); // "he": h counts as 0
        QTest::newRow("one digit") << "4" << true << QByteArray();
    }
    void sendBytes()
    {
        QFETCH(QString, text);
        QFETCH(bool, hex);
        QFETCH(QByteArray, bytes);
        QCOMPARE(SocketSendBytes(text, hex), bytes);
    }

    void resultLines_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("line");
        // Results 0 to -4 give the words plus 成功, 失败, no-response, parameter-error and
        // checksum-error endings.
        QTest::newRow("create 0") << "Socket创建" << 0 << "Socket创建成功";
        QTest::newRow("connect -1") << "TCP连接" << -1 << "TCP连接失败";
        QTest::newRow("disconnect -2") << "TCP断开" << -2 << "TCP断开失败，设备无响应！";
        QTest::newRow("close -3") << "Socket关闭" << -3 << "Socket关闭失败，参数错误！";
        QTest::newRow("create -4") << "Socket创建" << -4 << "Socket创建失败，返回帧校验错误！";
        // A result code outside 0 to -4 gives an empty line.
        QTest::newRow("other") << "Socket创建" << -5 << "";
    }
    void resultLines()
    {
        QFETCH(QString, words);
        QFETCH(int, result);
        QFETCH(QString, line);
        QCOMPARE(SocketResultLine(words, result), line);
    }

    // ---- the panel ----

    // The repeat count is picked from the list, never typed: keys that type
    // (on the box or in its open list) change nothing, arrows still pick.
    void repeatCountTakesPicksOnly()
    {
        QComboBox *box = panel_->ComboBox4;
        CheckTakesPicksOnly(box);
    }

    void controlsAtStart()
    {
        TSocketPanel &p = *panel_;
        // Both the socket group and Panel8 start hidden.
        QVERIFY(p.GroupBox4->isHidden());
        QVERIFY(p.Panel8->isHidden());
        QCOMPARE(p.GroupBox4->title(), QString("SOCKET操作"));
        QCOMPARE(p.ComboBox5->currentText(), QString("UDP"));
        QCOMPARE(p.ComboBox5->count(), 2);
        QCOMPARE(p.MaskEdit1->text(), QString("65000"));
        QCOMPARE(p.MaskEdit2->text(), QString("65000"));
        // A five-character limit is what stops the port field in portFieldTyping at 12345.
        QCOMPARE(p.MaskEdit1->maxLength(), 5);
        QCOMPARE(p.Edit2->text(), QString("127.0.0.1"));
        QCOMPARE(p.suiButton3->text(), QString("创建SOCKET"));
        QCOMPARE(p.suiButton4->text(), QString("建立TCP连接"));
        QCOMPARE(p.suiButton7->text(), QString("断开TCP连接"));
        QCOMPARE(p.suiButton8->text(), QString("关闭SOCKET"));
        QCOMPARE(p.GroupBox6->title(), QString("DTU数据收发"));
        QCOMPARE(p.ComboBox4->currentText(), QString("1"));
        // A non-editable box is what keeps the repeat count to the listed values.
        QVERIFY(!p.ComboBox4->isEditable());
        QVERIFY(p.Memo7->isHidden() && p.Memo7->isReadOnly());
        QVERIFY(p.Edit4->isHidden() && p.Button2->isHidden());
        // Two characters hold one hex byte, which Button2 turns into a character.
        QCOMPARE(p.Edit4->maxLength(), 2);
        QCOMPARE(p.StatusBar3->PanelCount(), 1);
        QCOMPARE(p.CheckBox3->text(), QString(" 显示十六进制值     "));
        QCOMPARE(p.Button12->text(), QString("统计清零"));
    }

    // The port fields take at most five digits and nothing else.
    void portFieldTyping()
    {
        panel_->MaskEdit1->clear();
        // The a is refused as a non-digit. The digits then fill the five places, so 12345 remains
        // and 6789 are cut off by the length limit.
        QTest::keyClicks(panel_->MaskEdit1, "12a3456789");
        QCOMPARE(panel_->MaskEdit1->text(), QString("12345"));
    }

    void socketButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QStringList>("memo1");
        // The payload is a leading 00 byte, then the local and remote ports as big-endian words
        // (65000 = FD E8), then the four address bytes of 127.0.0.1.
        QTest::newRow("create, defaults")
            << "suiButton3" << "65000" << "127.0.0.1" << kAck
            << Req(0x0060, Hex("00 FD E8 FD E8 7F 00 00 01")) << QStringList{"Socket创建成功"};
        // The invalid address gives no bytes, so the frame ends after the two ports. The refusal
        // reply gives the plain failure line.
        QTest::newRow("create, 256.1.1.1 goes without address")
            << "suiButton3" << "65000" << "256.1.1.1" << kNak
            << Req(0x0060, Hex("00 FD E8 FD E8")) << QStringList{"Socket创建失败"};
        QTest::newRow("create, 1.2.3 goes without address")
            << "suiButton3" << "65000" << "1.2.3" << kAck << Req(0x0060, Hex("00 FD E8 FD E8"))
            << QStringList{"Socket创建成功"};
        // 99999 is 0x1869F. Only the low 16 bits, 86 9F, go into the frame.
        QTest::newRow("create, port 99999 as its low 16 bits")
            << "suiButton3" << "99999" << "127.0.0.1" << kAck
            << Req(0x0060, Hex("00 86 9F FD E8 7F 00 00 01")) << QStringList{"Socket创建成功"};
        // Connect sends only the local port.
        QTest::newRow("connect") << "suiButton4" << "65000" << "" << kAck << Req(0x0061, Hex("FD E8"))
                                 << QStringList{"TCP连接成功"};
        // The reply is a well-formed frame with length word 5 (command word F0, one payload byte).
        // It is reported with the -2 no-response text.
        QTest::newRow("connect, length 5")
            << "suiButton4" << "65000" << "" << Req(0x00F0, "x") << Req(0x0061, Hex("FD E8"))
            << QStringList{"TCP连接失败，设备无响应！"};
        // Disconnect takes its port from MaskEdit1 too, so 1 goes out as 00 01.
        QTest::newRow("disconnect") << "suiButton7" << "1" << "" << kNak << Req(0x0064, Hex("00 01"))
                                    << QStringList{"TCP断开失败"};
        QTest::newRow("close") << "suiButton8" << "65000" << "" << kAck << Req(0x0065, Hex("FD E8"))
                               << QStringList{"Socket关闭成功"};
        // The body bytes 00 04 00 F0 add up to F4, but the frame carries F5, so close reports the
        // -4 checksum text.
        QTest::newRow("close, bad checksum")
            << "suiButton8" << "65000" << "" << Hex("AA 55 00 04 00 F0 00 F5") << Req(0x0065, Hex("FD E8"))
            << QStringList{"Socket关闭失败，返回帧校验错误！"};
    }
    void socketButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, local);
        QFETCH(QString, address);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, request);
        QFETCH(QStringList, memo1);
        TestDialogs dialogs;
        panel_->MaskEdit1->setText(local);
        if (!address.isEmpty())
            panel_->Edit2->setText(address);
        // panel3 is preset so the check after the click shows that socket buttons leave the status
        // panel alone.
        rig_->host.panel3 = "before";
        // The exchange finishes inside click(). The frames and memo line are compared right after
        // it, with no waiting.
        device_->replies.enqueue(reply);
        // Buttons are found by object name, so each data row's name must match a child of the
        // panel. The next check stops on a miss.
        auto *b = panel_->findChild<QPushButton *>(button);
        QVERIFY(b);
        b->click();
        QCOMPARE(device_->frames, QList<QByteArray>{request});
        QCOMPARE(rig_->host.memo1, memo1);
        QCOMPARE(rig_->host.panel3, QString("before")); // the panel is not touched
        QVERIFY(dialogs.calls.isEmpty());
    }

    // A bad header from the device (-3) gives the B-family "参数错误" line.
    void createBadHeader()
    {
        TestDialogs dialogs;
        // These eight bytes do not start with AA 55. The result is -3, which takes the
        // parameter-error ending.
        device_->replies.enqueue(Hex("12 34 56 78 9A BC DE F0"));
        panel_->suiButton3->click();
        QCOMPARE(rig_->host.memo1, QStringList{"Socket创建失败，参数错误！"});
    }

    // A port field without a digit fails the conversion: error box, nothing sent.
    void emptyPortField_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::newRow("create, local") << "suiButton3" << "MaskEdit1";
        QTest::newRow("create, remote") << "suiButton3" << "MaskEdit2";
        QTest::newRow("connect") << "suiButton4" << "MaskEdit1";
        QTest::newRow("close") << "suiButton8" << "MaskEdit1";
    }
    void emptyPortField()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        TestDialogs dialogs;
        // Clearing either port field is enough. The conversion fails before any frame is built.
        panel_->findChild<QLineEdit *>(field)->clear();
        panel_->findChild<QPushButton *>(button)->click();
        // The message quotes the empty text as two single quotes.
        QCOMPARE(dialogs.Errors(), QStringList{"'' is not a valid integer value"});
        // Take is called before received is read, as in the other tests, so any bytes that reached
        // the device are counted.
        device_->Take();
        QVERIFY(device_->received.isEmpty());
        QVERIFY(rig_->host.memo1.isEmpty());
    }

    // No channel open: the serial error in the error box, no line.
    void socketButtonNoChannel()
    {
        TestDialogs dialogs;
        // With the port closed, the serial layer's own message reaches the error box.
        rig_->channel.Serial.Close();
        panel_->suiButton4->click();
        QCOMPARE(dialogs.Errors(), QStringList{"Device not opened."});
        QVERIFY(rig_->host.memo1.isEmpty());
    }

    // Ten repetitions against a device that answers none: ten frames, twenty
    // bytes counted, one send line ending in [10次], the input emptied.
    void sendRepeatedNoAnswers()
    {
        // The fake clock lets the ten reply waits run out without real delay.
        FakeClock clock; // ten waits for a device that never answers
        TestDialogs dialogs;
        panel_->Memo5->setPlainText("AB");
        panel_->ComboBox4->setCurrentText("10");
        // The count starts at 3. Each of the ten repetitions adds the 2 data bytes, giving 23:
        // bytes are counted even when the device never answers.
        rig_->state.TxByteCount = 3;
        panel_->Button11->click();
        // Length 8 covers the word 00 62, two zero bytes, data 41 42 and the sum. 08+62+41+42 =
        // ED.
        const QByteArray frame = Hex("AA 55 00 08 00 62 00 00 41 42 00 ED");
        QCOMPARE(device_->frames, QList<QByteArray>(10, frame));
        QCOMPARE(rig_->state.TxByteCount, 23);
        // One send line covers all ten repetitions and ends with the count in brackets.
        QCOMPARE(rig_->host.memo4.size(), 1);
        QVERIFY(rig_->host.memo4[0].endsWith(" 发送数据：AB[10次]"));
        // Each failed repetition adds its own memo1 line. panel3 holds the same text once.
        QCOMPARE(rig_->host.memo1, QStringList(10, "[数据发送失败，设备无响应！]"));
        QCOMPARE(rig_->host.panel3, QString("[数据发送失败，设备无响应！]"));
        // Failures for lack of an answer still empty the input, unlike the channel error in
        // sendNoChannel, which keeps it.
        QVERIFY(panel_->Memo5->toPlainText().isEmpty());
        QVERIFY(panel_->Memo7->toPlainText().isEmpty());
        QVERIFY(dialogs.calls.isEmpty());
    }

    // Each repetition waits for its acknowledgement, then 200 ms more, the
    // last one too. The first acknowledgement waits on the line before the
    // frame goes out, so the wait takes it at its first read; the next frame
    // cannot then reach the device sooner than the 410 ms of silence that end
    // the reply plus the 200 ms after the acknowledgement was written
    // (measured at the device end, a bound that load only makes safer). Two
    // presses of one repetition each keep the test short (the smallest
    // counts the box offers are 1 and 10).
    void sendsArePaced()
    {
        // Now and frameTimes share one clock. The acknowledgement is written before the first
        // press, so it is already on the line when the wait starts.
        const qint64 ackAt = device_->Now();
        QVERIFY(device_->Write(kAck));
        panel_->Memo5->setPlainText("AB");
        panel_->Button11->click();
        // The second press finds its acknowledgement queued as a reply to the frame it sends.
        device_->replies << kAck;
        panel_->Memo5->setPlainText("AB");
        panel_->Button11->click();
        QCOMPARE(device_->frames, QList<QByteArray>(2, Req(0x0062, Hex("00 00 41 42"))));
        // The difference is divided by 1e6 to turn it into milliseconds.
        const double afterAckMs = double(device_->frameTimes[1] - ackAt) / 1e6;
        // 600 ms sits 10 ms under the 410 + 200 ms described above.
        QVERIFY2(afterAckMs >= 600, qPrintable(QString("second frame %1 ms after the first ack").arg(afterAckMs)));
        QCOMPARE(rig_->host.memo1, QStringList(2, "[数据发送成功]"));
        QCOMPARE(rig_->host.memo4.size(), 2);
        // Two presses of one repetition, each 2 data bytes, give 4.
        QCOMPARE(rig_->state.TxByteCount, 4);
    }

    // HEX mode: the line shows the bytes in braces, then as text.
    void sendHex()
    {
        // In HEX mode Memo7 shows the typed characters' codes: 4142 becomes 34 31 34 32.
        panel_->CheckBox3->setChecked(true);
        panel_->Memo5->setPlainText("4142");
        QCOMPARE(panel_->Memo7->toPlainText(), QString("34313432"));
        device_->replies.enqueue(kAck);
        panel_->Button11->click();
        QCOMPARE(device_->frames, QList<QByteArray>{Req(0x0062, Hex("00 00 41 42"))});
        QCOMPARE(rig_->host.memo1, QStringList{"[数据发送成功]"});
        QCOMPARE(rig_->host.memo4.size(), 1);
        // The line shows the sent bytes in braces, then the same bytes as text, then the
        // repetition count.
        QVERIFY(rig_->host.memo4[0].endsWith(" 发送数据：{41 42 }AB[1次]"));
        // The count is the 2 decoded bytes, not the 4 typed characters.
        QCOMPARE(rig_->state.TxByteCount, 2);
    }

    void sendEmptyMemo()
    {
        // An empty input sends no frame, writes no line and counts nothing.
        panel_->Button11->click();
        device_->Take();
        QVERIFY(device_->received.isEmpty());
        QVERIFY(rig_->host.memo4.isEmpty());
        QCOMPARE(rig_->state.TxByteCount, 0);
    }

    // The send fails on the channel: no count, no line, the input stays.
    void sendNoChannel()
    {
        TestDialogs dialogs;
        rig_->channel.Serial.Close();
        panel_->Memo5->setPlainText("AB");
        panel_->Button11->click();
        // A channel error counts nothing, writes no line and keeps the input, unlike a send the
        // device does not answer.
        QCOMPARE(dialogs.Errors(), QStringList{"Device not opened."});
        QCOMPARE(rig_->state.TxByteCount, 0);
        QVERIFY(rig_->host.memo4.isEmpty());
        QCOMPARE(panel_->Memo5->toPlainText(), QString("AB"));
    }

    void receive_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QStringList>("memo4");
        QTest::addColumn<int>("rx");
        // The first two payload bytes are the socket number as a big-endian word: 00 05 is 5, FD
        // E8 is 65000. The rest is data, and only the data is counted, here 5 bytes.
        QTest::newRow("hello on socket 5") << Hex("00 05 68 65 6C 6C 6F") << QStringList{"从Socket[5]收到数据:hello"} << 5;
        QTest::newRow("socket 65000") << Hex("FD E8 41") << QStringList{"从Socket[65000]收到数据:A"} << 1;
        // With no data after the socket number, no line is written and nothing is counted.
        QTest::newRow("exactly two bytes") << Hex("00 05") << QStringList{} << 0;
        // Received data is shown as text even with HEX mode on, which every row sets.
        QTest::newRow("hex mode shows text") << Hex("00 00 41 42") << QStringList{"从Socket[0]收到数据:AB"} << 2;
    }
    void receive()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QStringList, memo4);
        QFETCH(int, rx);
        panel_->CheckBox3->setChecked(true);
        rig_->state.RxByteCount = 10;
        rig_->host.panel3 = "before";
        device_->replies.enqueue(SockDataReply(payload));
        panel_->Button13->click();
        // The receive request carries two zero bytes under command word 0063.
        QCOMPARE(device_->frames, QList<QByteArray>{Req(0x0063, Hex("00 00"))});
        QCOMPARE(rig_->host.memo4, memo4);
        QCOMPARE(rig_->state.RxByteCount, 10 + rx);
        QCOMPARE(rig_->host.panel3, QString("before"));
        QVERIFY(rig_->host.memo1.isEmpty());
    }

    // A failed receive shows its text and writes no line.
    void receiveFailure()
    {
        device_->replies.enqueue(kAck);
        panel_->Button13->click();
        // An acknowledgement answering the receive request gives the illegal-command-word text on
        // panel3. memo4 and the count stay untouched.
        QCOMPARE(rig_->host.panel3, QString("[数据读取失败，返回数据包命令字非法！]"));
        QVERIFY(rig_->host.memo4.isEmpty());
        QCOMPARE(rig_->state.RxByteCount, 0);
    }

    void memo5Keys_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("text mode keeps all") << false << "xyZ1 g" << "xyZ1 g";
        // Only 0, a, 9, F and B pass. g, Z, blank, x and - are dropped. Backspace still removes
        // the last kept character.
        QTest::newRow("hex mode, digits and A-F either case") << true << "0a9FgZ x-B" << "0a9FB";
    }
    void memo5Keys()
    {
        QFETCH(bool, hex);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        panel_->CheckBox3->setChecked(hex);
        QTest::keyClicks(panel_->Memo5, typed);
        QCOMPARE(panel_->Memo5->toPlainText(), kept);
        QTest::keyClick(panel_->Memo5, Qt::Key_Backspace);
        QCOMPARE(panel_->Memo5->toPlainText(), kept.chopped(1));
    }

    // Delete edits in every mode, also where the platform gives it the
    // character 7F; a key press that types several characters is kept only
    // when the control takes them all; text an input method commits is
    // filtered as typed text is. A key goes in at the start of the text, an
    // input method's text at its end.
    void deleteAndInputMethodText_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("key");    // the key press's text ("" for none)
        QTest::addColumn<QString>("commit"); // an input method's text ("" for none)
        QTest::addColumn<QString>("after");
        const QString del = QStringLiteral("\x7f");
        QTest::newRow("Memo5 hex: Delete") << "Memo5" << true << "41a" << del << "" << "1a";
        QTest::newRow("Memo5 text: Delete") << "Memo5" << false << "41a" << del << "" << "1a";
        QTest::newRow("Edit4 hex: Delete") << "Edit4" << true << "4B" << del << "" << "B";
        QTest::newRow("Edit4 text: Delete") << "Edit4" << false << "4B" << del << "" << "B";
        // The g makes the whole key press fail, so its 4 is not inserted either.
        QTest::newRow("Memo5 hex: one key, 4 and g") << "Memo5" << true << "41a" << "4g" << "" << "41a";
        // Both characters are hex, so they go in at the cursor, which is at the start.
        QTest::newRow("Memo5 hex: one key, 4 and F") << "Memo5" << true << "41a" << "4F" << "" << "4F41a";
        // Edit4 refuses the lower-case a even in text mode, so the whole key press is dropped.
        QTest::newRow("Edit4: one key, 4 and a") << "Edit4" << false << "" << "4a" << "" << "";
        // Committed text is filtered per character: only 4 survives and is appended at the end.
        QTest::newRow("Memo5 hex: input method") << "Memo5" << true << "41a" << "" << QStringLiteral("中4g") << "41a4";
        QTest::newRow("Memo5 text: input method")
            << "Memo5" << false << "41a" << "" << QStringLiteral("中4g") << QStringLiteral("41a中4g");
        // Only B passes the Edit4 test.
        QTest::newRow("Edit4: input method") << "Edit4" << false << "" << "" << QStringLiteral("中aB") << "B";
    }
    void deleteAndInputMethodText()
    {
        QFETCH(QString, control);
        QFETCH(bool, hex);
        QFETCH(QString, before);
        QFETCH(QString, key);
        QFETCH(QString, commit);
        QFETCH(QString, after);
        panel_->CheckBox3->setChecked(hex);
        const bool memo = control == "Memo5";
        QWidget *target = memo ? static_cast<QWidget *>(panel_->Memo5) : panel_->Edit4;
        const auto text = [&] { return memo ? panel_->Memo5->toPlainText() : panel_->Edit4->text(); };
        if (memo)
            panel_->Memo5->setPlainText(before);
        else
            panel_->Edit4->setText(before);
        if (!key.isEmpty()) {
            if (memo)
                panel_->Memo5->moveCursor(QTextCursor::Start);
            else
                panel_->Edit4->setCursorPosition(0);
            // Only 7F is sent as Key_Delete. Other text goes with Key_unknown, so the event's text
            // alone decides the outcome.
            const Qt::Key code = key == QStringLiteral("\x7f") ? Qt::Key_Delete : Qt::Key_unknown;
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, key);
            QApplication::sendEvent(target, &press);
        }
        if (!commit.isEmpty()) {
            if (memo)
                panel_->Memo5->moveCursor(QTextCursor::End);
            else
                panel_->Edit4->end(false);
            // Empty preedit text and no attributes, so only the commit string carries text.
            QInputMethodEvent typed(QString(), {});
            typed.setCommitString(commit);
            QApplication::sendEvent(target, &typed);
        }
        QCOMPARE(text(), after);
    }

    void edit4AndButton2()
    {
        // Only digits and upper-case A-F, in either mode.
        QVERIFY(TSocketPanel::Edit4KeyPress('A') && TSocketPanel::Edit4KeyPress('9'));
        QVERIFY(!TSocketPanel::Edit4KeyPress('a') && !TSocketPanel::Edit4KeyPress('G'));
        // Backspace (code 8) is accepted, so the field can still be edited.
        QVERIFY(TSocketPanel::Edit4KeyPress(QChar(8)));
        panel_->Memo5->setPlainText("x");
        panel_->Edit4->setText("41");
        // Edit4's hex 41 is appended to Memo5 as the character A. Memo7 then shows the codes of
        // xA, 78 41.
        panel_->Button2->click();
        QCOMPARE(panel_->Memo5->toPlainText(), QString("xA"));
        QCOMPARE(panel_->Memo7->toPlainText(), QString("7841"));
    }

    // The caption follows the mode; the text stays.
    void checkBox3Caption()
    {
        panel_->Memo5->setPlainText("hello");
        // Each click toggles HEX mode, and the caption switches between the two forms.
        panel_->CheckBox3->click();
        QCOMPARE(panel_->GroupBox6->title(), QString("文字输入窗口[HEX模式]"));
        panel_->CheckBox3->click();
        QCOMPARE(panel_->GroupBox6->title(), QString("文字输入窗口(文本模式)"));
        QCOMPARE(panel_->Memo5->toPlainText(), QString("hello"));
    }

    // Create, connect, send and receive through the simulated DTU's loopback
    // socket; then close it.
    void roundTripThroughDtuSim()
    {
        // This test uses the simulator's pty instead of the rig's fake device, so the started rig
        // is torn down first.
        panel_.reset();
        StopRig();
        QString error;
        auto sim = DtuSim::StartPty(&error);
        QVERIFY2(sim, qPrintable(error));
        // The port goes before the simulator's pty, also when the test ends
        // early.
        const auto rigFirst = qScopeGuard([this] {
            panel_.reset();
            rig_.reset();
        });
        // A new rig is built without StartRig, and its serial port is opened on the simulator's
        // slave path.
        rig_ = std::make_unique<LinkRig>();
        QVERIFY(rig_->OpenSerial(sim->SlavePath()));
        MakePanel();
        TestDialogs dialogs;
        panel_->suiButton3->click();
        panel_->suiButton4->click();
        panel_->Memo5->setPlainText("AB");
        panel_->Button11->click();
        panel_->Button13->click();
        panel_->suiButton8->click();
        QCOMPARE(rig_->host.memo1, (QStringList{"Socket创建成功", "TCP连接成功", "[数据发送成功]", "Socket关闭成功"}));
        // memo4 gets one send line and one receive line.
        QCOMPARE(rig_->host.memo4.size(), 2);
        // The loopback socket returns the sent AB on socket 0, so 2 bytes are counted each way.
        QCOMPARE(rig_->host.memo4[1], QString("从Socket[0]收到数据:AB"));
        QCOMPARE(rig_->state.RxByteCount, 2);
        QCOMPARE(rig_->state.TxByteCount, 2);
        // Closing the socket leaves the simulated device with no sockets.
        QVERIFY(sim->Device().Sockets().empty());
        QVERIFY(dialogs.calls.isEmpty());
    }
};

QTEST_MAIN(TestSocketPanel)
#include "test_socketpanel.moc"
