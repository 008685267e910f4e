// The six device-side socket commands over a pty against a test-side device:
// the request frames, the acknowledgement results, the send texts and the
// checks of the socket-data reply.
#include "common/dialogs.h"
#include "tests/support/fakeclock.h"
#include "link/frame.h"
#include "link/sockcommands.h"
#include "tests/support/linkrig.h"
#include "tools/dtusim/replyframes.h"

#include <QtTest>
#include <functional>

namespace {
// These are the replies the test-side device sends. kAckBadSum fails its sum: in these frames the
// last two bytes are the 16-bit sum of the bytes from the length on. For connect 65000 that is
// 00+06+00+61+FD+E8 = 024C, so here 04+F0 gives F4, not F5.
const QByteArray kAck = ReplyFrames::kAck;
const QByteArray kNak = ReplyFrames::kNak;
const QByteArray kAckBadSum = Hex("AA 55 00 04 00 F0 00 F5");

using Command = std::function<QVariant(TSockCommands &)>;
} // namespace

// Registering the std::function as a metatype lets it serve as a QTest column type, so each row
// carries the call it makes.
Q_DECLARE_METATYPE(Command)

class TestSockCommands : public RigTest
{
    Q_OBJECT

    std::unique_ptr<TSockCommands> sock_;

private slots:
    void init()
    {
        QVERIFY(StartRig());
        // A fresh TSockCommands is built for each row, so no state carries over from one row to
        // the next.
        sock_ = std::make_unique<TSockCommands>(rig_->commands, rig_->host, rig_->host);
    }
    void cleanup()
    {
        // It is destroyed before the rig stops, so it never outlives the rig objects it was built
        // from.
        sock_.reset();
        StopRig();
    }

    // The request frames with an empty prefix, each answered as its kind
    // expects; the result the command gives back.
    void requestFrames_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QVariant>("result");

        // 65000 goes out as FD E8, high byte first, for both ports; the four address bytes follow
        // as given.
        QTest::newRow("create UDP 65000/65000/127.0.0.1")
            << Command([](TSockCommands &s) { return QVariant(s.SockCreate(0, 65000, 65000, Hex("7F 00 00 01"))); })
            << kAck << Hex("AA 55 00 0D 00 60 00 FD E8 FD E8 7F 00 00 01 04 B7") << QVariant(0);
        // 70000 does not fit 16 bits: 70000 − 65536 = 4464 = 0x1170, so only the low 16 bits are
        // sent. An empty address adds no bytes.
        QTest::newRow("create, port 70000 as 11 70, no address")
            << Command([](TSockCommands &s) { return QVariant(s.SockCreate(1, 70000, 70000, QByteArray())); })
            << kAck << BuildFrameBytes({}, 0x0060, Hex("01 11 70 11 70")) << QVariant(0);
        // The protocol -1 is sent as its low byte, FF. A NAK reply makes the command return -1.
        QTest::newRow("create, protocol low 8 bits")
            << Command([](TSockCommands &s) { return QVariant(s.SockCreate(-1, 1, 2, QByteArray())); })
            << kNak << BuildFrameBytes({}, 0x0060, Hex("FF 00 01 00 02")) << QVariant(-1);
        QTest::newRow("connect 65000")
            << Command([](TSockCommands &s) { return QVariant(s.SockConnect(65000)); })
            << kAck << Hex("AA 55 00 06 00 61 FD E8 02 4C") << QVariant(0);
        QTest::newRow("send AB on socket 0")
            << Command([](TSockCommands &s) { return QVariant(s.SockSend(0, "AB")); })
            << kAck << Hex("AA 55 00 08 00 62 00 00 41 42 00 ED") << QVariant(0);
        // The reply to a receive is a socket-data frame, not an acknowledgement, and the command
        // returns its four data bytes.
        QTest::newRow("receive socket 0")
            << Command([](TSockCommands &s) { return QVariant(s.SockReceive(0)); })
            << Hex("AA 55 00 07 A2 00 00 68 69 01 7A") << Hex("AA 55 00 06 00 63 00 00 00 69")
            << QVariant(Hex("00 00 68 69"));
        QTest::newRow("disconnect 65000")
            << Command([](TSockCommands &s) { return QVariant(s.SockDisconnect(65000)); })
            << kAck << Hex("AA 55 00 06 00 64 FD E8 02 4F") << QVariant(0);
        QTest::newRow("close 65000")
            << Command([](TSockCommands &s) { return QVariant(s.SockClose(65000)); })
            << kAck << Hex("AA 55 00 06 00 65 FD E8 02 50") << QVariant(0);
        // Bytes ahead of an acknowledgement are skipped. In receiveChecks, by contrast, a byte
        // before AA 55 in socket data is an error.
        QTest::newRow("close, stray bytes before the ack are dropped")
            << Command([](TSockCommands &s) { return QVariant(s.SockClose(1)); })
            << QByteArray("\x01\x02" + kAck) << BuildFrameBytes({}, 0x0065, Hex("00 01")) << QVariant(0);
        // A sum mismatch in the reply gives -4, while the request itself still went out whole.
        QTest::newRow("connect, bad checksum is -4")
            << Command([](TSockCommands &s) { return QVariant(s.SockConnect(1)); })
            << kAckBadSum << BuildFrameBytes({}, 0x0061, Hex("00 01")) << QVariant(-4);
    }
    void requestFrames()
    {
        QFETCH(Command, command);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, request);
        QFETCH(QVariant, result);
        // The device holds this reply until a complete request frame has arrived, then writes it.
        device_->replies.enqueue(reply);
        QCOMPARE(command(*sock_), result);
        // Exactly one frame reaches the device, byte for byte as expected.
        QCOMPARE(device_->frames, QList<QByteArray>{request});
        // The host's pollHold is back at 0 whether the command succeeded or failed.
        QCOMPARE(rig_->host.pollHold, 0);
    }

    // The send shows the A family of "数据发送" and logs it.
    void sendTexts_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        // Each result goes with its own text: 0 for an ACK, -1 for a NAK, -2 for no response, -3
        // for an illegal string and -4 for a bad sum.
        QTest::newRow("ack") << kAck << 0 << "[数据发送成功]";
        QTest::newRow("nak") << kNak << -1 << "[数据发送失败]";
        QTest::newRow("bad checksum") << kAckBadSum << -4 << "[数据发送失败，返回帧校验错误！]";
        QTest::newRow("not a frame") << Hex("12 34 56 AA") << -3 << "[数据发送失败，非法的返回串！]";
        // A valid F0 frame carrying one data byte still counts as no response (-2), not as an
        // acknowledgement.
        QTest::newRow("length 5") << BuildFrameBytes({}, 0x00F0, "x") << -2 << "[数据发送失败，设备无响应！]";
    }
    void sendTexts()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        QFETCH(QString, text);
        // "Not a frame" is not a complete frame for the device: answer at once.
        if (reply.startsWith(char(0x12)))
            device_->Write(reply);
        else
            device_->replies.enqueue(reply);
        // The panel is set beforehand, so the comparison proves the send wrote it rather than
        // leaving it alone.
        rig_->host.panel3 = "before";
        QCOMPARE(sock_->SockSend(5, "data"), result);
        QCOMPARE(rig_->host.panel3, text);
        // The same text goes to the log exactly once.
        QCOMPARE(rig_->host.memo1, QStringList{text});
    }

    // The socket-data reply is checked as it came.
    void receiveChecks_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("text"); // empty: nothing shown
        // An acknowledgement arriving where socket data is due fails on the command word.
        QTest::newRow("an acknowledgement") << kAck << QByteArray() << "[数据读取失败，返回数据包命令字非法！]";
        QTest::newRow("a stray byte before AA 55") << QByteArray(1, '\0') + Hex("AA 55 00 07 A2 00 00 68 69 01 7A")
                                                   << QByteArray() << "[数据读取失败，返回数据包头非法！]";
        // A data frame with no data bytes is accepted: the result is empty and nothing is shown.
        QTest::newRow("L = 3") << Hex("AA 55 00 03 A2 00 A5") << QByteArray() << QString();
        // Bytes after the checksum are left unread, and the data still comes back.
        QTest::newRow("bytes after the checksum") << Hex("AA 55 00 07 A2 00 00 68 69 01 7A AA 55 00 04")
                                                  << Hex("00 00 68 69") << QString();
        QTest::newRow("bad checksum") << Hex("AA 55 00 07 A2 00 00 68 69 01 7B") << QByteArray()
                                      << "[数据读取失败，返回数据包校验错！]";
        // A frame cut short anywhere reads the same as a silent device.
        QTest::newRow("cut before the checksum") << Hex("AA 55 00 07 A2 00 00 68 69 01") << QByteArray()
                                                 << "[数据读取失败，设备无响应！]";
        QTest::newRow("cut in the length") << Hex("AA 55 00") << QByteArray() << "[数据读取失败，设备无响应！]";
        QTest::newRow("header only") << Hex("AA 55 00 07") << QByteArray() << "[数据读取失败，设备无响应！]";
        // A length of 2 gives the same no-response text as a cut frame.
        QTest::newRow("L = 2") << Hex("AA 55 00 02 A2 00 A4") << QByteArray() << "[数据读取失败，设备无响应！]";
    }
    void receiveChecks()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, data);
        QFETCH(QString, text);
        // Written as soon as the request is complete, whole or cut.
        device_->replies.enqueue(reply);
        rig_->host.panel3 = "before";
        QCOMPARE(sock_->SockReceive(0), data);
        // The request is the same receive frame for socket 0, whatever comes back.
        QCOMPARE(device_->frames, QList<QByteArray>{Hex("AA 55 00 06 00 63 00 00 00 69")});
        // Accepted frames leave both the panel and the log untouched.
        if (text.isEmpty()) {
            QCOMPARE(rig_->host.panel3, QString("before"));
            QVERIFY(rig_->host.memo1.isEmpty());
        } else {
            QCOMPARE(rig_->host.panel3, text);
            QCOMPARE(rig_->host.memo1, QStringList{text});
        }
    }

    void receiveNoReply()
    {
        // The receive's wait runs on the fake clock, so the test never sits out the real 4000 ms.
        FakeClock clock; // the silent device's wait, exactly its 4000 ms
        QVERIFY(sock_->SockReceive(3).isEmpty());
        QCOMPARE(clock.NowMs(), 4000);
        QCOMPARE(rig_->host.panel3, QString("[数据读取失败，设备无响应！]"));
        QCOMPARE(rig_->host.memo1, QStringList{"[数据读取失败，设备无响应！]"});
        // Socket 3 goes out as the two data bytes 00 03.
        QCOMPARE(device_->frames, QList<QByteArray>{BuildFrameBytes({}, 0x0063, Hex("00 03"))});
    }

    // With no channel open the send fails with the serial component's error
    // before any wait; nothing is shown.
    void noChannel()
    {
        // With the serial port closed, every command throws TAppError instead of returning a
        // result code.
        rig_->channel.Serial.Close();
        rig_->host.panel3 = "before";
        QVERIFY_THROWS_EXCEPTION(TAppError, sock_->SockSend(0, "AB"));
        try {
            // SockCreate is caught by hand so that the message text can be compared as well.
            sock_->SockCreate(0, 1, 2, {});
            QFAIL("no error");
        } catch (const TAppError &e) {
            QCOMPARE(e.Message(), QString("Device not opened."));
        }
        QVERIFY_THROWS_EXCEPTION(TAppError, sock_->SockReceive(0));
        QCOMPARE(rig_->host.panel3, QString("before"));
        QVERIFY(rig_->host.memo1.isEmpty());
        // The failure happens before any hold is taken, so pollHold stays at 0.
        QCOMPARE(rig_->host.pollHold, 0);
    }
};

QTEST_MAIN(TestSockCommands)
#include "test_sockcommands.moc"
