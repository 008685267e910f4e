// The serial settings and the TCP group: the open command on a pseudo-
// terminal, the definition-file write, the boxes, and the TCP link with its
// label texts against a listener at 127.0.0.3:8888.
#include "common/codepage.h"
#include "catalogue/json/jsonvalue.h"
#include "catalogue/tform1.h"
#include "tests/support/windowparts.h"
#include "tests/support/limitedchild.h"
#include "tests/link/ptylinktest.h"
#include "link/linkpanel.h"
#include "catalogue/paramfile.h"
#include "catalogue/parampage.h"
#include "catalogue/sharedstate.h"
#include "common/statuspanels.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// Every TCP test types this loopback address into Edit8 before pressing Button15, and the
// TcpDevice listeners bind to the same address, so connects stay on the local machine.
const QHostAddress kDeviceAddress(QStringLiteral("127.0.0.3"));
} // namespace

// QtTest runs init before and cleanup after each test function and each data row, so each case
// starts with a new window and pseudo-terminal, and no port state, memo text or dialog log carries
// over.
class TestLinkPanel : public PtyLinkTest
{
    Q_OBJECT
    TLinkPanel &P() { return *Parts(f_->w).LinkPanel1; }
    // Reads the serial port inside the window's channel, so the checks see the settings the panel
    // asked for rather than anything the pty reports.
    QSerialPort &Port() { return f_->w->Channel.Serial.Port(); }
    // Panel 1 of the status bar holds the port-state line that the open path writes: the port
    // path, then the success or failure text, and on success the rate and the format.
    QString PortState() { return Parts(f_->w).StatusBar1->PanelText(1); }

    // Shared connect step for the TCP tests. A TcpDevice must already be listening, or the label
    // ends on the failure text, as failedConnectSaysSo shows. QTRY_COMPARE is used because the
    // connect completes later in the event loop.
    void Connect()
    {
        P().Edit8->setText(kDeviceAddress.toString());
        P().Button15->click();
        QTRY_COMPARE(P().Label10->text(), QStringLiteral("TCP维护端口连接成功"));
        QVERIFY(W().Channel.Socket.IsConnected());
    }

private slots:
    void init()
    {
        // Starts the window and the pseudo-terminal together; cleanup stops both through
        // StopWindowAndPty.
        QVERIFY(StartWindowAndPty());
        // Points the port field at the pty so that every Button3 open in the tests reaches the
        // pseudo-terminal instead of the default name.
        P().Edit1->setText(pty_->Path());
    }
    void cleanup() { StopWindowAndPty(); }

    // The defaults are read from a second, untouched LinkFixture, because init has already
    // replaced Edit1's text in the fixture under test.
    void startTexts()
    {
        QCOMPARE(P().SerialGroup->title(), QStringLiteral("串口设置"));
        QCOMPARE(P().GroupBox16->title(), QStringLiteral("TCP连接设置"));
        // The TCP group starts hidden, yet the TCP tests still drive its buttons directly.
        QVERIFY(P().GroupBox16->isHidden());
        QVERIFY(P().isAncestorOf(P().Edit1) && Parts(W()).Page1->SettingsArea->isAncestorOf(&P()));
        LinkFixture fresh;
        TLinkPanel &p = *Parts(fresh.w).LinkPanel1;
        QCOMPARE(p.Edit1->text(), QStringLiteral("COM1"));
        QCOMPARE(p.ComboBox1->currentText(), QStringLiteral("57600"));
        QCOMPARE(p.ComboBox1->count(), 15);
        QCOMPARE(p.ComboBox6->currentText(), QStringLiteral("8N1"));
        QCOMPARE(p.ComboBox6->count(), 12);
        QCOMPARE(p.Button3->text(), QStringLiteral("打开串口"));
        QCOMPARE(p.Button15->text(), QStringLiteral("连接"));
        QCOMPARE(p.Button18->text(), QStringLiteral("断开"));
        QVERIFY(QHostAddress(p.Edit8->text()).isInSubnet(QHostAddress::parseSubnet("192.168.0.0/16")));
    }

    // ---- Serial open ------------------------------------------------------------------

    void baudRates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rate");
        QTest::newRow("57600") << "57600" << 57600;
        QTest::newRow("300") << "300" << 300;
        QTest::newRow("921600") << "921600" << 921600;
        QTest::newRow("33600, from a definition file") << "33600" << 33600;
        QTest::newRow("76800, from a definition file") << "76800" << 76800;
        QTest::newRow("12345 is not in the table") << "12345" << 9600;
        QTest::newRow("blank before the digits") << " 19200" << 9600;
        QTest::newRow("empty") << "" << 9600;
    }
    // A rate text outside the table opens at 9600, but the status line repeats the text as typed.
    // For example, " 19200" gives a port rate of 9600 and a state line ending "BaudRate=
    // 19200,参数=8N1".
    void baudRates()
    {
        QFETCH(QString, text);
        QFETCH(int, rate);
        P().ComboBox1->setCurrentText(text);
        QCOMPARE(P().ComboBox1->currentText(), text); // a text outside the list stays
        // Setting the text without picking from the list does not open the port; compare
        // pickingARateOpensThePort.
        QVERIFY(!Port().isOpen());                    // and opens nothing by itself
        P().Button3->click();
        QVERIFY(Port().isOpen());
        QCOMPARE(Port().baudRate(), rate);
        QCOMPARE(PortState(), pty_->Path() + "打开成功,BaudRate=" + text + ",参数=8N1");
    }

    void dataFormats_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::newRow("8N1") << "" << "8N1" << int(QSerialPort::Data8) << int(QSerialPort::NoParity)
                             << int(QSerialPort::OneStop);
        QTest::newRow("8E2") << "" << "8E2" << int(QSerialPort::Data8) << int(QSerialPort::EvenParity)
                             << int(QSerialPort::TwoStop);
        QTest::newRow("7O1") << "" << "7O1" << int(QSerialPort::Data7) << int(QSerialPort::OddParity)
                             << int(QSerialPort::OneStop);
        QTest::newRow("7X1 after 8E2 keeps even parity")
            << "8E2" << "7X1" << int(QSerialPort::Data7) << int(QSerialPort::EvenParity) << int(QSerialPort::OneStop);
        QTest::newRow("7 after 8O2 keeps parity and stop bits")
            << "8O2" << "7" << int(QSerialPort::Data7) << int(QSerialPort::OddParity) << int(QSerialPort::TwoStop);
        QTest::newRow("XN after 7E2 keeps the data bits")
            << "7E2" << "XN" << int(QSerialPort::Data7) << int(QSerialPort::NoParity) << int(QSerialPort::TwoStop);
        QTest::newRow("lower case is not read") << "7E2" << "8n1" << int(QSerialPort::Data8)
                                                << int(QSerialPort::EvenParity) << int(QSerialPort::OneStop);
    }
    // The rows with a "before" format open once first, so that a partial or unreadable format
    // shows which fields carry over. For example, "7" after "8O2" changes only the data bits. In
    // "8n1" after "7E2", the 8 and the 1 take effect, but the lower-case n is skipped, so even
    // parity stays.
    void dataFormats()
    {
        QFETCH(QString, before);
        QFETCH(QString, format);
        QFETCH(int, dataBits);
        QFETCH(int, parity);
        QFETCH(int, stopBits);
        if (!before.isEmpty()) {
            P().ComboBox6->setCurrentText(before);
            // Calls the click handler directly instead of clicking the button. Both routes open
            // the port in these tests.
            P().Button3Click();
            QVERIFY(Port().isOpen());
        }
        P().ComboBox6->setCurrentText(format);
        P().Button3Click();
        QVERIFY(Port().isOpen());
        // A pty ignores these settings; what counts is what the port was asked for.
        QCOMPARE(int(Port().dataBits()), dataBits);
        QCOMPARE(int(Port().parity()), parity);
        QCOMPARE(int(Port().stopBits()), stopBits);
        // The format part of the state line is the combo text exactly as entered, for example
        // "7X1", even where some of its letters were not applied.
        QCOMPARE(PortState(), pty_->Path() + "打开成功,BaudRate=57600,参数=" + format);
    }

    // An empty format after a good open leaves the port closed, and the state line ends in the
    // failure text with no rate or format.
    void emptyFormatFails()
    {
        P().Button3Click();
        QVERIFY(Port().isOpen());
        P().ComboBox6->setCurrentText(QString());
        P().Button3Click();
        QVERIFY(!Port().isOpen());
        QCOMPARE(PortState(), pty_->Path() + "打开失败");
        // Failures are reported in the status bar only. The fixture's dialog log must stay empty.
        QVERIFY(f_->dialogs.calls.isEmpty());
    }

    void openFailure()
    {
        // A path inside the test's temporary folder that was never created, so the open fails.
        P().Edit1->setText(f_->dir.FilePath("no-such-port"));
        P().Button3Click();
        QVERIFY(!Port().isOpen());
        QCOMPARE(PortState(), f_->dir.FilePath("no-such-port") + "打开失败");
        QVERIFY(f_->dialogs.calls.isEmpty());
    }

    void channelRuleOnEveryAttempt_data()
    {
        QTest::addColumn<bool>("exTab");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("curChannel");
        QTest::newRow("extension tab shown") << true << true << -1;
        QTest::newRow("extension tab shown, open fails") << true << false << -1;
        QTest::newRow("no extension tab") << false << true << 1;
        QTest::newRow("no extension tab, open fails") << false << false << 1;
    }
    // Whether or not the open succeeds, CurChannel becomes -1 when the extension tab is shown, and
    // otherwise takes MainChannel's value.
    void channelRuleOnEveryAttempt()
    {
        QFETCH(bool, exTab);
        QFETCH(bool, succeeds);
        QFETCH(int, curChannel);
        W().SetExTabShown(exTab);
        // MainChannel 1 and CurChannel 0 are set so that both expected results differ from the
        // starting value.
        W().State.MainChannel = 1;
        W().State.CurChannel = 0;
        if (!succeeds)
            P().Edit1->setText(f_->dir.FilePath("no-such-port"));
        P().Button3Click();
        QCOMPARE(Port().isOpen(), succeeds);
        QCOMPARE(W().State.CurChannel, curChannel);
    }

    // The open copies the port, rate and format into the loaded document under Comport, Baudrate
    // and ComOption. It keeps other keys such as Caption and rewrites the file as exactly the
    // document's WriteAnsi bytes.
    void openWritesTheDefinitionFile()
    {
        const QString path = f_->dir.FilePath("设备参数.txt");
        const QString text = QStringLiteral("{\"Caption\": \"测试\", \"Comport\": \"COM3\"}");
        // The file is stored in the ANSI code page, so the non-ASCII caption must survive a read
        // and the write-back.
        QVERIFY(f_->dir.WriteFile("设备参数.txt", ToAnsi(text)));
        Parts(W()).Page1->filename->setPlainText(path);
        Parts(W()).ParamFile->LoadParamFile(path);
        // Edit1 is set again after the load, so the open targets the pty whatever the load did to
        // the field.
        P().Edit1->setText(pty_->Path());
        P().ComboBox1->setCurrentText("115200");
        P().ComboBox6->setCurrentText("8E1");
        P().Button3Click();
        QVERIFY(Port().isOpen());
        const TJsonValue &root = *W().State.ParamRoot;
        QCOMPARE(root.Text(u"Comport"), pty_->Path());
        QCOMPARE(root.Text(u"Baudrate"), QStringLiteral("115200"));
        QCOMPARE(root.Text(u"ComOption"), QStringLiteral("8E1"));
        QCOMPARE(root.Text(u"Caption"), QStringLiteral("测试"));
        const QByteArray written = ReadFileBytes(path);
        QCOMPARE(written, root.WriteAnsi());
        // The written file ends with a CRLF, and the caption is still in ANSI form.
        QVERIFY(written.endsWith("\r\n"));
        QVERIFY(written.contains(ToAnsi(QStringLiteral("测试"))));
    }

    void definitionFileErrorsAreIgnored_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("file");
        QTest::newRow("no definition file loaded") << false << "def.txt";
        QTest::newRow("path is a folder") << true << ".";
        QTest::newRow("no path") << true << "";
    }
    // None of these cases can be written: no document is loaded, the path is a folder, or there is
    // no path. The open must still succeed with no dialog.
    void definitionFileErrorsAreIgnored()
    {
        QFETCH(bool, loaded);
        QFETCH(QString, file);
        if (loaded)
            W().State.ParamRoot = TJsonValue::Parse(QStringLiteral("{}"));
        if (!file.isEmpty())
            Parts(W()).Page1->filename->setPlainText(f_->dir.FilePath(file));
        P().Button3Click();
        QVERIFY(Port().isOpen());
        QCOMPARE(PortState(), pty_->Path() + "打开成功,BaudRate=57600,参数=8N1");
        QVERIFY(f_->dialogs.calls.isEmpty());
        // Even in the first row, where def.txt is in the filename box, nothing creates that file.
        QVERIFY(!QFile::exists(f_->dir.FilePath("def.txt")));
    }

    // The disk is full when the open writes the serial settings back: the
    // port is open, the definition file keeps its old text, no temporary file
    // stays, and nothing is shown.
    void writeBackOnFullDiskKeepsTheDefinitionFile()
    {
        const QString path = f_->dir.FilePath("设备参数.txt");
        // Long enough that the "disk" still takes the serial port's lock file.
        auto root = TJsonValue::Parse(QStringLiteral("{\"Caption\": \"%1\", \"Comport\": \"COM3\"}")
                                         .arg(QString(1000, QChar(u'测'))));
        // The child's file-size limit is set to this text's size, so any longer write of the
        // definition file cannot complete.
        const QByteArray old = root->WriteAnsi();
        QVERIFY(f_->dir.WriteFile("设备参数.txt", old));
        W().State.ParamRoot = std::move(root);
        Parts(W()).Page1->filename->setPlainText(path);
        // Hidden files are included in the snapshot so that a leftover temporary file would show
        // up in the final compare.
        const QStringList files = QDir(f_->dir.Path()).entryList(QDir::Files | QDir::Hidden);
        // The lambda runs in a child process, so the size limit touches only the child. Its
        // results come back as a string list.
        const QStringList outcome = RunInChild([&] {
            FileSizeLimit full(old.size());
            if (!full.IsSet())
                return QStringList{"child: no limit"};
            P().Button3Click();
            const QStringList out{Port().isOpen() ? "open" : "closed", PortState(),
                                  QString::number(f_->dialogs.calls.size())};
            Port().close(); // the child's lock on the port goes with it
            return out;
        });
        // Expected result: the port opened, the normal success line was shown, and no dialogs
        // appeared, despite the failed write.
        QCOMPARE(outcome, QStringList({"open", pty_->Path() + "打开成功,BaudRate=57600,参数=8N1", "0"}));
        QCOMPARE(ReadFileBytes(path), old);
        QCOMPARE(QDir(f_->dir.Path()).entryList(QDir::Files | QDir::Hidden), files);
    }

    // The definition file changes on disk after it was loaded: the port open
    // keeps the outside edit and says so; the unchanged file is written, and
    // after that own write the next open writes again.
    void changedDefinitionFileIsNotWrittenOver_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("written");
        QTest::newRow("unchanged") << "" << true;
        QTest::newRow("other size") << "size" << false;
        QTest::newRow("same size and time, other content") << "content" << false;
        QTest::newRow("same content, other time") << "time" << false;
        QTest::newRow("removed") << "remove" << false;
    }
    // The modification time is captured before any change. This lets the "content" row restore the
    // same time while the "time" row moves it back 60 seconds.
    void changedDefinitionFileIsNotWrittenOver()
    {
        QFETCH(QString, change);
        QFETCH(bool, written);
        const QString kChanged = QStringLiteral("参数文件已在别处修改，端口设置未保存");
        const QString path = f_->dir.FilePath("设备参数.txt");
        const QByteArray loaded = ToAnsi(QStringLiteral("{\"Title\": \"甲\", \"Params\": []}\r\n"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(loaded) == loaded.size());
        }
        Parts(W()).Page1->filename->setPlainText(path);
        Parts(W()).ParamFile->LoadParamFile(path);
        QVERIFY(W().State.ParamRoot);
        P().Edit1->setText(pty_->Path());

        QByteArray outside = loaded;
        QFile file(path);
        const QDateTime time = QFileInfo(path).lastModified();
        if (change == "size") {
            outside = ToAnsi(QStringLiteral("{\"Title\": \"乙丙\", \"Params\": []}\r\n"));
        } else if (change == "content") {
            outside = ToAnsi(QStringLiteral("{\"Title\": \"乙\", \"Params\": []}\r\n"));
            // Sizes are asserted equal, so in this row only the bytes differ, not the size or the
            // time.
            QCOMPARE(outside.size(), loaded.size());
        }
        if (change == "remove") {
            QVERIFY(file.remove());
        } else if (!change.isEmpty()) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(outside) == outside.size());
            file.close();
            // The file is reopened read-write because setFileTime works on an open file.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(change == "time" ? time.addSecs(-60) : time, QFileDevice::FileModificationTime));
            file.close();
        }

        // Two opens per row. In the written row, the second write shows that the program's own
        // first write does not count as an outside change. In the refused rows, the notice is
        // added once per open.
        for (int open = 0; open < 2; ++open) {
            P().Button3Click();
            QVERIFY(Port().isOpen());
            // The settings reach the document in memory either way.
            QCOMPARE(W().State.ParamRoot->Text(u"Comport"), pty_->Path());
            if (written) {
                QCOMPARE(ReadFileBytes(path), W().State.ParamRoot->WriteAnsi());
                QVERIFY(!f_->MemoLines().contains(kChanged));
            } else {
                if (change == "remove")
                    QVERIFY(!QFile::exists(path));
                else
                    QCOMPARE(ReadFileBytes(path), outside);
                // After the first open the memo holds one copy of the notice, and after the second
                // open it holds two.
                QCOMPARE(f_->MemoLines(), QStringList(open + 1, kChanged));
            }
            // A second open, with another rate, after the program's own write
            // (or after the refusal).
            P().ComboBox1->setCurrentText("115200");
        }
        // The rate from the second pass reaches the document in memory even when the file on disk
        // was left alone.
        QCOMPARE(W().State.ParamRoot->Text(u"Baudrate"), QStringLiteral("115200"));
        QVERIFY(f_->dialogs.calls.isEmpty());
    }

    // The save command writing over the current definition file is the
    // program's own write: the port open after it writes the file again.
    void saveCommandOverTheFileIsAnOwnWrite()
    {
        const QString path = f_->dir.FilePath("def.txt");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{\"Params\": [{\"CMDID\": \"0040\"}]}") > 0);
        }
        Parts(W()).Page1->filename->setPlainText(path);
        Parts(W()).ParamFile->LoadParamFile(path);
        // The dialog stub answers the save dialog with the current file's path, so ba1Click writes
        // over the loaded file.
        f_->dialogs.fileAnswers.enqueue(path);
        Parts(W()).ParamFile->ba1Click();
        QCOMPARE(ReadFileBytes(path), W().State.ParamRoot->WriteAnsi());
        P().Edit1->setText(pty_->Path());
        P().Button3Click();
        QVERIFY(Port().isOpen());
        QCOMPARE(ReadFileBytes(path), W().State.ParamRoot->WriteAnsi());
        QCOMPARE(W().State.ParamRoot->Text(u"Comport"), pty_->Path());
        // An empty memo means the open did not treat the save as an outside change.
        QVERIFY(f_->MemoLines().isEmpty());
    }

    void pickingARateOpensThePort()
    {
        QVERIFY(!Port().isOpen());
        P().ComboBox1->setFocus();
        // The rate list follows 57600 with 115200. A pick from the list reopens the port at once,
        // unlike setCurrentText in baudRates.
        QTest::keyClick(P().ComboBox1, Qt::Key_Down); // a pick from the list: 115200
        QCOMPARE(P().ComboBox1->currentText(), QStringLiteral("115200"));
        QVERIFY(Port().isOpen());
        QCOMPARE(Port().baudRate(), 115200);
        QTest::keyClick(P().ComboBox6, Qt::Key_Down);
        // The format list follows 8N1 with 8E1, and picking it reopens the port with even parity.
        QCOMPARE(P().ComboBox6->currentText(), QStringLiteral("8E1"));
        QCOMPARE(int(Port().parity()), int(QSerialPort::EvenParity));
        QCOMPARE(PortState(), pty_->Path() + "打开成功,BaudRate=115200,参数=8E1");
    }

    void typingIsDropped()
    {
        for (QComboBox *box : {P().ComboBox1, P().ComboBox6}) {
            const QString before = box->currentText();
            // Typed characters, Backspace and Delete in the editable line all leave both combo
            // texts unchanged, and the port stays closed.
            QTest::keyClicks(box->lineEdit(), "12x");
            QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
            QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
            QCOMPARE(box->currentText(), before);
        }
        QVERIFY(!Port().isOpen());
    }

    void lineLostClosesThePort()
    {
        P().Button3Click();
        QVERIFY(Port().isOpen());
        int errors = 0;
        connect(&Port(), &QSerialPort::errorOccurred, this, [&](QSerialPort::SerialPortError e) {
            if (e != QSerialPort::NoError)
                ++errors;
        });
        // Closing the master side makes the port close on its own. The test requires exactly one
        // real error signal and the not-open text in the status bar.
        pty_->CloseMaster();
        QTRY_VERIFY(!Port().isOpen());
        QCOMPARE(errors, 1);
        QCOMPARE(PortState(), QStringLiteral("串口未打开"));
        QVERIFY(!W().Channel.IsOpen());
    }

    // ---- TCP link -----------------------------------------------------------------------

    void tcpLabels()
    {
        // The device records the connection count and the access code it receives.
        TcpDevice device(kDeviceAddress);
        QVERIFY(device.IsListening());
        P().Edit8->setText(kDeviceAddress.toString());
        P().Button15->click();
        // The connecting text is set right after the click, which is why this check is not a QTRY.
        QCOMPARE(P().Label10->text(), QStringLiteral("TCP维护端口连接中..."));
        QTRY_COMPARE(P().Label10->text(), QStringLiteral("TCP维护端口连接成功"));
        // With no stored setting, the device receives TLinkPanel::kDefaultAccessCode.
        QTRY_COMPARE(device.code, QByteArray(TLinkPanel::kDefaultAccessCode));
        QCOMPARE(W().Channel.Socket.Port, quint16(8888));

        // A second connect while linked opens no new connection, as the final count of 1 shows.
        P().Button15->click(); // while connected: nothing
        P().Button18->click();
        // Disconnecting sets the failure text immediately, and a second disconnect changes
        // nothing.
        QCOMPARE(P().Label10->text(), QStringLiteral("TCP维护端口连接失败"));
        QVERIFY(!W().Channel.Socket.IsConnected());
        P().Button18->click(); // while down: nothing
        QCOMPARE(P().Label10->text(), QStringLiteral("TCP维护端口连接失败"));
        QCOMPARE(device.connections, 1);
        QVERIFY(f_->dialogs.calls.isEmpty());
    }

    void deviceClosesTheLink()
    {
        TcpDevice device(kDeviceAddress);
        Connect();
        QTRY_VERIFY(device.HasPeer());
        // The device side closing the link must also close the window's channel and show the
        // failure text.
        device.DropPeer();
        QTRY_COMPARE(P().Label10->text(), QStringLiteral("TCP维护端口连接失败"));
        QVERIFY(!W().Channel.IsOpen());
        QVERIFY(f_->dialogs.calls.isEmpty());
    }

    void failedConnectSaysSo()
    {
        // Nothing listens at the address: the attempt fails with an error.
        P().Edit8->setText(kDeviceAddress.toString());
        P().Button15->click();
        // The refused attempt ends on the failure text with no dialog.
        QTRY_COMPARE(P().Label10->text(), QStringLiteral("TCP维护端口连接失败"));
        QVERIFY(!W().Channel.Socket.IsConnected());
        QVERIFY(f_->dialogs.calls.isEmpty());
        // A later attempt can still succeed.
        TcpDevice device(kDeviceAddress);
        Connect();
        QCOMPARE(device.connections, 1);
    }

    void accessCodeIsASettingAndNotLogged()
    {
        // The access code is read from QSettings under kAccessCodeKey, and the stored value
        // replaces the default.
        QSettings(QStringLiteral("Corvinet"), QStringLiteral("Corvinet"))
            .setValue(QLatin1String(TLinkPanel::kAccessCodeKey), QStringLiteral("246810"));
        W().State.AdminLevel = 1;
        TcpDevice device(kDeviceAddress);
        Connect();
        QTRY_COMPARE(device.code, QByteArray("246810"));
        QVERIFY(!Parts(W()).Memo1->toPlainText().contains("246810"));
        // The code must not appear in the memo, either as text or as the hex bytes of its ASCII
        // digits.
        QVERIFY(!Parts(W()).Memo1->toPlainText().contains("32 34 36 38 31 30"));
    }

    void connectedAppliesTheChannelRule_data()
    {
        QTest::addColumn<bool>("exTab");
        QTest::addColumn<int>("curChannel");
        QTest::newRow("extension tab shown") << true << -1;
        QTest::newRow("no extension tab: the main list") << false << 1;
    }
    // A successful TCP connect applies the same channel rule as the serial open.
    void connectedAppliesTheChannelRule()
    {
        QFETCH(bool, exTab);
        QFETCH(int, curChannel);
        W().SetExTabShown(exTab);
        W().State.MainChannel = 1;
        W().State.CurChannel = 0;
        TcpDevice device(kDeviceAddress);
        Connect();
        QCOMPARE(W().State.CurChannel, curChannel);
    }
};

// Creates the application and runs every private slot of TestLinkPanel, with init and cleanup
// around each one.
QTEST_MAIN(TestLinkPanel)
#include "test_linkpanel.moc"
