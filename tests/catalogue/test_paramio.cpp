// Reading all parameters and writing them back, end to end: the main window
// with the example user script, a definition file in a temporary folder, and
// the simulated DTU on a pseudo-terminal or over TCP (or, for replies the
// simulator does not make, a device that answers with canned bytes).
#include "tools/dtusim/dtusim.h"
#include "catalogue/exparampage.h"
#include "tests/support/fakeclock.h"
#include "tests/support/hangguard.h"
#include "link/linkpanel.h"
#include "catalogue/paramfile.h"
#include "tests/catalogue/paramfixture.h"
#include "catalogue/paramio.h"
#include "catalogue/paramlists.h"
#include "catalogue/parampage.h"
#include "catalogue/scriptengine.h"
#include "common/statuspanels.h"
#include "tests/support/windowparts.h"
#include "tests/support/serialopen.h"
#include "tests/support/testdialogs.h"
#include "tests/support/useredits.h"
#include "catalogue/tform1.h"
#include "catalogue/valueeditors.h"
#include "tests/support/workdir.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

using namespace paramtest;
using ParamRow::SetSub;
using ParamRow::Sub;

namespace {

const char kClosed[] = "数据通道未打开，请先打开串口或建立TCP链接";
const char kDone[] = "[参数读取完毕]";
const char kBusyRead[] = "[参数读取中，请稍候...]";
const char kSetOk[] = "[参数设置成功]";
const char kSetting[] = "正在设置，请稍候...";
const QHostAddress kTcpAddresses[] = {QHostAddress(QStringLiteral("127.0.0.6")), QHostAddress(QStringLiteral("127.0.0.7"))};

QByteArray Bytes(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray Request(quint16 word, const QByteArray &payload)
{
    return BuildFrameBytes({}, word, payload);
}

QByteArray ModeSwitchRequest()
{
    return Request(FrameWord::kWorkMode, ModeSwitchPayload(1));
}

const QByteArray kMainIds = Bytes("0040 0041 0042 0043 0091");

QStringList Dumps(const QList<QByteArray> &frames)
{
    QStringList out;
    for (const QByteArray &f : frames)
        out << QString::fromLatin1(f.toHex(' ').toUpper());
    return out;
}

} // namespace

Q_DECLARE_METATYPE(QList<QByteArray>)

// A set-up step whose checks failed ends the test there.
#define SETUP(step)                                                                                                    \
    do {                                                                                                               \
        step;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

class TestParamIO : public QObject
{
    Q_OBJECT
    std::unique_ptr<WorkDirWithScript> work_;
    std::unique_ptr<TestDialogs> dialogs_;
    std::unique_ptr<DtuSim> sim_;
    std::unique_ptr<PtyDevice> canned_;
    std::unique_ptr<TForm1> w_;

    // ---- set-up helpers ----
    void StartSim(const char *params)
    {
        QString error;
        sim_ = DtuSim::StartPty(&error);
        QVERIFY2(sim_, qPrintable(error));
        QVERIFY2(sim_->Device().LoadParamsText(QString::fromLatin1(params), &error), qPrintable(error));
    }
    void MakeWindow(std::chrono::milliseconds scriptTimeLimit = std::chrono::seconds(10))
    {
        w_ = std::make_unique<TForm1>(scriptTimeLimit);
        w_->show();
    }
    // Writes main.txt (and ex.txt when extension rows are given) and loads it.
    void Load(const QList<DefRow> &rows, QJsonObject root = {}, const QList<DefRow> &exRows = {})
    {
        if (!exRows.isEmpty()) {
            root.insert("ExParamFile", "ex.txt");
            QVERIFY(WriteFile(work_->FilePath("ex.txt"), DefinitionText(exRows)));
        }
        QVERIFY(WriteFile(work_->FilePath("main.txt"), DefinitionText(rows, root)));
        Parts(w_).ParamFile->LoadParamFile(work_->FilePath("main.txt"));
        QCOMPARE(ListView1()->topLevelItemCount(), rows.size());
    }
    void OpenPort(const QString &path)
    {
        Parts(w_).LinkPanel1->Edit1->setText(path);
        Parts(w_).LinkPanel1->Button3Click();
        QVERIFY2(w_->Channel.Serial.IsOpen(),
                 qPrintable(path + QStringLiteral(": ") + w_->Channel.Serial.Port().errorString()));
    }
    void ConnectTcp()
    {
        sim_->SetAccessCode(TLinkPanel::AccessCode().toLatin1());
        // The second address serves when another run of this test holds the
        // first one.
        QString error;
        QHostAddress address;
        for (const QHostAddress &candidate : kTcpAddresses) {
            if (sim_->StartTcp(candidate, 8888, &error)) {
                address = candidate;
                break;
            }
        }
        QVERIFY2(!address.isNull(), qPrintable(error));
        Parts(w_).LinkPanel1->Edit8->setText(address.toString());
        Parts(w_).LinkPanel1->Button15Click();
        QTRY_VERIFY(w_->Channel.Socket.IsConnected());
        QTRY_COMPARE(sim_->Stats().tcpAccepted, 1);
    }
    // The standard window: the main rows, the simulator's values, the port open.
    void StandardSetUp()
    {
        SETUP(StartSim(MainDeviceParams()));
        SETUP(MakeWindow());
        SETUP(Load(MainRows()));
        SETUP(OpenPort(sim_->SlavePath()));
        sim_->ClearRequests();
    }

    // ---- reading the window ----
    QTreeWidget *ListView1() const { return Parts(w_).Page1->ListView1; }
    QTreeWidget *ListView2() const { return Parts(w_).Page5->ListView2; }
    static QStringList Column(const QTreeWidget *list, int subItem)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << Sub(list->topLevelItem(i), subItem);
        return out;
    }
    QStringList MemoLines() const
    {
        const QString text = Parts(w_).Memo1->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    QString Panel3() const { return Parts(w_).StatusBar1->PanelText(3); }
    void Select(QTreeWidget *list, int row) { list->setCurrentItem(list->topLevelItem(row)); }
    void HideEditors()
    {
        Parts(w_).Editors->GEdit->hide();
        Parts(w_).Editors->GComboBox->hide();
    }

    // ---- acting as the user ----
    // The user's change of the value in the editor over the selected row:
    // the text typed over the whole text of the text editor, or the label
    // clicked in the drop-down's open list.
    void EditValue(bool dropDown, const QString &value)
    {
        if (!dropDown) {
            QLineEdit *edit = Parts(w_).Editors->GEdit;
            QVERIFY(edit->isVisible());
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, value);
            QCOMPARE(edit->text(), value);
            return;
        }
        QComboBox *combo = Parts(w_).Editors->GComboBox;
        QVERIFY(combo->isVisible());
        const int index = combo->findText(value);
        QVERIFY2(index >= 0, qPrintable(value));
        combo->showPopup();
        QAbstractItemView *view = combo->view();
        QVERIFY(view->isVisible());
        const QRect rect = view->visualRect(view->model()->index(index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QVERIFY(!view->isVisible());
        QCOMPARE(combo->currentText(), value);
    }
    // Presses a "设置" button and runs `action` once, from the window
    // messages that the write's wait lets through, as soon as the device
    // end has taken the write's frame (`taken` counts the frames it has,
    // `before` of them came before the write). False when the write had
    // ended by then, or nothing was sent.
    bool WriteWith(QPushButton *button, const std::function<qsizetype()> &taken, qsizetype before,
                   const std::function<void()> &action)
    {
        bool acted = false;
        QTimer during;
        during.setInterval(0);
        connect(&during, &QTimer::timeout, this, [&] {
            if (taken() <= before)
                return;
            during.stop();
            if (Panel3() != QString(kSetting))
                return;
            acted = true;
            action();
        });
        during.start();
        button->click();
        return acted;
    }

private slots:
    void init()
    {
        work_ = std::make_unique<WorkDirWithScript>();
        QVERIFY(work_->IsValid());
        dialogs_ = std::make_unique<TestDialogs>();
    }
    void cleanup()
    {
        w_.reset();
        sim_.reset();
        canned_.reset();
        dialogs_.reset();
        work_.reset();
    }

    // ---- reading ---------------------------------------------------------------

    void readShowsValues()
    {
        SETUP(StandardSetUp());
        w_->State.WorkMode = 1;
        Parts(w_).Page1->btRead->click();
        QCOMPARE(Dumps(sim_->Requests()), Dumps({Request(0xC001, kMainIds)}));
        QCOMPARE(Column(ListView1(), ParamRow::kDisplay), MainShownAfterRead());
        QCOMPARE(Column(ListView1(), ParamRow::kHex),
                 QStringList({"", "HEX:01", "HEX:41424344", "HEX:0A000001", "HEX:0BB8", "HEX:07"}));
        QCOMPARE(Panel3(), QString(kDone));
        QCOMPARE(MemoLines(), QStringList{kDone});
        QCOMPARE(int(w_->State.WorkMode), 0);
        QVERIFY(Parts(w_).Editors->GEdit->isHidden() && Parts(w_).Editors->GComboBox->isHidden());
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // Load, open, read, edit a row in place, write it, and read it back.
    void editWriteReadBack_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::newRow("pty") << false;
        QTest::newRow("tcp") << true;
    }
    void editWriteReadBack()
    {
        QFETCH(bool, tcp);
        if (tcp) {
            sim_ = std::make_unique<DtuSim>();
            QString error;
            QVERIFY(sim_->Device().LoadParamsText(QString::fromLatin1(MainDeviceParams()), &error));
            SETUP(MakeWindow());
            SETUP(Load(MainRows()));
            SETUP(ConnectTcp());
        } else {
            SETUP(StartSim(MainDeviceParams()));
            SETUP(MakeWindow());
            SETUP(Load(MainRows()));
            SETUP(OpenPort(sim_->SlavePath()));
        }
        Parts(w_).Page1->btRead->click();
        QCOMPARE(Column(ListView1(), ParamRow::kDisplay), MainShownAfterRead());

        // A text row: the editor starts with the shown value; typing encodes.
        Select(ListView1(), 4);
        QLineEdit *edit = Parts(w_).Editors->GEdit;
        QVERIFY(edit->isVisible());
        QCOMPARE(edit->text(), QString("3000"));
        edit->selectAll();
        QTest::keyClicks(edit, "9000");
        QCOMPARE(Sub(ListView1()->topLevelItem(4), ParamRow::kHex), QString("HEX:2328"));
        sim_->ClearRequests();
        Parts(w_).Page1->btWrite->click();
        QCOMPARE(Dumps(sim_->Requests()), Dumps({Bytes("AA 55 00 06 00 43 23 28 00 94")}));
        QCOMPARE(sim_->Device().Param(ParamSet::Main, 0x0043), Bytes("2328"));
        QCOMPARE(Panel3(), QString(kSetOk));
        QCOMPARE(MemoLines().mid(1), QStringList({"设置参数：中心端口=9000", kSetOk}));
        QCOMPARE(Sub(ListView1()->topLevelItem(4), ParamRow::kHex), QString("HEX:2328"));

        // A label-list row: a pick in the drop-down.
        Select(ListView1(), 1);
        QComboBox *combo = Parts(w_).Editors->GComboBox;
        QVERIFY(combo->isVisible());
        QCOMPARE(combo->currentIndex(), 1);
        combo->setCurrentIndex(0);
        emit combo->activated(0);
        sim_->ClearRequests();
        Parts(w_).Page1->btWrite->click();
        QCOMPARE(Dumps(sim_->Requests()), Dumps({Request(0x0040, Bytes("00"))}));
        QCOMPARE(sim_->Device().Param(ParamSet::Main, 0x0040), Bytes("00"));
        QCOMPARE(MemoLines().mid(3), QStringList({"设置参数：连接方式=TCP客户端", kSetOk}));

        // Another read shows what the device now holds.
        for (int row : {1, 4}) {
            SetSub(ListView1()->topLevelItem(row), ParamRow::kHex, "HEX:FF");
            SetSub(ListView1()->topLevelItem(row), ParamRow::kDisplay, "?");
        }
        Parts(w_).Page1->btRead->click();
        QCOMPARE(Sub(ListView1()->topLevelItem(1), ParamRow::kDisplay), QString("TCP客户端"));
        QCOMPARE(Sub(ListView1()->topLevelItem(4), ParamRow::kDisplay), QString("9000"));
        QCOMPARE(Sub(ListView1()->topLevelItem(4), ParamRow::kHex), QString("HEX:2328"));
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // What the user pastes into the editor is what a following write sends,
    // as typed text is, by the context menu, the paste keys or a drop; the
    // characters the row does not allow do not come in.
    void pastedValueIsWritten_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("clip");
        for (PasteWay way : kPasteWays)
            for (const char *clip : {"7000", "70x00"})
                QTest::addRow("%s, %s", PasteWayName(way), clip) << int(way) << QString(clip);
    }
    void pastedValueIsWritten()
    {
        QFETCH(int, way);
        QFETCH(QString, clip);
        SETUP(StandardSetUp());
        Parts(w_).Page1->btRead->click();
        QCOMPARE(Column(ListView1(), ParamRow::kDisplay), MainShownAfterRead());
        Select(ListView1(), 4);
        QLineEdit *edit = Parts(w_).Editors->GEdit;
        QVERIFY(edit->isVisible());
        QCOMPARE(edit->text(), QString("3000"));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        PasteInto(edit, PasteWay(way), clip);
        QCOMPARE(edit->text(), QString("7000"));
        sim_->ClearRequests();
        Parts(w_).Page1->btWrite->click();
        QCOMPARE(Dumps(sim_->Requests()), Dumps({Request(0x0043, Bytes("1B58"))}));
        QCOMPARE(sim_->Device().Param(ParamSet::Main, 0x0043), Bytes("1B58"));
        QCOMPARE(Panel3(), QString(kSetOk));
        QCOMPARE(MemoLines().mid(1), QStringList({"设置参数：中心端口=7000", kSetOk}));
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // Typed key by key, a text the row's encoder refuses leaves the row at
    // the last text it took: the write sends those bytes and Memo1 names
    // that text, never a value that was not sent.
    void typedValueIsWrittenAsTheRowShowsIt_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("logged"); // the value in the log line
        QTest::newRow("port 70000") << 4 << "70000" << Bytes("1B58") << "7000";
        QTest::newRow("port 65536") << 4 << "65536" << Bytes("1999") << "6553";
        QTest::newRow("port 65535") << 4 << "65535" << Bytes("FFFF") << "65535";
        QTest::newRow("port 0") << 4 << "0" << Bytes("0000") << "0";
        QTest::newRow("address 300.1.1.1") << 3 << "300.1.1.1" << Bytes("0A000001") << "10.0.0.1";
        QTest::newRow("address 10..1") << 3 << "10..1" << Bytes("0A000001") << "10.0.0.1";
        QTest::newRow("address 255.255.255.255") << 3 << "255.255.255.255" << Bytes("FFFFFFFF") << "255.255.255.255";
    }
    void typedValueIsWrittenAsTheRowShowsIt()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QByteArray, sent);
        QFETCH(QString, logged);
        SETUP(StandardSetUp());
        Parts(w_).Page1->btRead->click();
        QCOMPARE(Column(ListView1(), ParamRow::kDisplay), MainShownAfterRead());
        Select(ListView1(), row);
        QLineEdit *edit = Parts(w_).Editors->GEdit;
        QVERIFY(edit->isVisible());
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), typed);
        QCOMPARE(Sub(ListView1()->topLevelItem(row), ParamRow::kDisplay), logged);
        sim_->ClearRequests();
        Parts(w_).Page1->btWrite->click();
        const quint16 word = row == 4 ? 0x0043 : 0x0042;
        QCOMPARE(Dumps(sim_->Requests()), Dumps({Request(word, sent)}));
        QCOMPARE(sim_->Device().Param(ParamSet::Main, word), sent);
        const QString name = Sub(ListView1()->topLevelItem(row), ParamRow::kName);
        QCOMPARE(MemoLines().mid(1), QStringList({"设置参数：" + name + "=" + logged, kSetOk}));
        QVERIFY(dialogs_->calls.isEmpty());
    }

    void channelClosed()
    {
        SETUP(MakeWindow());
        SETUP(Load(MainRows()));
        w_->State.WorkMode = 1;
        Parts(w_).Page1->btRead->click();
        Parts(w_).Page5->Button16->click();
        QCOMPARE(dialogs_->Infos(), QStringList({kClosed, kClosed}));
        QCOMPARE(int(w_->State.WorkMode), 1);
        Select(ListView1(), 4);
        dialogs_->calls.clear();
        Parts(w_).Page1->btWrite->click();
        QCOMPARE(dialogs_->Infos(), QStringList{kClosed});
        // The batch: one box per row with a caption (5 of the 6 rows).
        dialogs_->calls.clear();
        Parts(w_).N4->trigger();
        QCOMPARE(dialogs_->Infos().size(), 5);
        QVERIFY(MemoLines().isEmpty());
        QVERIFY(Panel3().isEmpty());
    }

    void noCurrentList()
    {
        SETUP(StandardSetUp());
        w_->State.CurChannel = 5; // neither MainChannel (1) nor 0
        Parts(w_).Page1->btRead->click();
        QVERIFY(sim_->Requests().isEmpty());
        QCOMPARE(Panel3(), QString(kDone));
        QVERIFY(MemoLines().isEmpty());
        Select(ListView1(), 4);
        Parts(w_).Page1->btWrite->click();
        Parts(w_).N4->trigger();
        QVERIFY(sim_->Requests().isEmpty());
        QVERIFY(MemoLines().isEmpty());
        QCOMPARE(Column(ListView1(), ParamRow::kDisplay).at(4), QString("8080"));
    }

    void scriptErrorBeforeTheRequest()
    {
        SETUP(StandardSetUp());
        w_->State.ScriptEngine->Eval("GetCmd = function(n) { throw new Error('no word for ' + n); };");
        Parts(w_).Page1->btRead->click();
        QCOMPARE(dialogs_->Errors().size(), 1);
        QVERIFY(sim_->Requests().isEmpty());
        QCOMPARE(Panel3(), QString(kBusyRead));
    }

    void emptyIdList()
    {
        SETUP(StartSim(MainDeviceParams()));
        SETUP(MakeWindow());
        SETUP(Load({{"", "基本设置", "", "", "", "", ""}, {"0000", "无编号", "", "", "", "", ""}}));
        QVERIFY(w_->State.ParamIdList.isEmpty());
        SETUP(OpenPort(sim_->SlavePath()));
        sim_->ClearRequests();
        Parts(w_).Page1->btRead->click();
        QCOMPARE(Dumps(sim_->Requests()), Dumps({Bytes("AA 55 00 04 C0 01 00 C5")}));
        QCOMPARE(MemoLines(), QStringList{kDone});
    }

    // The extension page present and CurChannel -1 after the port open.
    void channelMinusOne_data()
    {
        QTest::addColumn<int>("exParamChannel");
        QTest::addColumn<bool>("extensionButton");
        QTest::addColumn<QList<QByteArray>>("requests");
        const QByteArray select1 = Request(FrameWord::kSelectChannel, Bytes("01"));
        QTest::newRow("main page reads the main list")
            << 1 << false << QList<QByteArray>{select1, Request(0xC001, kMainIds)};
        QTest::newRow("main page, channel 1 is no list's")
            << 3 << false << QList<QByteArray>{select1};
        QTest::newRow("extension page selects 1, not 0")
            << 1 << true << QList<QByteArray>{select1, Request(0xC001, kMainIds)};
    }
    void channelMinusOne()
    {
        QFETCH(int, exParamChannel);
        QFETCH(bool, extensionButton);
        QFETCH(QList<QByteArray>, requests);
        SETUP(StartSim(MainDeviceParams()));
        SETUP(MakeWindow());
        SETUP(Load(MainRows(), {{"ExParamChannel", exParamChannel}}, {{"1001", "扩展参数A", "HEX:00", "", "", "GetInt()", ""}}));
        SETUP(OpenPort(sim_->SlavePath()));
        QCOMPARE(w_->State.CurChannel, -1);
        sim_->ClearRequests();
        (extensionButton ? Parts(w_).Page5->Button16 : Parts(w_).Page1->btRead)->click();
        QCOMPARE(Dumps(sim_->Requests()), Dumps(requests));
        QCOMPARE(w_->State.CurChannel, 1);
        QCOMPARE(Panel3(), QString(kDone));
        const bool read = requests.size() == 2;
        QCOMPARE(Column(ListView1(), ParamRow::kDisplay).at(4), QString(read ? "3000" : "8080"));
    }

    // No definition file (the first run, or a load that failed): the
    // extension page is present and MainChannel 0, so after the port open
    // "读取" selects channel 1, which is no list's. When the device does not
    // take the select, the read reports that in its own words instead of
    // ending on "[参数读取完毕]" with nothing read.
    void failedChannelSelectWithoutDefinition_data()
    {
        QTest::addColumn<bool>("failedLoad");
        QTest::addColumn<bool>("extensionButton");
        QTest::addColumn<QByteArray>("reply"); // empty: silent
        QTest::addColumn<QString>("text");
        const QString noReply = "[参数读取失败，设备无响应！]";
        const QByteArray nak = Bytes("AA 55 00 04 00 F1 00 F5");
        QByteArray badSum = Bytes("AA 55 00 04 00 F0 00 F4");
        badSum[badSum.size() - 1] = char(0xF5);
        QTest::newRow("first run, silent") << false << false << QByteArray() << noReply;
        QTest::newRow("first run, silent, extension page button") << false << true << QByteArray() << noReply;
        QTest::newRow("failed load, silent") << true << false << QByteArray() << noReply;
        QTest::newRow("first run, refused") << false << false << nak << "[参数读取失败]";
        QTest::newRow("failed load, bad checksum") << true << true << badSum << "[参数读取失败，返回帧校验错误！]";
    }
    void failedChannelSelectWithoutDefinition()
    {
        QFETCH(bool, failedLoad);
        QFETCH(bool, extensionButton);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        canned_ = std::make_unique<PtyDevice>();
        QVERIFY(!canned_->Path().isEmpty());
        if (!reply.isEmpty())
            canned_->replies.enqueue(reply);
        SETUP(MakeWindow());
        if (failedLoad) {
            QVERIFY(WriteFile(work_->FilePath("broken.txt"), "{ \"Params\": ["));
            QVERIFY_THROWS_EXCEPTION(std::exception,
                                     Parts(w_).ParamFile->LoadParamFile(work_->FilePath("broken.txt")));
        }
        SETUP(OpenPort(canned_->Path()));
        QCOMPARE(w_->State.CurChannel, -1);
        // Nothing comes from a silent device: its wait runs on the fake clock.
        std::unique_ptr<FakeClock> clock;
        if (reply.isEmpty())
            clock = std::make_unique<FakeClock>();
        (extensionButton ? Parts(w_).Page5->Button16 : Parts(w_).Page1->btRead)->click();
        QCOMPARE(Dumps(canned_->frames), Dumps({Request(FrameWord::kSelectChannel, Bytes("01"))}));
        QCOMPARE(Panel3(), text);
        QCOMPARE(MemoLines(), QStringList{text});
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // No "ExParamChannel": MainChannel 0, and with CurChannel 0 both lists
    // are read, one request each, their values shown in ListView2.
    void twoRequestsWhenMainChannelIsZero()
    {
        SETUP(StartSim("[main]\n0040=01\n[ex]\n1001=0005\n1002=0006\n"));
        SETUP(MakeWindow());
        SETUP(Load(MainRows(), {},
             {{"1001", "扩展参数A", "HEX:0000", "", "", "GetInt()", ""},
              {"1002", "扩展参数B", "HEX:0000", "", "", "GetInt()", ""}}));
        QCOMPARE(w_->State.MainChannel, 0);
        SETUP(OpenPort(sim_->SlavePath()));
        Parts(w_).Page5->Button16->click(); // -1: selects channel 1, no list's
        sim_->ClearRequests();
        Parts(w_).Memo1->clear();
        Parts(w_).Page5->Button16->click(); // now channel 0
        QCOMPARE(Dumps(sim_->Requests()),
                 Dumps({Request(FrameWord::kSelectChannel, Bytes("00")), Request(0xC001, kMainIds),
                        Request(0xC001, Bytes("1001 1002"))}));
        QCOMPARE(MemoLines(), QStringList({kDone, kDone}));
        QCOMPARE(Column(ListView2(), ParamRow::kDisplay), QStringList({"5", "6"}));
        QCOMPARE(Column(ListView1(), ParamRow::kDisplay).at(1), QString("TCP客户端"));
    }

    // A read hides the editors and keeps the selection: a click on the row
    // that is still selected prepares its editor again.
    void clickOnTheSelectedRowAfterARead_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("dropDown");
        QTest::addColumn<QString>("text");
        QTest::newRow("text row") << 4 << false << "3000";
        QTest::newRow("label-list row") << 1 << true << "UDP客户端";
    }
    void clickOnTheSelectedRowAfterARead()
    {
        QFETCH(int, row);
        QFETCH(bool, dropDown);
        QFETCH(QString, text);
        SETUP(StandardSetUp());
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        QLineEdit *edit = Parts(w_).Editors->GEdit;
        QComboBox *combo = Parts(w_).Editors->GComboBox;
        QWidget *editor = dropDown ? static_cast<QWidget *>(combo) : edit;
        QTreeWidgetItem *item = ListView1()->topLevelItem(row);
        Select(ListView1(), row);
        QTRY_VERIFY(editor->isVisible()); // the drop-down is placed by Timer2
        Parts(w_).Page1->btRead->click();
        QCOMPARE(Panel3(), QString(kDone));
        QVERIFY(edit->isHidden() && combo->isHidden());
        QCOMPARE(ListView1()->currentItem(), item);
        QVERIFY(item->isSelected());

        const QRect rect = ListView1()->visualItemRect(item);
        QTest::mouseClick(ListView1()->viewport(), Qt::LeftButton, {}, rect.center());
        QTRY_VERIFY(editor->isVisible());
        QCOMPARE(dropDown ? combo->currentText() : edit->text(), text);
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // Over the TCP link alone: a file with an extension list and no
    // "ExParamChannel" makes channel 0 current; a file without one loaded
    // after it hides the extension page and leaves CurChannel 0, so no list
    // is current, and the extension list is not read while its page is
    // hidden.
    void noExtensionReadWithoutTheExtensionPage()
    {
        sim_ = std::make_unique<DtuSim>();
        QString error;
        QVERIFY2(sim_->Device().LoadParamsText(QString::fromLatin1(MainDeviceParams()), &error), qPrintable(error));
        SETUP(MakeWindow());
        SETUP(ConnectTcp());
        SETUP(Load(MainRows(), {}, {{"1001", "扩展参数A", "HEX:00", "", "", "GetInt()", ""}}));
        QVERIFY(w_->ExTabShown());
        QCOMPARE(w_->State.MainChannel, 0);
        QCOMPARE(w_->State.CurChannel, 0);
        ListView1()->clear(); // as the load command does
        SETUP(Load(MainRows()));
        QCOMPARE(w_->State.MainChannel, 1);
        QCOMPARE(w_->State.CurChannel, 0);
        QVERIFY(!w_->ExTabShown());
        sim_->ClearRequests();
        Parts(w_).Page1->btRead->click();
        Parts(w_).Page5->Button16->click();
        QVERIFY(sim_->Requests().isEmpty());
        QCOMPARE(Panel3(), QString(kDone));
        QVERIFY(MemoLines().isEmpty());
        QCOMPARE(Column(ListView1(), ParamRow::kDisplay).at(4), QString("8080"));
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // Replies as the simulator can spoil them.
    void replyFaults_data()
    {
        QTest::addColumn<QByteArray>("stray");
        QTest::addColumn<bool>("corrupt");
        QTest::addColumn<int>("replyWord");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("panel");
        const QString badSum = "[参数读取失败，返回数据包校验错！]";
        QTest::newRow("good") << QByteArray() << false << 0xC101 << false << kDone << kDone;
        QTest::newRow("stray bytes before AA 55") << Bytes("00 13 AA") << false << 0xC101 << false << kDone << kDone;
        QTest::newRow("only the high byte right") << QByteArray() << false << 0xC1FF << false << kDone << kDone;
        const QString badWord = "[参数读取失败，返回数据包命令字非法！]";
        // A failed read ends on its own text, not on the text of success.
        QTest::newRow("wrong high byte") << QByteArray() << false << 0xC201 << false << badWord << badWord;
        QTest::newRow("bad checksum") << QByteArray() << true << 0xC101 << false << badSum << badSum;
        QTest::newRow("bad checksum, unlocked") << QByteArray() << true << 0xC101 << true << badSum << badSum;
        QTest::newRow("good, unlocked") << QByteArray() << false << 0xC101 << true << kDone << kBusyRead;
    }
    void replyFaults()
    {
        QFETCH(QByteArray, stray);
        QFETCH(bool, corrupt);
        QFETCH(int, replyWord);
        QFETCH(bool, unlocked);
        QFETCH(QString, memo);
        QFETCH(QString, panel);
        SETUP(StandardSetUp());
        DtuWords words = sim_->Device().Words();
        words.replyConfig = quint16(replyWord);
        sim_->Device().SetWords(words);
        DtuFaults faults;
        faults.strayBytes = stray;
        faults.corruptChecksum = corrupt;
        sim_->SetFaults(faults);
        w_->State.AdvancedUnlocked = unlocked;
        Parts(w_).Page1->btRead->click();
        QCOMPARE(MemoLines(), QStringList{memo});
        QCOMPARE(Panel3(), panel);
        const bool shown = memo == kDone;
        QCOMPARE(Column(ListView1(), ParamRow::kDisplay).at(4), QString(shown ? "3000" : "8080"));
    }

    void silentDevice()
    {
        SETUP(StandardSetUp());
        DtuFaults faults;
        faults.silent = true;
        sim_->SetFaults(faults);
        FakeClock clock; // nothing comes: the read waits its 3000 ms
        Parts(w_).Page1->btRead->click();
        QCOMPARE(clock.NowMs(), 3000);
        QCOMPARE(MemoLines(), QStringList{"[参数读取失败，设备无响应！]"});
        QCOMPARE(Panel3(), QString("[参数读取失败，设备无响应！]"));
    }

    // The device closes its end of the line in the middle of its reply: the
    // port closes itself, and the read ends as a reply cut short, on the
    // panel too; no error box.
    void deviceGoneInTheMiddleOfTheReply_data()
    {
        QTest::addColumn<bool>("unlocked");
        QTest::newRow("locked") << false;
        QTest::newRow("unlocked") << true;
    }
    void deviceGoneInTheMiddleOfTheReply()
    {
        QFETCH(bool, unlocked);
        const QString noReply = "[参数读取失败，设备无响应！]";
        canned_ = std::make_unique<PtyDevice>();
        QVERIFY(!canned_->Path().isEmpty());
        canned_->replies.enqueue(ReplyFrame(0xC101, {}, Entry(0x0043, Bytes("0BB8")) + Entry(0x0040, Bytes("01"))).left(9));
        canned_->closeAfterReply = true;
        SETUP(MakeWindow());
        SETUP(Load(MainRows()));
        SETUP(OpenPort(canned_->Path()));
        w_->State.AdvancedUnlocked = unlocked;
        Parts(w_).Page1->btRead->click();
        QCOMPARE(Dumps(canned_->frames), Dumps({Request(0xC001, kMainIds)}));
        QVERIFY(!w_->Channel.Serial.IsOpen());
        QCOMPARE(MemoLines(), QStringList{noReply});
        QCOMPARE(Panel3(), noReply);
        QVERIFY(dialogs_->calls.isEmpty());
        QCOMPARE(Column(ListView1(), ParamRow::kDisplay).at(4), QString("8080"));
    }

    // Two lists read in turn (MainChannel 0, CurChannel 0), the first read
    // fails: the panel keeps that failure after the second read succeeded.
    void firstOfTwoReadsFails()
    {
        canned_ = std::make_unique<PtyDevice>();
        QVERIFY(!canned_->Path().isEmpty());
        QByteArray spoiled = ReplyFrame(0xC101, {}, Entry(0x0040, Bytes("01")));
        spoiled[spoiled.size() - 1] = char(spoiled[spoiled.size() - 1] ^ 1);
        canned_->replies << spoiled << ReplyFrame(0xC101, {}, Entry(0x1001, Bytes("0005")));
        SETUP(MakeWindow());
        SETUP(Load(MainRows(), {}, {{"1001", "扩展参数A", "HEX:0000", "", "", "GetInt()", ""}}));
        QCOMPARE(w_->State.MainChannel, 0);
        QCOMPARE(w_->State.CurChannel, 0);
        w_->Channel.Serial.DeviceName = canned_->Path();
        QVERIFY(OpenOrFail(w_->Channel.Serial));
        Parts(w_).ParamIO->N2Click();
        QCOMPARE(canned_->frames.size(), 2);
        const QString badSum = "[参数读取失败，返回数据包校验错！]";
        QCOMPARE(MemoLines(), QStringList({badSum, kDone}));
        QCOMPARE(Panel3(), badSum);
        QCOMPARE(Column(ListView2(), ParamRow::kDisplay), QStringList{"5"});
    }

    // Replies the simulator does not make, from a device with canned replies.
    void cannedReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("hex");
        QTest::addColumn<QString>("memo");
        const QStringList loaded{"", "HEX:00", "HEX:3132", "HEX:C0A80164", "HEX:1F90", "HEX:05"};
        // E 0 (id 0004, no row), the next entry 2 bytes on; E 1 (id 0000),
        // the next entry 3 bytes on.
        const QByteArray zeroAndOne = Bytes("00 03 00 40 01  00 00 00 04 00 43 23 28  00 01 00 00 03 00 42 0A");
        QTest::newRow("E of 0 and 1") << ReplyFrame(0xC101, {}, zeroAndOne)
                                      << QStringList{"", "HEX:01", "HEX:3132", "HEX:0A", "HEX:2328", "HEX:05"}
                                      << kDone;
        // L two bytes past the entries: the checksum becomes the end of the
        // last entry's value (E 6 asks for 4 value bytes, 2 are entries).
        QByteArray longL = ReplyFrame(0xC101, {}, Bytes("00 03 00 40 01  00 06 00 43 23 28"));
        longL[3] = char(longL[3] + 2);
        longL.chop(2);
        longL += WordToBytes(FrameSum(longL, 2, int(longL.size() - 2)));
        QTest::newRow("L past the entries")
            << longL << QStringList{"", "HEX:01", "HEX:3132", "HEX:C0A80164", "HEX:2328" + StrToHex(longL.right(2)), "HEX:05"}
            << kDone;
        QTest::newRow("bytes after the checksum") << ReplyFrame(0xC101, {}, Bytes("00 03 00 40 01")) + Bytes("00")
                                                  << loaded << "[参数读取失败，返回数据包校验错！]";
        QTest::newRow("no header") << Bytes("00 11 22 33 44 55 66") << loaded << "[参数读取失败，返回数据包头非法！]";
        QTest::newRow("cut short after the header") << Bytes("AA 55 00") << loaded << "[参数读取失败，设备无响应！]";
    }
    void cannedReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, hex);
        QFETCH(QString, memo);
        canned_ = std::make_unique<PtyDevice>();
        QVERIFY(!canned_->Path().isEmpty());
        canned_->replies.enqueue(reply);
        SETUP(MakeWindow());
        SETUP(Load(MainRows()));
        SETUP(OpenPort(canned_->Path()));
        Parts(w_).Page1->btRead->click();
        QCOMPARE(Dumps(canned_->frames), Dumps({Request(0xC001, kMainIds)}));
        QCOMPARE(Column(ListView1(), ParamRow::kHex), hex);
        QCOMPARE(MemoLines(), QStringList{memo});
    }

    // One load, its extension file included, gives its rows' display
    // snippets the script time limit once in all. Each snippet here takes
    // 450 ms against a limit of 1000 ms: two return, the third is stopped
    // and, as a snippet error does, ends the rows of its file there (the
    // stopped row keeps its caption, name and stored value only).
    void loadGivesItsSnippetsTheLimitOnce_data()
    {
        QTest::addColumn<int>("mainRows");
        QTest::addColumn<int>("exRows");
        QTest::addColumn<int>("mainLoaded");
        QTest::addColumn<int>("exLoaded");
        QTest::addColumn<int>("runs");
        QTest::newRow("main rows") << 6 << 0 << 3 << 0 << 3;
        QTest::newRow("main and extension rows") << 2 << 3 << 2 << 1 << 3;
    }
    void loadGivesItsSnippetsTheLimitOnce()
    {
        QFETCH(int, mainRows);
        QFETCH(int, exRows);
        QFETCH(int, mainLoaded);
        QFETCH(int, exLoaded);
        QFETCH(int, runs);
        HangGuard guard(std::chrono::seconds(60), QTest::currentDataTag());
        const QString slow = "runs++; var t = Date.now(); while (Date.now() - t < 450) {} 'v' + runs";
        auto rows = [&slow](int n, int first) {
            QList<DefRow> out;
            for (int i = 0; i < n; ++i)
                out << DefRow{QStringLiteral("%1").arg(first + i, 4, 16, QChar('0')), "慢", "HEX:01", "", "", slow, ""};
            return out;
        };
        SETUP(MakeWindow(std::chrono::milliseconds(1000)));
        QJsonObject root;
        if (exRows > 0) {
            root.insert("ExParamFile", "ex.txt");
            root.insert("ExParamChannel", 1);
            QVERIFY(WriteFile(work_->FilePath("ex.txt"), DefinitionText(rows(exRows, 0x1001))));
        }
        QVERIFY(WriteFile(work_->FilePath("main.txt"), DefinitionText(rows(mainRows, 0x0040), root)));
        w_->State.ScriptEngine->Eval("var runs = 0;");
        Parts(w_).ParamFile->LoadParamFile(work_->FilePath("main.txt"));
        QCOMPARE(w_->State.ScriptEngine->Eval("runs"), QString::number(runs));
        QCOMPARE(ListView1()->topLevelItemCount(), mainLoaded);
        QCOMPARE(ListView2()->topLevelItemCount(), exLoaded);
        QStringList shown;
        for (int i = 1; i <= std::min(mainLoaded, 2); ++i)
            shown << QStringLiteral("v%1").arg(i);
        if (mainLoaded > 2)
            shown << "";
        QCOMPARE(Column(ListView1(), ParamRow::kDisplay), shown);
        QCOMPARE(w_->State.ParamIdList.size(), 2 * std::min(mainLoaded, 2));
        QVERIFY(w_->State.ExParamIdList.isEmpty());
    }

    // A display snippet that fails ends the split: the entries after it are
    // not shown, and the read still counts as finished.
    void entryErrorEndsTheSplit()
    {
        SETUP(StartSim("0040=01\n0050=01\n0043=0BB8\n"));
        SETUP(MakeWindow());
        QList<DefRow> rows = MainRows().mid(0, 2);
        rows << DefRow{"0050", "坏列表", "", "", "[[bad", "", ""} << MainRows().at(4);
        SETUP(Load(rows));
        SETUP(OpenPort(sim_->SlavePath()));
        Parts(w_).Page1->btRead->click();
        QCOMPARE(Column(ListView1(), ParamRow::kDisplay), QStringList({"", "UDP客户端", "", "8080"}));
        QCOMPARE(MemoLines(), QStringList{kDone});
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // One read gives the display snippets of its rows the script time limit
    // once in all: a row whose snippet never returns uses it up, and the
    // rows after it are not run (their HEX value may be new beside the
    // display text of before). The read then says so instead of finishing.
    // A second read has the limit again. `hangs` counts the snippets that
    // began; display snippets of rows loaded without a value are not run at
    // load.
    void readGivesItsSnippetsTheLimitOnce_data()
    {
        QTest::addColumn<QList<int>>("hanging"); // rows of MainRows() whose ONGET never returns
        QTest::addColumn<QStringList>("hex");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("every row hangs")
            << QList<int>{1, 2, 3, 4, 5} << QStringList{"", "HEX:01", "HEX:41424344", "", "", ""}
            << QStringList{"", "", "", "", "", ""};
        QTest::newRow("a row after good ones")
            << QList<int>{3} << QStringList{"", "HEX:01", "HEX:41424344", "HEX:0A000001", "HEX:0BB8", "HEX:05"}
            << QStringList{"", "UDP客户端", "ABCD", "", "8080", "5"};
        QTest::newRow("the first row")
            << QList<int>{1} << QStringList{"", "HEX:01", "HEX:41424344", "HEX:C0A80164", "HEX:1F90", "HEX:05"}
            << QStringList{"", "", "12", "192.168.1.100", "8080", "5"};
    }
    void readGivesItsSnippetsTheLimitOnce()
    {
        QFETCH(QList<int>, hanging);
        QFETCH(QStringList, hex);
        QFETCH(QStringList, shown);
        HangGuard guard(std::chrono::seconds(60), QTest::currentDataTag());
        QList<DefRow> rows = MainRows();
        for (int r : hanging) {
            rows[r].value.clear(); // not run at load
            rows[r].onList.clear();
            rows[r].onGet = "hangs++; while (true) {}";
        }
        SETUP(StartSim(MainDeviceParams()));
        SETUP(MakeWindow(std::chrono::milliseconds(1000)));
        SETUP(Load(rows));
        SETUP(OpenPort(sim_->SlavePath()));
        w_->State.ScriptEngine->Eval("var hangs = 0;");
        const QString stopped = "[参数读取失败，脚本运行被中止！]";
        QElapsedTimer t;
        t.start();
        Parts(w_).Page1->btRead->click();
        const qint64 elapsed = t.elapsed();
        QCOMPARE(w_->State.ScriptEngine->Eval("hangs"), QString("1"));
        // The limit once, the reply, and the line's silence after it.
        QVERIFY2(elapsed < 3000, qPrintable(QString("%1 ms").arg(elapsed)));
        QCOMPARE(Column(ListView1(), ParamRow::kHex), hex);
        QCOMPARE(Column(ListView1(), ParamRow::kDisplay), shown);
        QCOMPARE(Panel3(), stopped);
        QCOMPARE(MemoLines(), QStringList{stopped});
        QVERIFY(dialogs_->calls.isEmpty());

        // The next read has the whole limit again.
        Parts(w_).Memo1->clear();
        Parts(w_).Page1->btRead->click();
        QCOMPARE(w_->State.ScriptEngine->Eval("hangs"), QString("2"));
        QCOMPARE(MemoLines(), QStringList{stopped});
    }

    void autoRead_data()
    {
        QTest::addColumn<bool>("extension");
        QTest::newRow("main list") << false;
        QTest::newRow("extension page present: nothing read") << true;
    }
    void autoRead()
    {
        QFETCH(bool, extension);
        SETUP(StartSim(MainDeviceParams()));
        SETUP(MakeWindow());
        if (extension)
            SETUP(Load(MainRows(), {{"ExParamChannel", 1}}, {{"1001", "扩展参数A", "HEX:00", "", "", "GetInt()", ""}}));
        else
            SETUP(Load(MainRows()));
        TLinkPanel *link = Parts(w_).LinkPanel1;
        link->Edit1->setText(sim_->SlavePath());
        link->ComboBox1->setCurrentIndex(5); // "9600"
        link->ComboBox6->setCurrentIndex(3); // "7N1"
        Parts(w_).N3->trigger();
        QCOMPARE(dialogs_->Infos(), QStringList{"请先将DTU断电，点击确定按钮(OK)后，立即给DTU上电"});
        QCOMPARE(link->ComboBox1->currentText(), QString("38400"));
        QCOMPARE(link->ComboBox6->currentText(), QString("8N1"));
        QVERIFY(w_->Channel.Serial.IsOpen());
        QCOMPARE(w_->Channel.Serial.BaudRate, 38400);
        QCOMPARE(int(w_->State.WorkMode), 1);
        QList<QByteArray> expected{ModeSwitchRequest()};
        if (!extension)
            expected << Request(0xC001, kMainIds);
        QCOMPARE(Dumps(sim_->Requests()), Dumps(expected));
        QCOMPARE(MemoLines().first(), QString("[工作模式切换成功]"));
        QCOMPARE(Column(ListView1(), ParamRow::kDisplay).at(4), QString(extension ? "8080" : "3000"));
    }

    void autoReadPortFails()
    {
        SETUP(MakeWindow());
        SETUP(Load(MainRows()));
        Parts(w_).LinkPanel1->Edit1->setText(work_->FilePath("no-such-port"));
        Parts(w_).N3->trigger();
        QVERIFY(!w_->Channel.Serial.IsOpen());
        QVERIFY(MemoLines().isEmpty());
        QVERIFY(Panel3().isEmpty());
        QCOMPARE(dialogs_->Infos().size(), 1);
    }

    // ---- writing ---------------------------------------------------------------

    // The row as the table sets it, written with no editor shown (as right
    // after a read). An empty frame: nothing goes out and nothing is shown.
    void writeRow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("caption"); // null: keep
        QTest::addColumn<QString>("hex");     // null: keep
        QTest::addColumn<QString>("display"); // null: keep
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("log");
        const QString keep;
        QTest::newRow("stored value") << 4 << keep << keep << keep << 0 << Request(0x43, Bytes("1F90"))
                                      << "设置参数：中心端口=8080";
        QTest::newRow("empty HEX column") << 4 << keep << "HEX:" << keep << 0 << Bytes("AA 55 00 04 00 43 00 47")
                                          << "设置参数：中心端口=8080";
        QTest::newRow("HEX column shorter than its mark") << 4 << keep << "HE" << keep << 0
                                                          << Request(0x43, {}) << "设置参数：中心端口=8080";
        QTest::newRow("odd digit count") << 4 << keep << "HEX:123" << keep << 0 << Request(0x43, Bytes("12"))
                                         << "设置参数：中心端口=8080";
        QTest::newRow("caption of five digits") << 4 << "10043" << keep << keep << 0
                                                << Request(0x43, Bytes("1F90")) << "设置参数：中心端口=8080";
        QTest::newRow("lower-case caption") << 4 << "00ab" << keep << keep << 0 << Request(0xAB, Bytes("1F90"))
                                            << "设置参数：中心端口=8080";
        QTest::newRow("empty display value") << 3 << keep << keep << "" << 0 << Request(0x42, Bytes("C0A80164"))
                                             << "设置参数：中心IP地址=(空)";
        QTest::newRow("0091 below level 2") << 5 << keep << keep << keep << 1 << QByteArray() << QString();
        QTest::newRow("0091 at level 2") << 5 << keep << keep << keep << 2 << Request(0x91, Bytes("05"))
                                         << "设置参数：保护参数=5";
        QTest::newRow("group header") << 0 << keep << keep << keep << 2 << QByteArray() << QString();
    }
    void writeRow()
    {
        QFETCH(int, row);
        QFETCH(QString, caption);
        QFETCH(QString, hex);
        QFETCH(QString, display);
        QFETCH(int, level);
        QFETCH(QByteArray, frame);
        QFETCH(QString, log);
        SETUP(StandardSetUp());
        w_->State.AdminLevel = level;
        QTreeWidgetItem *item = ListView1()->topLevelItem(row);
        if (!caption.isNull())
            item->setText(0, caption);
        if (!hex.isNull())
            SetSub(item, ParamRow::kHex, hex);
        if (!display.isNull())
            SetSub(item, ParamRow::kDisplay, display);
        Select(ListView1(), row);
        HideEditors();
        const QString before = Sub(item, ParamRow::kHex);
        Parts(w_).Page1->btWrite->click();
        if (frame.isEmpty()) {
            QVERIFY(sim_->Requests().isEmpty());
            QVERIFY(MemoLines().isEmpty());
            QVERIFY(Panel3().isEmpty());
            return;
        }
        QCOMPARE(Dumps(sim_->Requests()), Dumps({frame}));
        QCOMPARE(MemoLines(), QStringList({log, kSetOk}));
        QCOMPARE(Panel3(), QString(kSetOk));
        QCOMPARE(Sub(item, ParamRow::kHex), before); // no editor shown: not rewritten
    }

    // Rows with one caption: the first after the list's first row is sent
    // and logged, also when the first row is the one selected; the selected
    // row keeps its own value.
    void duplicateCaptions()
    {
        SETUP(StartSim(MainDeviceParams()));
        SETUP(MakeWindow());
        QList<DefRow> rows{{"0045", "重复甲", "HEX:01", "", "", "GetInt()", "SetInt(1)"}};
        rows << MainRows().mid(1);
        rows << DefRow{"0045", "重复乙", "HEX:02", "", "", "GetInt()", "SetInt(1)"}
             << DefRow{"0045", "重复丙", "HEX:03", "", "", "GetInt()", "SetInt(1)"};
        SETUP(Load(rows));
        SETUP(OpenPort(sim_->SlavePath()));
        for (int selected : {0, 7}) {
            sim_->ClearRequests();
            Parts(w_).Memo1->clear();
            Select(ListView1(), selected);
            QVERIFY(Parts(w_).Editors->GEdit->isVisible());
            Parts(w_).Page1->btWrite->click();
            QCOMPARE(Dumps(sim_->Requests()), Dumps({Request(0x45, Bytes("02"))}));
            QCOMPARE(MemoLines(), QStringList({"设置参数：重复乙=2", kSetOk}));
        }
        QCOMPARE(Column(ListView1(), ParamRow::kHex).at(0), QString("HEX:01"));
        QCOMPARE(Column(ListView1(), ParamRow::kHex).mid(6), QStringList({"HEX:02", "HEX:03"}));
    }

    void writeResults_data()
    {
        QTest::addColumn<int>("fault"); // 0 refuse, 1 checksum, 2 silent
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << 0 << "[参数设置失败]";
        // A bad reply checksum is a failure, not a write still in progress.
        QTest::newRow("bad checksum") << 1 << "[参数设置失败，返回帧校验错误！]";
        QTest::newRow("no reply") << 2 << "[参数设置失败，设备无响应！]";
    }
    void writeResults()
    {
        QFETCH(int, fault);
        QFETCH(QString, text);
        SETUP(StandardSetUp());
        DtuFaults faults;
        faults.refuseWrites = fault == 0 ? 1 : 0;
        faults.corruptChecksum = fault == 1;
        faults.silent = fault == 2;
        sim_->SetFaults(faults);
        Select(ListView1(), 4);
        QLineEdit *edit = Parts(w_).Editors->GEdit;
        edit->selectAll();
        QTest::keyClicks(edit, "1");
        // Nothing comes from a silent device: the write's wait runs on the
        // fake clock, exactly the acknowledgement's 3000 ms.
        std::unique_ptr<FakeClock> clock;
        if (fault == 2)
            clock = std::make_unique<FakeClock>();
        Parts(w_).Page1->btWrite->click();
        if (clock)
            QCOMPARE(clock->NowMs(), 3000);
        // The simulator records a request on its own thread when it arrives:
        // after a silent wait on the fake clock that can be later than the
        // wait's end, so the test waits for the record.
        QTRY_COMPARE(Dumps(sim_->Requests()), Dumps({Request(0x43, Bytes("0001"))}));
        QCOMPARE(Panel3(), text);
        QCOMPARE(MemoLines(), QStringList({"设置参数：中心端口=1", text}));
        QCOMPARE(edit->text(), QString("1"));
    }

    // A bad reply header: the text speaks of illegal input, the visible
    // editor's text goes (the drop-down's choice too), the row keeps its value.
    void badReplyHeaderClearsTheEditor_data()
    {
        QTest::addColumn<bool>("dropDown");
        QTest::newRow("text editor") << false;
        QTest::newRow("drop-down") << true;
    }
    void badReplyHeaderClearsTheEditor()
    {
        QFETCH(bool, dropDown);
        canned_ = std::make_unique<PtyDevice>();
        canned_->replies.enqueue(Bytes("00 11 22 33 44 55 66 77"));
        SETUP(MakeWindow());
        SETUP(Load(MainRows()));
        SETUP(OpenPort(canned_->Path()));
        QLineEdit *edit = Parts(w_).Editors->GEdit;
        QComboBox *combo = Parts(w_).Editors->GComboBox;
        const int row = dropDown ? 1 : 4;
        Select(ListView1(), row);
        if (dropDown) {
            QTRY_VERIFY(combo->isVisible()); // placed by Timer2
            combo->setCurrentIndex(1);
            emit combo->activated(1);
        } else {
            edit->selectAll();
            QTest::keyClicks(edit, "1");
        }
        Parts(w_).Page1->btWrite->click();
        QCOMPARE(Dumps(canned_->frames),
                 Dumps({dropDown ? Request(0x40, Bytes("01")) : Request(0x43, Bytes("0001"))}));
        QCOMPARE(Panel3(), QString("[参数设置失败，输入了非法内容！]"));
        if (dropDown) {
            QVERIFY(combo->isVisible());
            QCOMPARE(combo->currentIndex(), -1);
            QCOMPARE(combo->currentText(), QString());
        } else {
            QVERIFY(edit->text().isEmpty());
        }
        QCOMPARE(Sub(ListView1()->topLevelItem(row), ParamRow::kHex), QString(dropDown ? "HEX:01" : "HEX:0001"));
    }

    // The wait for the acknowledgement lets window messages through, and on
    // a slow line it takes long: the user edits the row meanwhile. His
    // change stays in the row, and the next "设置" sends it, as the editor,
    // the row's display value and the log line say. A row that nobody
    // touched during the wait keeps the value written.
    void editDuringTheWriteIsKept_data()
    {
        QTest::addColumn<bool>("extension");
        QTest::addColumn<bool>("dropDown");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("first");      // before the first "设置"
        QTest::addColumn<QByteArray>("firstValue");
        QTest::addColumn<QString>("second");     // during its wait; null: nothing done
        QTest::addColumn<QByteArray>("secondValue");
        QTest::newRow("main page, text editor")
            << false << false << 4 << "中心端口" << 0x43 << "1111" << Bytes("0457") << "2222" << Bytes("08AE");
        QTest::newRow("main page, drop-down")
            << false << true << 1 << "连接方式" << 0x40 << "UDP客户端" << Bytes("01") << "TCP客户端" << Bytes("00");
        QTest::newRow("extension page, text editor")
            << true << false << 1 << "扩展端口" << 0x1001 << "1111" << Bytes("0457") << "2222" << Bytes("08AE");
        QTest::newRow("extension page, drop-down")
            << true << true << 2 << "扩展档位" << 0x1002 << "中" << Bytes("02") << "高" << Bytes("03");
        QTest::newRow("main page, text editor, nothing done during the wait")
            << false << false << 4 << "中心端口" << 0x43 << "1111" << Bytes("0457") << QString() << QByteArray();
    }
    void editDuringTheWriteIsKept()
    {
        QFETCH(bool, extension);
        QFETCH(bool, dropDown);
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(int, id);
        QFETCH(QString, first);
        QFETCH(QByteArray, firstValue);
        QFETCH(QString, second);
        QFETCH(QByteArray, secondValue);
        const bool edits = !second.isNull();
        const QString last = edits ? second : first;
        const QByteArray lastValue = edits ? secondValue : firstValue;

        const QList<DefRow> exRows{
            {"", "扩展分组", "", "", "", "", ""},
            {"1001", "扩展端口", "HEX:0000", "", "Length=5;Mask='0123456789';", "GetInt()", "SetInt(2)"},
            {"1002", "扩展档位", "HEX:01", "", R"([["低","中","高"],["01","02","03"]])", "", ""}};
        SETUP(StartSim((QByteArray(MainDeviceParams()) + "[ex]\n1001=0000\n1002=01\n").constData()));
        SETUP(MakeWindow());
        if (extension)
            SETUP(Load(MainRows(), {{"ExParamChannel", 1}}, exRows));
        else
            SETUP(Load(MainRows()));
        SETUP(OpenPort(sim_->SlavePath()));
        if (extension) {
            Parts(w_).PageControl1->setCurrentIndex(TForm1::kTabSheet5);
            QCOMPARE(w_->State.CurChannel, 0);
        }
        QTreeWidget *list = extension ? ListView2() : ListView1();
        QPushButton *button = extension ? Parts(w_).Page5->Button17 : Parts(w_).Page1->btWrite;
        const ParamSet set = extension ? ParamSet::Ex : ParamSet::Main;
        QLineEdit *edit = Parts(w_).Editors->GEdit;
        QComboBox *combo = Parts(w_).Editors->GComboBox;
        QTreeWidgetItem *item = list->topLevelItem(row);
        Select(list, row);
        QTRY_VERIFY(dropDown ? combo->isVisible() : edit->isVisible()); // the drop-down is placed by Timer2
        SETUP(EditValue(dropDown, first));

        // The device answers every command 800 ms late.
        DtuFaults faults;
        faults.replyDelayMs = 800;
        sim_->SetFaults(faults);
        sim_->ClearRequests();
        Parts(w_).Memo1->clear();
        const auto taken = [this] { return qsizetype(sim_->Device().RequestCount()); };
        const bool acted = WriteWith(button, taken, 0, [&] {
            if (edits)
                EditValue(dropDown, second);
        });
        QVERIFY(acted);
        QCOMPARE(Panel3(), QString(kSetOk));
        QCOMPARE(sim_->Device().Param(set, quint16(id)), firstValue);
        QCOMPARE(Sub(item, ParamRow::kHex), QString("HEX:") + QString::fromLatin1(lastValue.toHex().toUpper()));
        QCOMPARE(Sub(item, ParamRow::kDisplay), last);
        QCOMPARE(dropDown ? combo->currentText() : edit->text(), last);

        button->click();
        QCOMPARE(Dumps(sim_->Requests()), Dumps({Request(quint16(id), firstValue), Request(quint16(id), lastValue)}));
        QCOMPARE(sim_->Device().Param(set, quint16(id)), lastValue);
        const QString log = QStringLiteral("设置参数：") + name + QLatin1Char('=');
        QCOMPARE(MemoLines(), QStringList({log + first, kSetOk, log + last, kSetOk}));
        QCOMPARE(Panel3(), QString(kSetOk));
        QCOMPARE(Sub(item, ParamRow::kHex), QString("HEX:") + QString::fromLatin1(lastValue.toHex().toUpper()));
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // A bad reply header clears the text of the editor over the row written,
    // but not what the user did while the reply was awaited: the value he
    // gave the row then, or the editor of another row he prepared then.
    void badReplyHeaderKeepsWhatWasDoneDuringTheWait_data()
    {
        QTest::addColumn<bool>("dropDown"); // the editor of the row written, and of the other row
        QTest::addColumn<int>("other");     // the row prepared during the wait; -1: the row written is edited
        QTest::addColumn<QString>("value"); // the editor's text at the end
        QTest::addColumn<QString>("hex");   // the written row's HEX column at the end
        QTest::newRow("text editor, the row edited") << false << -1 << "2222" << "HEX:08AE";
        QTest::newRow("drop-down, the row picked anew") << true << -1 << "UDP客户端" << "HEX:01";
        QTest::newRow("text editor, another row prepared") << false << 2 << "12" << "HEX:0001";
    }
    void badReplyHeaderKeepsWhatWasDoneDuringTheWait()
    {
        QFETCH(bool, dropDown);
        QFETCH(int, other);
        QFETCH(QString, value);
        QFETCH(QString, hex);
        canned_ = std::make_unique<PtyDevice>();
        QVERIFY(!canned_->Path().isEmpty());
        // No header in the reply, and it comes 800 ms late.
        canned_->onFrame = [this](const QByteArray &) { canned_->WriteLater(800, Bytes("00 11 22 33 44 55 66 77")); };
        SETUP(MakeWindow());
        SETUP(Load(MainRows()));
        SETUP(OpenPort(canned_->Path()));
        QLineEdit *edit = Parts(w_).Editors->GEdit;
        QComboBox *combo = Parts(w_).Editors->GComboBox;
        const int row = dropDown ? 1 : 4;
        Select(ListView1(), row);
        QTRY_VERIFY(dropDown ? combo->isVisible() : edit->isVisible());
        if (!dropDown)
            SETUP(EditValue(false, "1"));
        const auto taken = [this] {
            canned_->Take();
            return canned_->frames.size();
        };
        const bool acted = WriteWith(Parts(w_).Page1->btWrite, taken, 0, [&] {
            if (other >= 0)
                Select(ListView1(), other);
            else
                EditValue(dropDown, value);
        });
        QVERIFY(acted);
        QCOMPARE(Dumps(canned_->frames),
                 Dumps({dropDown ? Request(0x40, Bytes("00")) : Request(0x43, Bytes("0001"))}));
        QCOMPARE(Panel3(), QString("[参数设置失败，输入了非法内容！]"));
        QTRY_VERIFY(dropDown ? combo->isVisible() : edit->isVisible());
        QCOMPARE(dropDown ? combo->currentText() : edit->text(), value);
        QCOMPARE(Sub(ListView1()->topLevelItem(row), ParamRow::kHex), hex);
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // An exception inside the write ends it without a word.
    void writeErrorIsSilent()
    {
        SETUP(StandardSetUp());
        w_->State.ScriptEngine->Eval("PrevCmd = function() { throw new Error('no prefix'); };");
        Select(ListView1(), 4);
        HideEditors();
        Parts(w_).Page1->btWrite->click();
        QVERIFY(sim_->Requests().isEmpty());
        QVERIFY(dialogs_->calls.isEmpty());
        QCOMPARE(Panel3(), QString("正在设置，请稍候..."));
        QCOMPARE(MemoLines(), QStringList{"设置参数：中心端口=8080"});
    }

    void batch_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("level 0: 0091 passed over") << 0;
        QTest::newRow("level 2: 0091 written") << 2;
    }
    void batch()
    {
        QFETCH(int, level);
        SETUP(StandardSetUp());
        w_->State.AdminLevel = level;
        Parts(w_).N4->trigger();
        QList<QByteArray> expected{Request(0x40, Bytes("00")), Request(0x41, Bytes("3132")),
                                   Request(0x42, Bytes("C0A80164")), Request(0x43, Bytes("1F90"))};
        if (level == 2)
            expected << Request(0x91, Bytes("05"));
        QCOMPARE(Dumps(sim_->Requests()), Dumps(expected));
        QCOMPARE(MemoLines().size(), 2 * expected.size());
        QCOMPARE(MemoLines().last(), QString(kSetOk));
        QCOMPARE(ListView1()->currentItem(), ListView1()->topLevelItem(5));
        QCOMPARE(sim_->Device().Param(ParamSet::Main, 0x41), Bytes("3132"));
    }

    // The main window closes while a write of the batch waits for a silent
    // device: every wait ends at once then, and the rows left are not sent.
    void batchEndsWhenTheWindowCloses_data()
    {
        QTest::addColumn<int>("closeDuringRow"); // 1-based, among the rows written
        QTest::addColumn<QList<QByteArray>>("requests");
        const QList<QByteArray> all{Request(0x40, Bytes("00")), Request(0x41, Bytes("3132")),
                                    Request(0x42, Bytes("C0A80164")), Request(0x43, Bytes("1F90"))};
        QTest::newRow("during the first row") << 1 << all.mid(0, 1);
        QTest::newRow("during the third row") << 3 << all.mid(0, 3);
    }
    void batchEndsWhenTheWindowCloses()
    {
        QFETCH(int, closeDuringRow);
        QFETCH(QList<QByteArray>, requests);
        SETUP(StandardSetUp());
        DtuFaults faults;
        faults.silent = true;
        sim_->SetFaults(faults);
        FakeClock clock; // each write waits its 3000 ms for nothing
        clock.Every(10, [this, closeDuringRow] {
            // The simulator takes the frames on a thread of its own: the
            // window closes on its record of the row's frame, not at a moment
            // of the fake clock, which may pass the whole wait before a
            // loaded machine lets the simulator record it.
            const qsizetype started = MemoLines().filter(QRegularExpression("^设置参数：")).size();
            QDeadlineTimer deadline(5000);
            while (sim_->Requests().size() < started && !deadline.hasExpired())
                QThread::msleep(1);
            if (sim_->Requests().size() < closeDuringRow)
                return true;
            w_->close();
            return false;
        });
        Parts(w_).N4->trigger();
        QVERIFY(w_->State.AbortWait);
        QCOMPARE(Dumps(sim_->Requests()), Dumps(requests));
        QCOMPARE(MemoLines().size(), 2 * requests.size());
        QCOMPARE(MemoLines().last(), QString("[参数设置失败，设备无响应！]"));
    }

    // A definition file loaded while a write of the batch waits replaces the
    // rows: the write ends without touching the row that went, and the batch
    // goes on by index over the rows now present.
    void loadDuringBatch()
    {
        SETUP(StandardSetUp());
        const QList<DefRow> other{{"", "新分组", "", "", "", "", ""},
                                  {"0050", "新参数甲", "HEX:11", "", "", "GetInt()", "SetInt(1)"},
                                  {"0051", "新参数乙", "HEX:22", "", "", "GetInt()", "SetInt(1)"}};
        QVERIFY(WriteFile(work_->FilePath("other.txt"), DefinitionText(other)));
        QTimer::singleShot(50, w_.get(), [this] {
            ListView1()->clear();
            Parts(w_).ParamFile->LoadParamFile(work_->FilePath("other.txt"));
        });
        Parts(w_).N4->trigger();
        QCOMPARE(Dumps(sim_->Requests()), Dumps({Request(0x40, Bytes("00")), Request(0x51, Bytes("22"))}));
        QCOMPARE(Column(ListView1(), ParamRow::kHex), QStringList({"", "HEX:11", "HEX:22"}));
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // The batch while the extension list is current: the main channel is
    // selected first, then the main list is written.
    void batchFromTheExtensionPage()
    {
        SETUP(StartSim(MainDeviceParams()));
        SETUP(MakeWindow());
        SETUP(Load(MainRows(), {{"ExParamChannel", 1}}, {{"1001", "扩展参数A", "HEX:00", "", "", "GetInt()", ""}}));
        SETUP(OpenPort(sim_->SlavePath()));
        Parts(w_).PageControl1->setCurrentIndex(TForm1::kTabSheet5);
        QCOMPARE(w_->State.CurChannel, 0);
        sim_->ClearRequests();
        Parts(w_).N4->trigger();
        QCOMPARE(Dumps(sim_->Requests()),
                 Dumps({Request(FrameWord::kSelectChannel, Bytes("01")), Request(0x40, Bytes("00")),
                        Request(0x41, Bytes("3132")), Request(0x42, Bytes("C0A80164")), Request(0x43, Bytes("1F90"))}));
        QCOMPARE(w_->State.CurChannel, 1);
        QCOMPARE(sim_->Device().Channel(), 1);
    }

    // With MainChannel 0 the extension list stays current: the batch writes
    // nothing rather than the same extension row once per main row.
    void batchRefusedWhenTheMainListCannotBeCurrent()
    {
        SETUP(StartSim(MainDeviceParams()));
        SETUP(MakeWindow());
        SETUP(Load(MainRows(), {}, {{"1001", "扩展参数A", "HEX:00", "", "", "GetInt()", ""}}));
        SETUP(OpenPort(sim_->SlavePath()));
        Parts(w_).PageControl1->setCurrentIndex(TForm1::kTabSheet5);
        QCOMPARE(w_->State.CurChannel, 0);
        Select(ListView2(), 0);
        sim_->ClearRequests();
        Parts(w_).N4->trigger();
        QVERIFY(sim_->Requests().isEmpty());
        QVERIFY(MemoLines().isEmpty());
    }
};

QTEST_MAIN(TestParamIO)
#include "test_paramio.moc"
