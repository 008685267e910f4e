// The simulated device's protocol engine, fed directly (no I/O).
#include "tools/dtusim/dtudevice.h"
#include "link/frame.h"
#include "tests/support/hexbytes.h"
#include "common/hextext.h"
#include "tools/dtusim/replyframes.h"
#include <QtTest>

namespace {
// Builds a frame with an empty prefix around the command word and payload, as a request to the
// device.
QByteArray Req(quint16 word, const QByteArray &payload = {})
{
    return BuildFrameBytes(QByteArray(), word, payload);
}

// The same frame build as Req, used for what the device is expected to send back.
QByteArray Reply(quint16 word, const QByteArray &payload = {})
{
    return BuildFrameBytes(QByteArray(), word, payload);
}

// The device's fixed acknowledge and refusal frames; whole replies are compared against these.
const QByteArray kAck = ReplyFrames::kAck;
const QByteArray kNak = ReplyFrames::kNak;

// Everything the device sends for the given input, in order.
QByteArray Feed(DtuDevice &device, QByteArray input, bool flush = false)
{
    // input is a copy, so the caller's bytes are untouched, and whatever Process leaves unconsumed
    // in it is dropped: a half frame gives no output here.
    QByteArray out;
    for (const auto &o : device.Process(input, flush))
        out += o.bytes;
    return out;
}

// Lines before "[ex]" fill the main set and 0100 after it fills the ex set, as
// channelSelectsTheSet shows. 0042 has an empty value. "0041 = 31 32" shows that blanks are
// allowed around the equals sign and between bytes.
const char kParams[] = "# test set\n"
                       "0040=01\n"
                       "0041 = 31 32\n"
                       "0042=\n"
                       "[ex]\n"
                       "0100=AA55\n";

} // namespace

class TestDtuDevice : public QObject
{
    Q_OBJECT
private:
    // Replaced by init before every slot, so each slot starts from kParams loaded and work mode 1.
    std::unique_ptr<DtuDevice> d;

private slots:
    void init()
    {
        d = std::make_unique<DtuDevice>();
        QString error;
        // LoadParamsText fills error on failure, and QVERIFY2 prints it.
        QVERIFY2(d->LoadParamsText(QString::fromLatin1(kParams), &error), qPrintable(error));
        d->SetWorkMode(1); // framed only: unframed bytes are dropped
    }

    // One request, its exact answer.
    void requests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        // Each known id comes back as a two-byte count, the id, then its value, the count covering
        // id and value: 00 03 for 0040=01, 00 04 for 0041=31 32, and 00 02 for the empty 0042. The
        // unknown 9999 adds nothing.
        QTest::newRow("read main set, unknown skipped")
            << Req(0xC001, Hex("00 40 99 99 00 41 00 42"))
            << Reply(0xC101, Hex("00 03 00 40 01  00 04 00 41 31 32  00 02 00 42"));
        QTest::newRow("read empty list") << Req(0xC001) << Hex("AA 55 00 04 C1 01 00 C6");
        QTest::newRow("read odd last byte ignored") << Req(0xC001, Hex("00 40 00"))
                                                    << Reply(0xC101, Hex("00 03 00 40 01"));
        QTest::newRow("state") << Req(0xC004) << Hex("AA 55 00 05 E0 04 05 00 EE");
        // With one payload byte these requests set the state or the channel (see
        // stateModeClockReset and channelSelectsTheSet); two bytes are refused.
        QTest::newRow("state with two bytes refused") << Req(0xC004, Hex("01 02")) << kNak;
        QTest::newRow("version") << Req(0xC005) << Reply(0xC005, "CORV-DTU V2.1 SIM");
        QTest::newRow("signal") << Req(0xE023) << Reply(0xE023, Hex("17"));
        QTest::newRow("channel with two bytes refused") << Req(0xE050, Hex("00 00")) << kNak;
        // Only the exact guard that ModeSwitchPayload appends is accepted; a different guard text
        // or none at all gets kNak.
        QTest::newRow("mode switch with guard") << Req(0xE022, ModeSwitchPayload(1)) << kAck;
        QTest::newRow("mode switch with another guard")
            << Req(0xE022, Hex("01") + QByteArray("CORVINETSWMOX")) << kNak;
        QTest::newRow("mode switch without guard") << Req(0xE022, Hex("01")) << kNak;
        QTest::newRow("set clock") << Req(0xE00D, "2024-01-05 08:09:07") << kAck;
        // The clock text is checked as a date, so month 13 is refused.
        QTest::newRow("set clock bad text") << Req(0xE00D, "2024-13-05 08:09:07") << kNak;
        QTest::newRow("write") << Hex("AA 55 00 05 00 40 01 00 46") << kAck;
        // A write whose payload is empty is still acknowledged.
        QTest::newRow("write with no value") << Hex("AA 55 00 04 00 12 00 16") << kAck;
        QTest::newRow("defaults") << Req(0xC002) << kAck;
        QTest::newRow("reset") << Req(0xC003) << kAck;
        // This is the same connect that socketLoopback gets acked after a create; here no socket
        // with that local port exists yet.
        QTest::newRow("socket connect unknown") << Hex("AA 55 00 06 00 61 FD E8 02 4C") << kNak;
        // Three payload bytes are too few for a create.
        QTest::newRow("socket create, bad payload") << Req(0x0060, Hex("00 FD E8")) << kNak;
        QTest::newRow("socket create") << Hex("AA 55 00 0D 00 60 00 FD E8 FD E8 7F 00 00 01 04 B7") << kAck;
    }
    void requests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QCOMPARE(Feed(*d, request), answer);
        // LastRequest holds the raw request bytes, refused requests included.
        QCOMPARE(d->LastRequest(), request);
    }

    void writeThenRead()
    {
        QCOMPARE(Feed(*d, Req(0x0040, Hex("05 06"))), kAck);
        // A write replaces both the stored value and its length: one byte becomes two.
        QCOMPARE(d->Param(ParamSet::Main, 0x40), Hex("05 06"));
        QCOMPARE(Feed(*d, Req(0xC001, Hex("00 40"))), Reply(0xC101, Hex("00 04 00 40 05 06")));
        // Defaults bring back the loaded value.
        QCOMPARE(Feed(*d, Req(0xC002)), kAck);
        QCOMPARE(d->Param(ParamSet::Main, 0x40), Hex("01"));
        QCOMPARE(d->DefaultsCount(), 1);
    }

    void channelSelectsTheSet()
    {
        // Channel 0 makes the ex set the target: the read below finds 0100 there and skips 0040,
        // which exists only in main, and the write lands in ex.
        QCOMPARE(Feed(*d, Req(0xE050, Hex("00"))), kAck);
        QCOMPARE(d->Channel(), 0);
        QCOMPARE(Feed(*d, Req(0xC001, Hex("01 00 00 40"))), Reply(0xC101, Hex("00 04 01 00 AA 55")));
        QCOMPARE(Feed(*d, Req(0x0100, Hex("01"))), kAck);
        QCOMPARE(d->Param(ParamSet::Ex, 0x100), Hex("01"));
        QVERIFY(!d->HasParam(ParamSet::Main, 0x100));
        QCOMPARE(Feed(*d, Req(0xE050, Hex("07"))), kAck); // any other channel: main set
        QCOMPARE(Feed(*d, Req(0xC001, Hex("01 00 00 40"))), Reply(0xC101, Hex("00 03 00 40 01")));
    }

    void stateModeClockReset()
    {
        QCOMPARE(Feed(*d, Req(0xC004, Hex("02"))), kAck);
        QCOMPARE(d->State(), 2);
        QCOMPARE(Feed(*d, Req(0xE022, ModeSwitchPayload(2))), kAck);
        QCOMPARE(d->WorkMode(), 2);
        // Reset puts the work mode back to 0 even after a switch to 2, and it counts itself.
        QCOMPARE(Feed(*d, Req(0xC003)), kAck);
        QCOMPARE(d->WorkMode(), 0);
        QCOMPARE(d->ResetCount(), 1);

        QCOMPARE(Feed(*d, Req(0xE00D, "2024-01-05 08:09:07")), kAck);
        QVERIFY(d->ClockText().startsWith("2024-01-05 08:09"));
        // CheckDataReply yields the payload; the clock reads back as 19 characters in the format
        // it was set in, compared up to the minute only.
        const QByteArray clock = CheckDataReply(Feed(*d, Req(0xE00E)));
        QCOMPARE(clock.size(), 19);
        QVERIFY(clock.startsWith("2024-01-05 08:09"));
    }

    void socketLoopback()
    {
        // Create, then connect by local port; the socket becomes connected, and sends and receives
        // then address it by number 0.
        QCOMPARE(Feed(*d, Hex("AA 55 00 0D 00 60 00 FD E8 FD E8 7F 00 00 01 04 B7")), kAck);
        QCOMPARE(Feed(*d, Hex("AA 55 00 06 00 61 FD E8 02 4C")), kAck); // by local port
        QVERIFY(d->Sockets().at(0).connected);
        QCOMPARE(Feed(*d, Req(0x0062, SockSendPayload(0, "hi"))), kAck); // by number
        // The receive reply carries the socket number and the bytes sent, 68 69 being the "hi"
        // sent above.
        QCOMPARE(Feed(*d, Hex("AA 55 00 06 00 63 00 00 00 69")), Hex("AA 55 00 07 A2 00 00 68 69 01 7A"));
        // Received once: the next receive has no data.
        QCOMPARE(CheckSockDataReply(Feed(*d, Req(0x0063, SockNumberPayload(0)))).data, Hex("00 00"));
        // The 0064 and 0065 requests, addressed by the same local port, are both acked and leave
        // the socket table empty, after which socket 0 refuses send and receive.
        QCOMPARE(Feed(*d, Hex("AA 55 00 06 00 64 FD E8 02 4F")), kAck);
        QCOMPARE(Feed(*d, Hex("AA 55 00 06 00 65 FD E8 02 50")), kAck);
        QVERIFY(d->Sockets().empty());
        QCOMPARE(Feed(*d, Req(0x0062, SockSendPayload(0, "hi"))), kNak);
        QCOMPARE(Feed(*d, Req(0x0063, SockNumberPayload(0))), kNak);
    }

    void socketTableIsBounded()
    {
        // Sockets are numbered from 0 in creation order; once kMaxSockets exist, a further create
        // is refused and the table does not grow.
        for (int i = 0; i < DtuDevice::kMaxSockets; ++i)
            QCOMPARE(Feed(*d, Req(0x0060, SockCreatePayload(1, 1000 + i, 80, {}))), kAck);
        QCOMPARE(Feed(*d, Req(0x0060, SockCreatePayload(1, 2000, 80, {}))), kNak);
        QCOMPARE(int(d->Sockets().size()), DtuDevice::kMaxSockets);
        QCOMPARE(d->Sockets().back().number, DtuDevice::kMaxSockets - 1);
    }

    // How the parser treats what is not one clean frame.
    void parsing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("left"); // bytes left waiting in the input
        const QByteArray write = Hex("AA 55 00 05 00 40 01 00 46");
        // Mode 1 drops bytes before the AA 55 header without a word; mode 0 passes them back ahead
        // of the ack, in input order.
        QTest::newRow("stray bytes dropped in mode 1") << 1 << Hex("12 34") + write << kAck << 0;
        QTest::newRow("stray bytes echoed in mode 0") << 0 << Hex("12 34") + write << Hex("12 34") + kAck << 0;
        QTest::newRow("text echoed in mode 0") << 0 << QByteArray("ABC") << QByteArray("ABC") << 0;
        // This frame differs from the good write only in its last byte; it is discarded whole,
        // nothing is left waiting, and a good frame right after it is still found.
        QTest::newRow("bad checksum is no frame") << 1 << Hex("AA 55 00 05 00 40 01 00 47") << QByteArray() << 0;
        QTest::newRow("frame after a bad one")
            << 1 << Hex("AA 55 00 05 00 40 01 00 47") + write << kAck << 0;
        QTest::newRow("two frames at once") << 1 << write + write << kAck + kAck << 0;
        // An incomplete frame stays in the buffer for the next call. A lone trailing AA also
        // waits, as it could start a header, while the 41 before it is echoed.
        QTest::newRow("half a frame waits") << 1 << write.left(5) << QByteArray() << 5;
        QTest::newRow("a last AA waits") << 0 << Hex("41 AA") << Hex("41") << 1;
        QTest::newRow("length too small is no frame") << 1 << Hex("AA 55 00 03 00 40 43") << QByteArray() << 0;
        // In mode 0 an impossible length makes the bytes echo as plain data instead of waiting for
        // a frame that can never fit.
        QTest::newRow("length too big is no frame") << 0 << Hex("AA 55 FF FF 00") << Hex("AA 55 FF FF 00") << 0;
    }
    void parsing()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, answer);
        QFETCH(int, left);
        d->SetWorkMode(mode);
        // Unlike Feed, the buffer itself is handed to Process, so the bytes it leaves unconsumed
        // can be counted.
        QByteArray buffer = input;
        QByteArray out;
        for (const auto &o : d->Process(buffer, false))
            out += o.bytes;
        QCOMPARE(out, answer);
        QCOMPARE(int(buffer.size()), left);
    }

    void frameInPieces()
    {
        const QByteArray write = Hex("AA 55 00 05 00 40 07 00 4C");
        QByteArray buffer;
        // Process runs before each byte is added, so it sees every proper prefix, from empty up to
        // eight bytes, and must answer none; the ninth byte completes the frame.
        for (char c : write) {
            QCOMPARE(d->Process(buffer, false).size(), qsizetype(0));
            buffer.append(c);
        }
        QCOMPARE(Feed(*d, buffer), kAck);
        QCOMPARE(d->Param(ParamSet::Main, 0x40), Hex("07"));
    }

    void quietLineGivesUpAnIncompleteFrame()
    {
        d->SetWorkMode(0);
        // The length announces more bytes than arrive.
        QByteArray buffer = Hex("AA 55 00 09 41 42");
        QVERIFY(d->Process(buffer, false).isEmpty());
        QByteArray out;
        // flush gives up the partial frame: in mode 0 it is echoed as unframed bytes, recorded as
        // transparent data, and the buffer is emptied.
        for (const auto &o : d->Process(buffer, true)) {
            QVERIFY(!o.framed);
            out += o.bytes;
        }
        QCOMPARE(out, Hex("AA 55 00 09 41 42"));
        QVERIFY(buffer.isEmpty());
        QCOMPARE(d->TransparentReceived(), Hex("AA 55 00 09 41 42"));
    }

    void transparentAnswer()
    {
        d->SetWorkMode(0);
        // A set answer replaces the echo of unframed input; an empty one brings the echo back.
        d->SetTransparentAnswer("OK");
        QCOMPARE(Feed(*d, "hello"), QByteArray("OK"));
        d->SetTransparentAnswer({});
        QCOMPARE(Feed(*d, "hello"), QByteArray("hello"));
    }

    void prefixIsSkippedAndEchoedInTheReadReply()
    {
        DtuWords words;
        words.prefix = Hex("01 02");
        d->SetWords(words);
        // With a prefix set, a frame carries it after the length and before the word, and the read
        // reply repeats it ahead of its records.
        QCOMPARE(Feed(*d, Hex("AA 55 00 07 01 02 00 40 01 00 4B")), kAck);
        QCOMPARE(Feed(*d, BuildFrameBytes(Hex("01 02"), 0xC001, Hex("00 40"))),
                 Reply(0xC101, Hex("01 02 00 03 00 40 01")));
        // Without its prefix a request is too short to be a frame.
        QCOMPARE(Feed(*d, Req(0xC004)), QByteArray());
    }

    void wordsFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("getParam");
        QTest::addColumn<int>("replyConfig");
        QTest::addColumn<QByteArray>("prefix");
        // Two layouts are accepted: KEY=hex lines with blanks allowed around the equals sign, and
        // a script object with quoted hex, where lower-case digits are also accepted.
        QTest::newRow("key lines") << "CMD_GETPARAM=D001\nCMD_REPLYCONFIG = D101\nPREFIX=0102\n" << 0xD001 << 0xD101
                                   << Hex("01 02");
        QTest::newRow("script table") << "var CommandWords = {\n    CMD_GETPARAM:    \"C001\",\n"
                                         "    CMD_REPLYCONFIG: \"C1a1\"\n};\n"
                                      << 0xC001 << 0xC1A1 << QByteArray();
    }
    void wordsFromText()
    {
        QFETCH(QString, text);
        QFETCH(int, getParam);
        QFETCH(int, replyConfig);
        QFETCH(QByteArray, prefix);
        DtuWords words;
        QString error;
        QVERIFY2(ParseWordsText(text, &words, &error), qPrintable(error));
        QCOMPARE(int(words.getParam), getParam);
        QCOMPARE(int(words.replyConfig), replyConfig);
        QCOMPARE(words.prefix, prefix);
        QCOMPARE(int(words.reset), 0xC003); // not named: unchanged
    }

    void ourScriptWords()
    {
        const QString path = QStringLiteral(CORV_SOURCE_DIR "/examples/script.js");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            QSKIP("example script not present");
        DtuWords words;
        // getParam is zeroed first, so matching the default proves that the parse set it.
        words.getParam = 0;
        QString error;
        QVERIFY2(ParseWordsText(QString::fromUtf8(file.readAll()), &words, &error), qPrintable(error));
        const DtuWords expected;
        QCOMPARE(words.getParam, expected.getParam);
        QCOMPARE(words.setDefault, expected.setDefault);
        QCOMPARE(words.reset, expected.reset);
        QCOMPARE(words.getStatus, expected.getStatus);
        QCOMPARE(words.getVersion, expected.getVersion);
        QCOMPARE(words.replyConfig, expected.replyConfig);
    }

    void badTexts_data()
    {
        QTest::addColumn<QString>("params");
        QTest::newRow("no equals") << "0040";
        QTest::newRow("odd value") << "0040=123";
        QTest::newRow("not hex") << "0040=0G";
        QTest::newRow("long id") << "10040=01";
    }
    void badTexts()
    {
        QFETCH(QString, params);
        QString error;
        QVERIFY(!d->LoadParamsText(params, &error));
        QVERIFY(error.startsWith("line 1"));
        QCOMPARE(d->Param(ParamSet::Main, 0x40), Hex("01")); // unchanged
        DtuWords words;
        QVERIFY(!ParseWordsText("nothing here", &words, &error));
        // The words parser rejects text that has no known key, and a prefix with an odd number of
        // digits.
        QVERIFY(!ParseWordsText("PREFIX=123", &words, &error));
    }

    // Faults that the engine applies itself; the timing faults belong to the
    // I/O side and are tested over a real pty.
    void faults()
    {
        DtuFaults f;
        // refuseWrites counts down: two refusals, then writes work again.
        f.refuseWrites = 2;
        // -1 keeps refusing mode switches: all five tries below get kNak.
        f.refuseModeSwitches = -1;
        d->SetFaults(f);
        const QByteArray write = Req(0x0040, Hex("09"));
        QCOMPARE(Feed(*d, write), kNak);
        QCOMPARE(Feed(*d, write), kNak);
        QCOMPARE(d->Param(ParamSet::Main, 0x40), Hex("01"));
        QCOMPARE(Feed(*d, write), kAck);
        QCOMPARE(d->Param(ParamSet::Main, 0x40), Hex("09"));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(Feed(*d, Req(0xE022, ModeSwitchPayload(1))), kNak);
        QCOMPARE(d->WorkMode(), 1); // set by init(), not by a switch

        // Assigning {} clears the earlier faults before the next ones are set.
        f = {};
        f.corruptChecksum = true;
        f.strayBytes = Hex("00 11");
        d->SetFaults(f);
        const QByteArray reply = Feed(*d, write);
        // The stray bytes go ahead of the ack and its checksum is corrupted, so CheckAck rejects
        // it with -4.
        QCOMPARE(reply, Hex("00 11 AA 55 00 04 00 F0 00 F5"));
        QCOMPARE(CheckAck(reply), -4);

        f = {};
        f.silent = true;
        d->SetFaults(f);
        d->ClearRequests();
        // A silent device still logs the request but neither answers nor acts on it.
        QCOMPARE(Feed(*d, Req(0x0040, Hex("0A"))), QByteArray());
        QCOMPARE(d->RequestCount(), 1);
        QCOMPARE(d->Param(ParamSet::Main, 0x40), Hex("09")); // not acted on
    }

    void inputStaysBounded()
    {
        // A header that announces the longest frame, then endless garbage.
        QByteArray buffer;
        // Each round adds half a longest frame behind a header whose length field, kMaxFrameBytes
        // - 4, announces the longest frame. The buffer must drop below kMaxFrameBytes after every
        // Process, so the parser cannot wait indefinitely for that frame, and the peak is at most
        // the leftover plus one chunk.
        const QByteArray garbage(DtuDevice::kMaxFrameBytes / 2, '\x01');
        QByteArray header = Hex("AA 55");
        header += WordToBytes(DtuDevice::kMaxFrameBytes - 4);
        buffer = header;
        qsizetype peak = 0;
        for (int i = 0; i < 200; ++i) {
            buffer += garbage;
            peak = qMax(peak, buffer.size());
            d->Process(buffer, false);
            QVERIFY(buffer.size() < DtuDevice::kMaxFrameBytes);
        }
        QVERIFY(peak <= DtuDevice::kMaxFrameBytes + garbage.size());
        // Transparent data kept stops at kMaxTransparentKept, however much garbage passes.
        QCOMPARE(d->TransparentReceived().size(), qsizetype(DtuDevice::kMaxTransparentKept));
    }

    void requestLogIsBounded()
    {
        const QByteArray write = Req(0x0040, Hex("01"));
        QByteArray many;
        for (int i = 0; i < DtuDevice::kMaxRequestsKept + 10; ++i)
            many += write;
        d->Process(many, false);
        // RequestCount counts every request, while Requests keeps no more than kMaxRequestsKept of
        // them.
        QCOMPARE(d->RequestCount(), DtuDevice::kMaxRequestsKept + 10);
        QCOMPARE(int(d->Requests().size()), DtuDevice::kMaxRequestsKept);
    }
};

// Runs the slots under a QCoreApplication; no widgets are involved.
QTEST_GUILESS_MAIN(TestDtuDevice)
#include "test_dtudevice.moc"
