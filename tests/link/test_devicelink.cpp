// Frame building with the real script engine, the reply wait and the reply
// readers, on a pseudo-terminal and on TCP links at 127.0.0.11:8888 and
// 127.0.0.70:8888. The pty tests run on the fake clock: time-outs and
// silences are checked to the millisecond; the TCP tests run on the real
// clock, but for a flood, whose end the clock alone decides.
#include "link/devicelink.h"
#include "common/dialogs.h"
#include "link/frame.h"
#include "tests/link/ptylinktest.h"
#include "catalogue/tform1.h"
#include "tests/support/windowparts.h"
#include "catalogue/scriptengine.h"
#include "common/statuspanels.h"

#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

namespace {
const QHostAddress kDeviceAddress(QStringLiteral("127.0.0.11"));
const QHostAddress kFloodAddress(QStringLiteral("127.0.0.70"));
} // namespace

class TestDeviceLink : public PtyLinkTest
{
    Q_OBJECT
    TDeviceLink &Link() { return *Parts(f_->w).Link; }

    // Sends a request frame on the data channel.
    void Send(quint16 word, const QByteArray &payload = {}) { Link().ChannelSend(Link().BuildFrame(word, payload)); }

    void ConnectTcp(TcpDevice &device)
    {
        UseRealClock();
        QVERIFY(device.IsListening());
        W().Channel.Socket.Host = kDeviceAddress.toString();
        W().Channel.Socket.Port = 8888;
        W().Channel.Socket.Open();
        QTRY_VERIFY(W().Channel.Socket.IsConnected());
        QTRY_COMPARE(device.code, QByteArray("807394"));
    }

    // Opens the serial port at a rate and a data format such as "8E1";
    // false, with the test failed, when it cannot be opened.
    [[nodiscard]] bool OpenSerialAs(int baud, const QString &format)
    {
        TXComm &serial = W().Channel.Serial;
        serial.DeviceName = pty_->Path();
        serial.BaudRate = baud;
        serial.DataBits = format[0] == '7' ? QSerialPort::Data7 : QSerialPort::Data8;
        serial.Parity = format[1] == 'E' ? QSerialPort::EvenParity
                        : format[1] == 'O' ? QSerialPort::OddParity : QSerialPort::NoParity;
        serial.StopBits = format[2] == '2' ? QSerialPort::TwoStop : QSerialPort::OneStop;
        return OpenOrFail(serial);
    }

    // A device on the TCP link while the fake clock stays installed: the
    // link's bytes arrive on their own time, so only for a test whose
    // outcome the clock alone decides (a flood).
    std::unique_ptr<TcpDevice> ConnectTcpOnTheFakeClock()
    {
        auto device = std::make_unique<TcpDevice>(kFloodAddress);
        [&] {
            QVERIFY(device->IsListening());
            W().Channel.Socket.Host = kFloodAddress.toString();
            W().Channel.Socket.Open();
            QTRY_VERIFY(W().Channel.Socket.IsConnected());
            QTRY_COMPARE(device->code, QByteArray("807394"));
        }();
        return device;
    }

    // The device writes bytes when the fake clock reaches ms.
    void WriteAt(qint64 ms, const QByteArray &bytes)
    {
        Clock().At(ms, [this, bytes] { pty_->Write(bytes); });
    }
    // One of the readers by name: its result as a number or bytes.
    QVariant Read(const QString &reader)
    {
        if (reader == "WaitAck") return Link().WaitAck();
        if (reader == "WaitAckShort") return Link().WaitAckShort();
        if (reader == "ReadStatusReply") return Link().ReadStatusReply();
        if (reader == "ReadSignalReply") return Link().ReadSignalReply();
        if (reader == "ReadDataReply") return Link().ReadDataReply();
        qFatal("unknown reader");
    }

private slots:
    void init()
    {
        QVERIFY(StartWindowAndPty(Time::Fake));
    }
    void cleanup() { StopWindowAndPty(); }

    // ---- BuildFrame -----------------------------------------------------------------

    void buildFrame_data()
    {
        QTest::addColumn<QString>("prevCmd");
        QTest::addColumn<int>("word");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("example script, set 0040") << QString() << 0x0040 << Hex("01")
                                                   << Hex("AA 55 00 05 00 40 01 00 46") << QByteArray();
        QTest::newRow("state word, no payload") << QString() << 0xE004 << QByteArray()
                                                << Hex("AA 55 00 04 E0 04 00 E8") << QByteArray();
        QTest::newRow("prefix 0102") << "return \"0102\";" << 0x0040 << Hex("01")
                                     << Hex("AA 55 00 07 01 02 00 40 01 00 4B") << Hex("01 02");
        QTest::newRow("empty result") << "return \"\";" << 0xE050 << Hex("00")
                                      << Hex("AA 55 00 05 E0 50 00 01 35") << QByteArray();
        QTest::newRow("one character") << "return \"7\";" << 0xE050 << Hex("00")
                                       << Hex("AA 55 00 05 E0 50 00 01 35") << QByteArray();
        QTest::newRow("number result") << "return 12;" << 0xE050 << Hex("00")
                                       << Hex("AA 55 00 06 12 E0 50 00 01 48") << Hex("12");
    }
    void buildFrame()
    {
        QFETCH(QString, prevCmd);
        QFETCH(int, word);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, prefix);
        if (!prevCmd.isEmpty())
            W().State.ScriptEngine->Eval("function PrevCmd() { " + prevCmd + " }");
        W().State.CmdPrefix = "old";
        QCOMPARE(Link().BuildFrame(quint16(word), payload), frame);
        QCOMPARE(W().State.CmdPrefix, prefix);
        // Nothing is sent by building a frame.
        QVERIFY(Parts(W()).Memo1->toPlainText().isEmpty());
    }

    void buildFrameScriptError()
    {
        W().State.ScriptEngine->Eval("function PrevCmd() { return \"0102\"; }");
        Link().BuildFrame(0x0040, Hex("01"));
        W().State.ScriptEngine->Eval("function PrevCmd() { throw new Error(\"no prefix today\"); }");
        const QString message = ThrownMessage([&] { Link().BuildFrame(0x0040, Hex("01")); });
        QVERIFY2(message.contains("no prefix today"), qPrintable(message));
        QCOMPARE(W().State.CmdPrefix, Hex("01 02"));
    }

    // The length field has 16 bits: the longest frame is built, a longer
    // one is refused with a message and nothing is sent.
    void buildFrameLengthLimit()
    {
        W().State.ScriptEngine->Eval("function PrevCmd() { return \"0102\"; }");
        const QByteArray longest = Link().BuildFrame(0x0040, QByteArray(65529, '\x11'));
        QCOMPARE(longest.size(), 65535 + 4);
        QCOMPARE(longest.mid(2, 2), Hex("FF FF"));
        const QString message = ThrownMessage([&] { Link().BuildFrame(0x0040, QByteArray(65530, '\x11')); });
        QVERIFY2(message.contains("65536"), qPrintable(message));
        QVERIFY(Parts(W()).Memo1->toPlainText().isEmpty());
    }

    void frameLogs_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("logged");
        QTest::newRow("level 0") << 0 << false;
        QTest::newRow("level 1") << 1 << true;
        QTest::newRow("level 2") << 2 << false;
    }
    void frameLogs()
    {
        QFETCH(int, level);
        QFETCH(bool, logged);
        QVERIFY(f_->OpenSerial(pty_->Path()));
        pty_->AnswerWith(ReplyFrames::kAck);
        W().State.AdminLevel = level;
        Send(0xE004);
        QCOMPARE(Link().WaitAck(), 0);
        Link().SendRaw("AB");
        const QStringList expected{QStringLiteral("下行：AA 55 00 04 E0 04 00 E8 "),
                                   QStringLiteral("上行：AA 55 00 04 00 F0 00 F4 "),
                                   QStringLiteral("下行：41 42 ")};
        QCOMPARE(f_->MemoLines(), logged ? expected : QStringList());
    }

    // ---- Readers ----------------------------------------------------------------------

    void waitAck_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::newRow("ack") << ReplyFrames::kAck << 0;
        QTest::newRow("stray bytes before ack") << Hex("00 13") + ReplyFrames::kAck << 0;
        QTest::newRow("refusal") << ReplyFrames::kNak << -1;
        QTest::newRow("ack with checksum 00 F5") << Hex("AA 55 00 04 00 F0 00 F5") << -4;
        QTest::newRow("well-formed L 5") << Hex("AA 55 00 05 00 F0 01 00 F6") << -2;
        QTest::newRow("no header at all") << Hex("12 34 56") << -3;
        QTest::newRow("truncated ack") << Hex("AA 55 00 04 00") << -2;
        QTest::newRow("silence") << QByteArray() << -2;
    }
    void waitAck()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        QVERIFY(f_->OpenSerial(pty_->Path()));
        if (!reply.isEmpty())
            pty_->AnswerWith(reply);
        Send(0x0040, Hex("01"));
        QCOMPARE(Link().WaitAck(), result);
        QCOMPARE(pty_->frames, QList<QByteArray>{Hex("AA 55 00 05 00 40 01 00 46")});
    }

    // Each reader waits its own time for the first bytes, reading every
    // 100 ms from its start: a silent device gives up exactly at the
    // time-out, an answer there by the last read (100 ms before) is taken,
    // one a millisecond later is not.
    void readerTimeouts_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("answerAtMs"); // -1: silent device
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QVariant>("good");   // the result of the answer
        QTest::addColumn<QVariant>("failed"); // the result without it
        struct Reader
        {
            const char *name;
            int timeoutMs;
            QByteArray answer;
            QVariant good, failed;
        };
        const Reader readers[] = {
            {"WaitAck", 3000, ReplyFrames::kAck, 0, -2},
            {"WaitAckShort", 500, ReplyFrames::kAck, 0, -2},
            {"ReadStatusReply", 4000, Hex("AA 55 00 05 E0 04 05 00 EE"), 5, -2},
            {"ReadSignalReply", 10000, Hex("AA 55 00 05 E0 23 1F 01 27"), 31, -2},
            {"ReadDataReply", 4000, Hex("AA 55 00 08 C1 05 56 31 2E 30 01 B3"), QByteArray("V1.0"), QByteArray()},
        };
        for (const Reader &r : readers) {
            QTest::addRow("%s, silent", r.name) << r.name << r.timeoutMs << -1 << r.answer << r.good << r.failed;
            QTest::addRow("%s, answer at the last read", r.name)
                << r.name << r.timeoutMs << r.timeoutMs - 100 << r.answer << r.good << r.failed;
            QTest::addRow("%s, answer 1 ms after the last read", r.name)
                << r.name << r.timeoutMs << r.timeoutMs - 99 << r.answer << r.good << r.failed;
        }
    }
    void readerTimeouts()
    {
        QFETCH(QString, reader);
        QFETCH(int, timeoutMs);
        QFETCH(int, answerAtMs);
        QFETCH(QByteArray, answer);
        QFETCH(QVariant, good);
        QFETCH(QVariant, failed);
        QVERIFY(f_->OpenSerial(pty_->Path()));
        if (answerAtMs >= 0)
            WriteAt(answerAtMs, answer);
        const bool taken = answerAtMs >= 0 && answerAtMs <= timeoutMs - 100;
        QCOMPARE(Read(reader), taken ? good : failed);
        // A reply ends 41 polls of 10 ms after its last byte.
        QCOMPARE(Clock().NowMs(), taken ? answerAtMs + 410 : timeoutMs);
        QCOMPARE(Clock().pauses, taken ? answerAtMs / 100 + 41 : timeoutMs / 100);
    }

    void readByteReplies_data()
    {
        QTest::addColumn<bool>("signal");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("shown");
        const QString noText;
        QTest::newRow("state 5") << false << Hex("AA 55 00 05 E0 04 05 00 EE") << 5 << noText;
        QTest::newRow("state, then a second frame") << false << Hex("AA 55 00 05 E0 04 05 00 EE") + ReplyFrames::kAck
                                                    << -2 << noText;
        QTest::newRow("state, wrong word")
            << false << Hex("AA 55 00 05 E0 05 05 00 EF") << -3 << QStringLiteral("[状态读取失败，返回数据包命令字非法！]");
        QTest::newRow("state, bad checksum") << false << Hex("AA 55 00 05 E0 04 05 00 EF") << -4 << noText;
        QTest::newRow("state, stray byte first") << false << Hex("00") + Hex("AA 55 00 05 E0 04 05 00 EE") << -3
                                                 << noText;
        QTest::newRow("signal 31") << true << Hex("AA 55 00 05 E0 23 1F 01 27") << 31 << noText;
        QTest::newRow("signal, state word")
            << true << Hex("AA 55 00 05 E0 04 05 00 EE") << -3 << QStringLiteral("[信号读取失败，返回数据包命令字非法！]");
    }
    void readByteReplies()
    {
        QFETCH(bool, signal);
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        QFETCH(QString, shown);
        QVERIFY(f_->OpenSerial(pty_->Path()));
        pty_->AnswerWith(reply);
        Send(signal ? FrameWord::kSignal : FrameWord::kState);
        QCOMPARE(signal ? Link().ReadSignalReply() : Link().ReadStatusReply(), result);
        QCOMPARE(Parts(W()).StatusBar1->PanelText(3), shown);
        QCOMPARE(f_->MemoLines(), shown.isEmpty() ? QStringList() : QStringList{shown});
    }

    void readDataReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("version") << Hex("AA 55 00 08 C1 05 56 31 2E 30 01 B3") << QByteArray("V1.0");
        QTest::newRow("clock") << Hex("AA 55 00 17 E0 0E 32 30 32 34 2D 30 31 2D 30 35 20 30 38 3A 30 39 3A 30 37 04 B9")
                               << QByteArray("2024-01-05 08:09:07");
        QTest::newRow("bad checksum") << Hex("AA 55 00 08 C1 05 56 31 2E 30 01 B4") << QByteArray();
        QTest::newRow("stray byte first") << Hex("00 AA 55 00 08 C1 05 56 31 2E 30 01 B3") << QByteArray();
        QTest::newRow("shorter than L says") << Hex("AA 55 00 08 C1 05 56 31") << QByteArray();
    }
    void readDataReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, data);
        QVERIFY(f_->OpenSerial(pty_->Path()));
        pty_->AnswerWith(reply);
        Send(0xC005);
        QCOMPARE(Link().ReadDataReply(), data);
    }

    // ---- The wait -------------------------------------------------------------------

    void replyInPieces_data()
    {
        QTest::addColumn<QList<int>>("times"); // ms on the clock
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QByteArray>("collected");
        QTest::newRow("short gaps: one reply")
            << QList<int>{0, 150, 300} << QByteArrayList{Hex("AA 55 00"), Hex("04 00 F0"), Hex("00 F4")}
            << ReplyFrames::kAck;
        QTest::newRow("long gap ends the collection")
            << QList<int>{0, 2000} << QByteArrayList{Hex("AA 55 00 04"), Hex("00 F0 00 F4")} << Hex("AA 55 00 04");
        QTest::newRow("two frames in one collection")
            << QList<int>{0, 100} << QByteArrayList{Hex("AA 55 00 05 E0 04 05 00 EE"), ReplyFrames::kAck}
            << Hex("AA 55 00 05 E0 04 05 00 EE") + ReplyFrames::kAck;
    }
    void replyInPieces()
    {
        QFETCH(QList<int>, times);
        QFETCH(QByteArrayList, pieces);
        QFETCH(QByteArray, collected);
        QVERIFY(f_->OpenSerial(pty_->Path()));
        pty_->onFrame = [&](const QByteArray &) {
            for (int i = 0; i < pieces.size(); ++i)
                WriteAt(times[i], pieces[i]);
        };
        Send(0x0040, Hex("01"));
        QCOMPARE(Link().WaitReply(3000), collected);
    }

    // The second phase reads every 10 ms from the read that brought the
    // first bytes and ends after 41 empty reads in a row: a piece at the
    // 41st read after the last bytes is joined to the reply, one later is
    // the start of the next collection.
    void silenceEndsTheReply_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("joined");
        QTest::newRow("40 polls") << 400 << true;
        QTest::newRow("41 polls: at the last read") << 410 << true;
        QTest::newRow("1 ms after the last read") << 411 << false;
        QTest::newRow("42 polls") << 420 << false;
        QTest::newRow("151 polls") << 1510 << false;
    }
    void silenceEndsTheReply()
    {
        QFETCH(int, gapMs);
        QFETCH(bool, joined);
        QVERIFY(f_->OpenSerial(pty_->Path()));
        const QByteArray first = Hex("AA 55 00"), second = Hex("04 00 F0 00 F4");
        WriteAt(50, first); // taken by the read at 100 ms
        WriteAt(100 + gapMs, second);
        QCOMPARE(Link().WaitReply(3000), joined ? first + second : first);
        QCOMPARE(Clock().NowMs(), joined ? 100 + gapMs + 410 : 100 + 410);
        if (!joined) // the rest waits for the next collection
            QCOMPARE(Link().WaitReply(3000), second);
    }

    // A device that never stops sending is not answering: the wait ends
    // its time-out plus the overrun limit after it began, with nothing, so
    // the reader's result is -2. A reply whose silence comes in time ends as
    // any reply.
    void floodEndsAtTheLimit_data()
    {
        QTest::addColumn<int>("lastByteAtMs"); // -1: never stops
        QTest::addColumn<bool>("cut");
        const int limit = 3000 + TDeviceLink::kOverrunLimitMs;
        QTest::newRow("never stops") << -1 << true;
        QTest::newRow("silence ends at the limit") << limit - 410 << false;
        QTest::newRow("silence would end a read after the limit") << limit - 400 << true;
    }
    void floodEndsAtTheLimit()
    {
        QFETCH(int, lastByteAtMs);
        QFETCH(bool, cut);
        QVERIFY(f_->OpenSerial(pty_->Path()));
        // A byte at every read of the second phase, from 100 ms on.
        int sent = 0;
        Clock().At(100, [&] { pty_->Write("F"); ++sent; });
        Clock().At(100, [&] {
            Clock().Every(10, [&] {
                pty_->Write("F");
                ++sent;
                return lastByteAtMs < 0 || Clock().NowMs() < lastByteAtMs;
            });
        });
        const int limit = 3000 + TDeviceLink::kOverrunLimitMs;
        if (lastByteAtMs < 0) {
            QCOMPARE(Link().WaitAck(), -2);
        } else {
            const QByteArray reply = Link().WaitReply(3000);
            QCOMPARE(reply.size(), cut ? 0 : sent);
            QCOMPARE(sent, (lastByteAtMs - 100) / 10 + 1);
        }
        QCOMPARE(Clock().NowMs(), cut ? limit : lastByteAtMs + 410);
    }

    // The limit of a wait on each line: the longest frame's time at the
    // serial port's rate and data format and the 410 ms of silence after it,
    // never under 30 s; over the TCP link 30 s, also with a slow serial port
    // open beside it.
    void overrunLimitFollowsTheLine_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<int>("limitMs");
        QTest::newRow("1200 8N1: over 9 minutes") << 1200 << "8N1" << false << 546569;
        QTest::newRow("300 7E2: 40 minutes") << 300 << "7E2" << false << 2403507;
        QTest::newRow("2400 8O2") << 2400 << "8O2" << false << 328105;
        QTest::newRow("9600 8E1") << 9600 << "8E1" << false << 75507;
        QTest::newRow("19200 8N1") << 19200 << "8N1" << false << 34545;
        QTest::newRow("28800 8E1: 30 s") << 28800 << "8E1" << false << 30000;
        QTest::newRow("57600 8N1: 30 s") << 57600 << "8N1" << false << 30000;
        QTest::newRow("TCP, 1200 8N1 port open: 30 s") << 1200 << "8N1" << true << 30000;
    }
    void overrunLimitFollowsTheLine()
    {
        QFETCH(int, baud);
        QFETCH(QString, format);
        QFETCH(bool, tcp);
        QFETCH(int, limitMs);
        QVERIFY(OpenSerialAs(baud, format));
        std::unique_ptr<TcpDevice> device;
        if (tcp)
            device = ConnectTcpOnTheFakeClock();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(Link().OverrunLimitMs(), qint64(limitMs));
    }

    // A long reply on a slow line takes as long as the line needs: the
    // device sends no faster than the port's rate and data format allow,
    // from the read at 100 ms on, and the wait keeps it all, past the 30 s
    // of a fast line. At 1200 baud a 4 kB read-all reply takes 34 s.
    void slowLineKeepsALongReply_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("lineMs"); // the line's time for them
        QTest::newRow("1200 8N1, 4 kB read-all reply") << 1200 << "8N1" << 4096 << 34134;
        QTest::newRow("300 7E2, 1 kB") << 300 << "7E2" << 1024 << 37547;
        QTest::newRow("19200 8N1, the longest frame") << 19200 << "8N1" << 65539 << 34135;
    }
    void slowLineKeepsALongReply()
    {
        QFETCH(int, baud);
        QFETCH(QString, format);
        QFETCH(int, bytes);
        QFETCH(int, lineMs);
        QVERIFY(OpenSerialAs(baud, format));
        QCOMPARE(W().Channel.Serial.LineTimeMs(bytes), qint64(lineMs));
        QByteArray reply(bytes, '\0');
        for (int i = 0; i < bytes; ++i)
            reply[i] = char(i * 7);
        // The first byte at 100 ms, then every 100 ms the bytes the line
        // has carried by then; the last one lineMs after the first.
        int written = 0;
        const auto writeDue = [&] {
            const int due = int(std::min<qint64>(bytes, 1 + (Clock().NowMs() - 100) * (bytes - 1) / lineMs));
            pty_->Write(reply.mid(written, due - written));
            written = due;
            return written < bytes;
        };
        Clock().At(100, [&] {
            writeDue();
            Clock().Every(100, writeDue);
        });
        const QByteArray collected = Link().WaitReply(3000);
        QCOMPARE(written, bytes);
        QCOMPARE(collected.size(), reply.size());
        QVERIFY(collected == reply);
        // The silence after the last piece ended it, not the limit.
        const qint64 lastPieceMs = 100 + (lineMs + 99) / 100 * 100;
        QCOMPARE(Clock().NowMs(), lastPieceMs + 410);
    }

    // A device that never stops still ends the wait, at the limit of the
    // line it talks on: on a serial line where that is longer than 30 s, and
    // over the TCP link with a slow serial port open beside it.
    void floodEndsAtTheLineLimit_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<bool>("tcp");
        QTest::newRow("19200 8N1") << 19200 << false;
        QTest::newRow("TCP, 1200 8N1 port open") << 1200 << true;
    }
    void floodEndsAtTheLineLimit()
    {
        QFETCH(int, baud);
        QFETCH(bool, tcp);
        QVERIFY(OpenSerialAs(baud, "8N1"));
        std::unique_ptr<TcpDevice> device;
        DeviceEnd *end = pty_.get();
        if (tcp) {
            device = ConnectTcpOnTheFakeClock();
            if (QTest::currentTestFailed())
                return;
            end = device.get();
        }
        const qint64 limitMs = Link().OverrunLimitMs();
        QCOMPARE(limitMs, tcp ? 30000 : 34545);
        // A byte every 10 ms from 100 ms on: never a silence.
        Clock().At(100, [&] {
            Clock().Every(10, [&] {
                end->Write("F");
                return true;
            });
        });
        QCOMPARE(Link().WaitAck(), -2);
        // It ends at the first read (every 10 ms from 100 ms on) at or after
        // the limit.
        const qint64 limit = 3000 + limitMs;
        QCOMPARE(Clock().NowMs(), 100 + (limit - 100 + 9) / 10 * 10);
    }

    void waitReplyUnder100msReadsNothing()
    {
        QVERIFY(f_->OpenSerial(pty_->Path()));
        W().PollOff(); // keep the input poll from taking the bytes
        pty_->Write(ReplyFrames::kAck);
        QTRY_VERIFY(W().Channel.Serial.Port().bytesAvailable() > 0);
        QCOMPARE(Link().WaitReply(99), QByteArray());
        QCOMPARE(Link().WaitReply(0), QByteArray());
        QCOMPARE(Link().WaitReply(-5), QByteArray());
        QCOMPARE(Clock().pauses, 0); // at once: not a single read
        // The bytes are still there for the next wait.
        QCOMPARE(Link().WaitReply(3000), ReplyFrames::kAck);
        W().PollOn();
    }

    void pollOffDuringWait()
    {
        QVERIFY(f_->OpenSerial(pty_->Path()));
        W().PollOn(); // as after the window's activation
        QVERIFY(Parts(W()).Timer1->isActive());
        QList<bool> pollActive;
        pty_->onFrame = [&](const QByteArray &) {
            pollActive << Parts(W()).Timer1->isActive();
            Clock().After(50, [&] { pty_->Write(ReplyFrames::kAck); });
            Clock().After(200, [&] { pollActive << Parts(W()).Timer1->isActive(); });
        };
        Send(0x0040, Hex("01"));
        QCOMPARE(Link().WaitAck(), 0);
        QCOMPARE(pollActive, (QList<bool>{false, false}));
        QVERIFY(Parts(W()).Timer1->isActive());
    }

    void nestedWaitRunsToItsEnd()
    {
        QVERIFY(f_->OpenSerial(pty_->Path()));
        W().PollOn();
        int inner = 99;
        bool pollAfterInner = true;
        // A command started from a timer while the outer wait sleeps.
        Clock().After(200, [&] {
            pty_->AnswerWith(ReplyFrames::kNak);
            Send(0x0040, Hex("01"));
            inner = Link().WaitAck();
            pollAfterInner = Parts(W()).Timer1->isActive();
            pty_->StaySilent();
        });
        QCOMPARE(Link().WaitReply(1500), QByteArray());
        QCOMPARE(inner, -1);
        QCOMPARE(pollAfterInner, false); // the outer wait still holds the poll
        QVERIFY(Parts(W()).Timer1->isActive());
    }

    void nothingOpen()
    {
        W().PollOn();
        QCOMPARE(ThrownMessage([&] { Send(0x0040, Hex("01")); }), QStringLiteral("Device not opened."));
        QCOMPARE(ThrownMessage([&] { Link().SendRaw("x"); }), QStringLiteral("Device not opened."));
        QCOMPARE(ThrownMessage([&] { Link().WaitAck(); }), QStringLiteral("Device not opened."));
        QVERIFY(Parts(W()).Timer1->isActive()); // on again on the way out of the failed wait
    }

    void linkDropsDuringWait()
    {
        TcpDevice device(kDeviceAddress);
        ConnectTcp(device);
        W().PollOn();
        device.onFrame = [&](const QByteArray &) { device.DropPeer(); };
        Send(0x0040, Hex("01"));
        // The link goes, the serial port is closed: the wait fails with the
        // serial component's error, and the poll is on again.
        QCOMPARE(ThrownMessage([&] { Link().WaitAck(); }), QStringLiteral("Device not opened."));
        QVERIFY(Parts(W()).Timer1->isActive());
    }

    void closingTheWindowEndsTheWait_data()
    {
        QTest::addColumn<bool>("talking");
        QTest::newRow("first phase, silent device") << false;
        QTest::newRow("second phase, device keeps talking") << true;
    }
    void closingTheWindowEndsTheWait()
    {
        QFETCH(bool, talking);
        QVERIFY(f_->OpenSerial(pty_->Path()));
        W().show();
        QByteArray sent;
        if (talking) {
            Clock().Every(50, [&] {
                const QByteArray byte(1, char(sent.size() & 0x7F));
                sent += byte;
                pty_->Write(byte);
                if (sent.size() == 5)
                    W().close();
                return !W().State.AbortWait;
            });
        } else {
            Clock().After(300, [&] { W().close(); });
        }
        // Without the abort this wait would last ten minutes.
        const QByteArray reply = Link().WaitReply(600000);
        QVERIFY(W().State.AbortWait);
        // The wait ends at the read right after the close.
        QCOMPARE(Clock().NowMs(), talking ? 250 : 300);
        if (talking) {
            QVERIFY(!reply.isEmpty());
            QVERIFY(sent.startsWith(reply));
        } else {
            QCOMPARE(reply, QByteArray());
        }
    }

    void floodIsBounded()
    {
        TcpDevice device(kDeviceAddress);
        ConnectTcp(device);
        const QByteArray chunk(64 * 1024, 'F');
        int written = 0;
        QTimer flood;
        flood.setInterval(2);
        connect(&flood, &QTimer::timeout, [&] {
            if (written >= 32) // 2 MiB, then silence
                return flood.stop();
            device.Write(chunk);
            ++written;
        });
        device.onFrame = [&](const QByteArray &) { flood.start(); };
        Send(0x0040, Hex("01"));
        const QByteArray reply = Link().WaitReply(3000);
        QCOMPARE(written, 32);
        QCOMPARE(reply.size(), TDeviceLink::kMaxReplyBytes);
        QVERIFY(reply.count('F') == reply.size());
    }

    // ---- The data channel -----------------------------------------------------------

    void tcpTakesOverFromSerial()
    {
        TcpDevice device(kDeviceAddress);
        QVERIFY(f_->OpenSerial(pty_->Path()));
        ConnectTcp(device);
        device.AnswerWith(ReplyFrames::kAck);
        pty_->AnswerWith(ReplyFrames::kNak);
        Send(0x0040, Hex("01"));
        QCOMPARE(Link().WaitAck(), 0);
        Link().SendRaw("raw");
        QTRY_VERIFY(device.received.endsWith("raw"));
        QCOMPARE(device.frames, QList<QByteArray>{Hex("AA 55 00 05 00 40 01 00 46")});
        pty_->Take();
        QCOMPARE(pty_->received, QByteArray());

        // Once the link is down the serial port carries the traffic again.
        device.DropPeer();
        QTRY_VERIFY(!W().Channel.Socket.IsConnected());
        Send(0x0040, Hex("01"));
        QCOMPARE(Link().WaitAck(), -1);
    }
};

QTEST_MAIN(TestDeviceLink)
#include "test_devicelink.moc"
