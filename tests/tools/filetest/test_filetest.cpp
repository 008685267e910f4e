// The file send test window: opening the file (read-only), the start checks,
// the packets of the packet clock with their log lines and byte count, the
// stop, and the receive-file box.
#include "tools/logmemo.h"
#include "catalogue/sharedstate.h"
#include "tests/support/linkrig.h"
#include "tests/support/testdialogs.h"
#include "tools/filetest/tfrmfiletest.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
const QString kDone = QStringLiteral("文件发送完毕!");

// A file of letters (no line breaks, no zero bytes), so that every packet
// is one line of its own length in the window's memo.
QByteArray Letters(int size)
{
    QByteArray bytes(size, 'A');
    for (int i = 0; i < size; ++i)
        bytes[i] = char('A' + i % 26);
    return bytes;
}

QStringList Lines(const QPlainTextEdit *memo)
{
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}
} // namespace

class TestFileTest : public RigTest
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TLogMemo> pageMemo_;
    std::unique_ptr<QCheckBox> pageHex_;
    std::unique_ptr<TfrmFileTest> w_;

    QString WriteFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir_->filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    // Opens a file through the dialog, fills in the boxes and presses send.
    void OpenAndSend(TestDialogs &dialogs, const QString &path, const QString &interval, const QString &packLen)
    {
        dialogs.fileAnswers.enqueue(path);
        w_->btOpenFile->click();
        w_->edinteval->setText(interval);
        w_->edPackLen->setText(packLen);
        w_->btSendFile->click();
    }
    // The same, and the send starts without a message.
    void Start(const QString &path, const QString &interval, const QString &packLen)
    {
        TestDialogs dialogs;
        OpenAndSend(dialogs, path, interval, packLen);
        QVERIFY2(dialogs.Infos().isEmpty() && dialogs.Errors().isEmpty(),
                 qPrintable((dialogs.Infos() + dialogs.Errors()).join(", ")));
    }
    void Buttons(bool open, bool send, bool stop)
    {
        QCOMPARE(w_->btOpenFile->isEnabled(), open);
        QCOMPARE(w_->btSendFile->isEnabled(), send);
        QCOMPARE(w_->btStopSend->isEnabled(), stop);
    }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(StartRig());
        pageMemo_ = std::make_unique<TLogMemo>();
        pageHex_ = std::make_unique<QCheckBox>();
        w_ = std::make_unique<TfrmFileTest>(rig_->state, rig_->link, pageMemo_.get(), pageHex_.get());
    }
    void cleanup()
    {
        w_.reset();
        pageHex_.reset();
        pageMemo_.reset();
        StopRig();
        dir_.reset();
    }

    void controlsAtStart()
    {
        QCOMPARE(w_->windowTitle(), QString("文件收发"));
        QCOMPARE(w_->objectName(), QString("frmFileTest"));
        QCOMPARE(w_->btOpenFile->text(), QString("打开文件"));
        QCOMPARE(w_->btSendFile->text(), QString("开始发送"));
        QCOMPARE(w_->btStopSend->text(), QString("停止发送"));
        Buttons(true, false, false);
        QCOMPARE(w_->edinteval->maxLength(), 8);
        QCOMPARE(w_->edPackLen->maxLength(), 5);
        QVERIFY(w_->edinteval->text().isEmpty() && w_->edPackLen->text().isEmpty());
        QCOMPARE(w_->CheckBox1->text(), QString("接收数据写入到文件:   "));
        QVERIFY(!w_->CheckBox1->isChecked());
        QCOMPARE(w_->Edit1->text(), QString("recv.dat"));
        QVERIFY(!w_->Timer2->isActive());
        QVERIFY(!w_->isVisible());
    }

    // Packets as the clock sends them, and the end of the file.
    void packets_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("packLen");
        QTest::addColumn<QList<int>>("packets");
        QTest::newRow("1000 in 300") << 1000 << 300 << QList<int>{300, 300, 300, 100};
        QTest::newRow("900 in 300, an empty fourth") << 900 << 300 << QList<int>{300, 300, 300, 0};
        QTest::newRow("empty file") << 0 << 300 << QList<int>{0};
        QTest::newRow("one packet short") << 10 << 99999 << QList<int>{10};
    }
    void packets()
    {
        QFETCH(int, fileSize);
        QFETCH(int, packLen);
        QFETCH(QList<int>, packets);
        const QByteArray content = Letters(fileSize);
        const QString path = WriteFile("send.bin", content);
        rig_->state.TxByteCount = 7;
        Start(path, "1", QString::number(packLen));
        Buttons(false, false, true);
        QVERIFY(w_->edinteval->text().isEmpty() && w_->edPackLen->text().isEmpty());
        QVERIFY(w_->Timer2->isActive());
        QTRY_VERIFY(Lines(w_->Memo2).contains(kDone));

        QStringList expected;
        qsizetype at = 0;
        for (int size : packets) {
            expected << QString::fromLatin1(content.mid(at, size));
            at += size;
        }
        expected << kDone;
        QCOMPARE(Lines(w_->Memo2), expected);
        // Every packet has its send line on the test page, without a count.
        const QStringList page = pageMemo_->Lines();
        QCOMPARE(page.size(), packets.size());
        for (int i = 0; i < page.size(); ++i)
            QVERIFY2(page[i].endsWith(" 发送数据：" + expected[i]), qPrintable(page[i]));
        QCOMPARE(rig_->state.TxByteCount, 7 + fileSize);
        QTRY_COMPARE((device_->Take(), device_->received), content);
        Buttons(true, false, false);
        QVERIFY(!w_->Timer2->isActive());
        QVERIFY(!w_->SendFile.isOpen());
    }

    // Packet length 0: every tick sends an empty packet and the send never
    // ends by itself; stop ends it.
    void packLenZero()
    {
        Start(WriteFile("send.bin", Letters(100)), "1", "0");
        QTRY_VERIFY(Lines(w_->Memo2).size() >= 3);
        QVERIFY(!Lines(w_->Memo2).contains(kDone));
        for (const QString &line : Lines(w_->Memo2))
            QVERIFY(line.isEmpty());
        QVERIFY(w_->Timer2->isActive());
        w_->btStopSend->click();
        Buttons(true, false, false);
        QVERIFY(!w_->Timer2->isActive());
        QVERIFY(!w_->SendFile.isOpen());
        device_->Take();
        QVERIFY(device_->received.isEmpty());
        QCOMPARE(rig_->state.TxByteCount, 0);
    }

    // Interval 0: the clock never runs; stop ends the state.
    void intervalZero()
    {
        Start(WriteFile("send.bin", Letters(100)), "0", "10");
        QVERIFY(!w_->Timer2->isActive());
        Buttons(false, false, true);
        w_->btStopSend->click();
        Buttons(true, false, false);
        QVERIFY(Lines(w_->Memo2).isEmpty());
    }

    // Sending only reads: a read-only file is sent.
    void readOnlyFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("mode 0444") << QString();
        // A file that nobody, root included, may open for writing.
        if (QFile::exists("/proc/sys/kernel/osrelease"))
            QTest::newRow("kernel release") << "/proc/sys/kernel/osrelease";
    }
    void readOnlyFile()
    {
        QFETCH(QString, path);
        QByteArray content = Letters(50);
        if (path.isEmpty()) {
            path = WriteFile("readonly.bin", content);
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            content = f.readAll();
            QVERIFY(!content.isEmpty());
        }
        Start(path, "1", "1000");
        QTRY_VERIFY(Lines(w_->Memo2).contains(kDone));
        QTRY_COMPARE((device_->Take(), device_->received), content);
    }

    void openFailures()
    {
        TestDialogs dialogs;
        w_->btOpenFile->click(); // cancelled
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls[0].kind, TDialogs::Kind::OpenFile);
        QCOMPARE(dialogs.calls[0].text, QString("选择文件"));
        Buttons(true, false, false);
        dialogs.fileAnswers.enqueue(dir_->filePath("missing.bin"));
        w_->btOpenFile->click();
        QCOMPARE(dialogs.Infos(), QStringList{"读取文件失败!"});
        Buttons(true, false, false);
        QVERIFY(!w_->SendFile.isOpen());
    }

    // The start checks in their order; each failure a message and nothing else.
    void startChecks_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("packLen");
        QTest::addColumn<QString>("message");
        QTest::newRow("both empty") << "" << "" << "请输入包长度";
        QTest::newRow("packet length empty") << "5" << "" << "请输入包长度";
        QTest::newRow("interval empty") << "" << "10" << "请输入时间间隔";
        QTest::newRow("interval 100001") << "100001" << "10" << "最大延时不能超过100000ms";
        QTest::newRow("interval 100000 starts") << "100000" << "99999" << "";
    }
    void startChecks()
    {
        QFETCH(QString, interval);
        QFETCH(QString, packLen);
        QFETCH(QString, message);
        TestDialogs dialogs;
        OpenAndSend(dialogs, WriteFile("send.bin", Letters(10)), interval, packLen);
        if (message.isEmpty()) {
            QVERIFY(dialogs.Infos().isEmpty());
            QCOMPARE(w_->SendInterval, interval.toInt());
            QCOMPARE(w_->PackLen, packLen.toInt());
            QCOMPARE(w_->Timer2->interval(), interval.toInt()); // milliseconds
            QVERIFY(w_->Timer2->isActive());
            Buttons(false, false, true);
        } else {
            QCOMPARE(dialogs.Infos(), QStringList{message});
            QVERIFY(!w_->Timer2->isActive());
            Buttons(false, true, false);
            QCOMPARE(w_->edinteval->text(), interval);
            QCOMPARE(w_->edPackLen->text(), packLen);
        }
    }

    // A pasted text that is not a number fails the conversion; nothing starts.
    void startNotANumber_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("packLen");
        QTest::newRow("interval") << "1x" << "10";
        QTest::newRow("packet length") << "1" << "-5";
    }
    void startNotANumber()
    {
        QFETCH(QString, interval);
        QFETCH(QString, packLen);
        TestDialogs dialogs;
        OpenAndSend(dialogs, WriteFile("send.bin", Letters(10)), interval, packLen);
        QCOMPARE(dialogs.Errors().size(), 1);
        QVERIFY(dialogs.Errors()[0].endsWith("is not a valid integer value"));
        QVERIFY(!w_->Timer2->isActive());
        Buttons(false, true, false);
    }

    // HEX mode of the test page: the bytes in braces, then as text.
    void hexLineOnPage()
    {
        pageHex_->setChecked(true);
        Start(WriteFile("ab.bin", "AB"), "1", "10");
        QTRY_VERIFY(Lines(w_->Memo2).contains(kDone));
        QCOMPARE(pageMemo_->Lines().size(), 1);
        QVERIFY(pageMemo_->Lines()[0].endsWith(" 发送数据：{41 42 }AB"));
        QCOMPARE(Lines(w_->Memo2), (QStringList{"AB", kDone}));
    }

    // No channel open: the tick fails with the serial error, the clock stays
    // stopped, the file stays open and stop stays enabled.
    void tickWithoutChannel()
    {
        TestDialogs dialogs;
        rig_->channel.Serial.Close();
        OpenAndSend(dialogs, WriteFile("send.bin", Letters(20)), "1", "10");
        QTRY_COMPARE(dialogs.Errors(), QStringList{"Device not opened."});
        QVERIFY(!w_->Timer2->isActive());
        QVERIFY(w_->SendFile.isOpen());
        Buttons(false, false, true);
        QCOMPARE(rig_->state.TxByteCount, 0);
        QVERIFY(pageMemo_->Lines().isEmpty());
        w_->btStopSend->click();
        QVERIFY(!w_->SendFile.isOpen());
        Buttons(true, false, false);
    }

    // Closing the window only hides it; the send goes on to its end.
    void closeHides()
    {
        w_->show();
        Start(WriteFile("send.bin", Letters(30)), "1", "10");
        w_->close();
        QVERIFY(!w_->isVisible());
        QTRY_VERIFY(Lines(w_->Memo2).contains(kDone));
        QCOMPARE(rig_->state.TxByteCount, 30);
    }

    void keyFilters()
    {
        w_->show();
        QTest::keyClicks(w_->edinteval, "12a-3 .4");
        QCOMPARE(w_->edinteval->text(), QString("1234"));
        QTest::keyClick(w_->edinteval, Qt::Key_Backspace);
        QCOMPARE(w_->edinteval->text(), QString("123"));
        QTest::keyClicks(w_->edPackLen, "1234567");
        QCOMPARE(w_->edPackLen->text(), QString("12345"));
        QVERIFY(TfrmFileTest::edPackLenKeyPress(QChar(8)));
        QVERIFY(!TfrmFileTest::edPackLenKeyPress('x'));
    }

    // The receive box creates or empties its file; unchecking closes it and
    // empties the name; a new check then needs a name.
    void receiveFile()
    {
        TestDialogs dialogs;
        const QString path = WriteFile("recv.dat", "old content");
        w_->Edit1->setText(path);
        w_->CheckBox1->click();
        QVERIFY(dialogs.calls.isEmpty());
        QVERIFY(w_->RecvFile.isOpen());
        QCOMPARE(QFileInfo(path).size(), 0);

        w_->CheckBox1->click();
        QVERIFY(!w_->RecvFile.isOpen());
        QVERIFY(w_->Edit1->text().isEmpty());

        w_->CheckBox1->click();
        QCOMPARE(dialogs.Infos(), QStringList{"请指定文件名!"});
        QVERIFY(w_->CheckBox1->isChecked());
        QVERIFY(!w_->RecvFile.isOpen());

        w_->CheckBox1->click(); // unchecked; closing a closed file is fine
        w_->Edit1->setText(dir_->filePath("no/such/dir/recv.dat"));
        w_->CheckBox1->click();
        QCOMPARE(dialogs.Infos(), (QStringList{"请指定文件名!", "创建文件失败!"}));
        QVERIFY(w_->CheckBox1->isChecked());
        QVERIFY(!w_->RecvFile.isOpen());
        QVERIFY(dialogs.Errors().isEmpty());
    }

    // The receive file is relative to the working directory by default, and
    // a send does not write to it.
    void receiveFileStaysEmpty()
    {
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir_->path());
        w_->CheckBox1->click();
        QVERIFY(w_->RecvFile.isOpen());
        Start(WriteFile("send.bin", Letters(20)), "1", "10");
        QTRY_VERIFY(Lines(w_->Memo2).contains(kDone));
        QCOMPARE(QFileInfo(dir_->filePath("recv.dat")).size(), 0);
        w_->CheckBox1->click();
        QDir::setCurrent(old);
    }
};

QTEST_MAIN(TestFileTest)
#include "test_filetest.moc"
