// Definition files, the last-file record, the save command and the rows of
// the two parameter lists, against the real main window, the real script
// engine and real files in a temporary working directory.
#include "tests/catalogue/catalogtestbase.h"
#include "catalogue/tform1.h"
#include "tests/support/windowparts.h"
#include "tests/support/limitedchild.h"
#include "tests/support/deviceend.h"
#include "tests/support/hangguard.h"
#include "tests/support/oddfiles.h"
#include "link/linkpanel.h"
#include "catalogue/exparampage.h"
#include "catalogue/json/jsonvalue.h"
#include "catalogue/paramfile.h"
#include "catalogue/parampage.h"
#include "catalogue/scriptengine.h"
#include "common/statuspanels.h"
#include "tools/iocfg/tform2.h"

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstring>

using namespace std::chrono_literals;

namespace {
// Label list in the ONLIST form: the first array holds the labels, the second the hex values they
// stand for. As the rows below expect, a value of HEX:01 shows the first label and HEX:00 the
// second.
const QString kOnOff = QStringLiteral("[[\"开\",\"关\"],[\"01\",\"00\"]]");
// Whole Memo1 line expected when the port open finds the definition file changed since the load;
// it is compared as a full line, so any change to the text breaks those rows.
const QString kChangedElsewhere = QStringLiteral("参数文件已在别处修改，端口设置未保存");
// Whole Memo1 line expected once per port open when the loaded file's bytes are not text of the
// code page.
const QString kNotAnsiPortOpen = QStringLiteral("参数文件不是GBK编码，端口设置未保存");
// Whole Memo1 line expected when the save command refuses to write over a file that is not text of
// the code page.
const QString kNotAnsiSave = QStringLiteral("参数文件不是GBK编码，不能保存到原文件");
// One mebibyte, used to give the script engine its memory bound (64 of these) in the memory-guard
// rows.
constexpr qint64 kMB = qint64(1) << 20;
// Growth of the process that no load of these tests comes near.
constexpr qint64 kGrowthBound = qint64(512) << 20;
// The large odd file must exceed both the program's size limit for user files and the growth bound
// given to HangGuard, so a load that read it whole would show up as growth past that bound instead
// of passing unnoticed.
static_assert(kOddFileLargeBytes > kMaxUserFileBytes && kOddFileLargeBytes > kGrowthBound);
} // namespace

// Tests of loading, reloading and saving definition files and of filling the two parameter lists.
// Each test function and each data row runs in a fresh working directory from init and cleanup.
// dialogs_ hands out queued file answers and records every dialog call, so a test can check both
// what was asked and what error boxes appeared.
class TestParamFile : public CatalogTestBase
{
    Q_OBJECT

    QString Path(const QString &name) const { return dir_->filePath(name); }

    // Reads a control's text by object name, so the checks do not depend on how the window stores
    // it. A line edit gives its text and a combo box its current text. Anything else, including a
    // missing control, gives a marker string naming the control, so the compare fails with a
    // readable message instead of a null dereference.
    static QString ControlText(TForm1 &w, const char *name)
    {
        QWidget *c = w.findChild<QWidget *>(QString::fromLatin1(name));
        if (auto *edit = qobject_cast<QLineEdit *>(c))
            return edit->text();
        if (auto *combo = qobject_cast<QComboBox *>(c))
            return combo->currentText();
        return QStringLiteral("<no control %1>").arg(QString::fromLatin1(name));
    }

    // Column 0 of Form2's button list, which holds the names taken from the definition's "Buttons"
    // entries.
    static QStringList ButtonNames(TForm1 &w) { return Column(w.Form2()->ListView1, 0); }

private slots:
    // QtTest calls this before every test function and every data row, so files written by one row
    // never reach the next.
    void init() { SetUpDir(); }
    // Removes the working directory after each row, together with any links, pipes or large files
    // made in it.
    void cleanup() { TearDownDir(); }

    // The counting rule these rows fix: CR LF, a lone CR and a lone LF each count as one break.
    // The count is the number of breaks, plus one when the text is not empty and does not end in a
    // break. For example, "a\r\n\r\n\r\nb\r\n" has four breaks and ends in one, giving 4; "a\n\rb"
    // has two breaks and no final one, giving 3.
    void countTextLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("one line") << "a" << 1;
        QTest::newRow("final break starts no line") << "a\r\n" << 1;
        QTest::newRow("CR LF") << "a\r\nb" << 2;
        QTest::newRow("CR and LF alone") << "a\rb\nc" << 3;
        QTest::newRow("only a break") << "\n" << 1;
        QTest::newRow("empty lines") << "a\r\n\r\n\r\nb\r\n" << 4;
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << 3;
    }
    void countTextLines()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QCOMPARE(CountTextLines(text), lines);
    }

    // Loads the demo definition directly, without the load command, and checks every part the
    // loader fills: rows, id list, document pointers, title, serial and TCP controls, buttons and
    // channels.
    void objectParamsInFileOrder()
    {
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("demo.txt"));
        QTreeWidget *l1 = Parts(w).Page1->ListView1;
        // Members "0", "1", "3"; "a" and "01" are no entry index.
        QCOMPARE(Captions(l1), QStringList({"", "0001", "0003"}));
        QCOMPARE(Column(l1, 1 + ParamRow::kName), QStringList({"基本参数", "工作模式", "名称"}));
        QCOMPARE(Sub(l1, 1, ParamRow::kHex), QString("HEX:01"));
        QCOMPARE(Sub(l1, 1, ParamRow::kDisplay), QString("开"));
        QCOMPARE(Sub(l1, 1, ParamRow::kOnList), kOnOff);
        QCOMPARE(Sub(l1, 1, ParamRow::kNote), QString("说明一"));
        QCOMPARE(Sub(l1, 2, ParamRow::kDisplay), QString("ABC"));
        QCOMPARE(Sub(l1, 2, ParamRow::kOnGet), QString("GetStr()"));
        QCOMPARE(Sub(l1, 2, ParamRow::kOnSet), QString("SetStr()"));
        // Each numbered row adds its CMDID as two big-endian bytes, so "0001" and "0003" give 00
        // 01 00 03; the header row adds nothing.
        QCOMPARE(w->State.ParamIdList, QByteArray::fromHex("00010003"));

        const QByteArray bytes = ReadFileBytes(Path("demo.txt"));
        QCOMPARE(w->State.ParamFileLineCount, int(bytes.count('\n')));
        QVERIFY(w->State.ParamRoot);
        // ParamsObj points into the same document tree as ParamRoot, not into a copy, so values
        // the save command puts through it appear in the next write of the whole document.
        QCOMPARE(w->State.ParamsObj, w->State.ParamRoot->Find(u"Params"));

        QCOMPARE(w->windowTitle(), QString("参数配置程序 Demo"));
        QCOMPARE(ControlText(*w, "Edit1"), QString("COM3"));
        QCOMPARE(ControlText(*w, "ComboBox1"), QString("57600"));
        QCOMPARE(ControlText(*w, "ComboBox6"), QString("8E1"));
        // Plain text changes: no open attempt (it would set the port panel and CurChannel).
        QCOMPARE(Parts(w).StatusBar1->PanelText(1), QString("串口未打开"));
        // demo.txt carries a TCP address, so the TCP group is shown and Edit8 filled; the tests
        // without one expect the group hidden and Edit8 cleared.
        QVERIFY(!w->findChild<QWidget *>("GroupBox16")->isHidden());
        QCOMPARE(ControlText(*w, "Edit8"), QString("192.168.1.20"));

        QTreeWidget *buttons = w->Form2()->ListView1;
        QCOMPARE(buttons->topLevelItemCount(), 2);
        QCOMPARE(buttons->topLevelItem(0)->text(0), QString("读状态"));
        QCOMPARE(buttons->topLevelItem(0)->text(1), QString("ReadState()"));
        QCOMPARE(buttons->topLevelItem(0)->text(2), QString("ShowState()"));
        QCOMPARE(buttons->topLevelItem(1)->text(0), QString("复位"));

        // Without an extension file the extension tab stays hidden, MainChannel becomes 1 and
        // CurChannel keeps its earlier value, as the "no extension file" row of mainChannelRules
        // also expects.
        QVERIFY(!w->ExTabShown());
        QCOMPARE(w->State.MainChannel, 1);
        QCOMPARE(w->State.CurChannel, 0);
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // The entries are read in the order of their numbers up to the larger of
    // the file's line count and one past the highest entry number, a missing
    // number skipped, so that a document written on one line (as JSON
    // writers and minifiers write it) loads as it does written out. The save
    // command visits the same entries.
    void entriesPastTheLineCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("captions");
        // Builds a whole document on one line, so its line count is 1. The single button lets each
        // row also check that the buttons step after the entries is reached.
        const auto oneLine = [](const QString &params) {
            return QStringLiteral("{\"Params\":%1,\"Buttons\":[{\"BNAME\":\"B\"}]}").arg(params);
        };
        // An entry with only a CMDID: no value and no snippets, so loading it cannot fail and the
        // save command adds its PVALUE.
        const auto e = [](const char *id) { return QStringLiteral("{\"CMDID\":\"%1\"}").arg(id); };
        // Six entries against a line count of 1: the loop must run past the line count to reach
        // entries 1 to 5.
        QTest::newRow("object of six on one line")
            << oneLine(QStringLiteral("{\"0\":%1,\"1\":%2,\"2\":%3,\"3\":%4,\"4\":%5,\"5\":%6}")
                           .arg(e("0010"), e("0011"), e("0012"), e("0013"), e("0014"), e("0015")))
            << QStringList({"0010", "0011", "0012", "0013", "0014", "0015"});
        QTest::newRow("array on one line") << oneLine(QStringLiteral("[%1,%2,%3]").arg(e("0020"), e("0021"), e("0022")))
                                           << QStringList({"0020", "0021", "0022"});
        QTest::newRow("members in another order")
            << oneLine(QStringLiteral("{\"2\":%1,\"0\":%2,\"1\":%3}").arg(e("0032"), e("0030"), e("0031")))
            << QStringList({"0030", "0031", "0032"});
        // Only plain decimal names count as entry numbers: "01" is not read as 1 and "a" is not a
        // number, so those two entries are left out.
        QTest::newRow("names that are no numbers")
            << oneLine(QStringLiteral("{\"0\":%1,\"01\":%2,\"a\":%3,\"1\":%4}")
                           .arg(e("0040"), e("0041"), e("0042"), e("0043")))
            << QStringList({"0040", "0043"});
        QTest::newRow("null entry is skipped") << oneLine(QStringLiteral("[%1,null,%2]").arg(e("0050"), e("0052")))
                                               << QStringList({"0050", "0052"});
        QTest::newRow("null member of an object is skipped")
            << oneLine(QStringLiteral("{\"0\":%1,\"1\":null,\"2\":%2}").arg(e("0054"), e("0056")))
            << QStringList({"0054", "0056"});
        QTest::newRow("null member on many lines is skipped")
            << QStringLiteral("{\"Params\":{\"0\":%1,\r\n\"1\":null,\r\n\"2\":%2,\r\n\"3\":%3},\r\n"
                              "\"Buttons\":[{\"BNAME\":\"B\"}]}")
                   .arg(e("0057"), e("0058"), e("0059"))
            << QStringList({"0057", "0058", "0059"});
        // The loop runs to one past the highest number (4) although the file has one line, and
        // skips the missing 2.
        QTest::newRow("a missing number past the line count is skipped")
            << oneLine(QStringLiteral("{\"0\":%1,\"1\":%2,\"3\":%3}").arg(e("0060"), e("0061"), e("0063")))
            << QStringList({"0060", "0061", "0063"});
        {
            // Twenty entries numbered 0 to 20 without 10.
            QStringList members;
            QStringList ids;
            for (int n = 0; n <= 20; ++n) {
                if (n == 10)
                    continue;
                // Ids run from 0100 upward in upper-case hex, for example n = 11 gives "010B".
                const QString id = QStringLiteral("%1").arg(0x100 + n, 4, 16, QLatin1Char('0')).toUpper();
                members << QStringLiteral("\"%1\":{\"CMDID\":\"%2\"}").arg(n).arg(id);
                ids << id;
            }
            QTest::newRow("one line, twenty entries with a gap at 10")
                << oneLine(QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}')) << ids;
        }
        QTest::newRow("one line, numbers from 2")
            << oneLine(QStringLiteral("{\"2\":%1,\"3\":%2,\"4\":%3}").arg(e("0082"), e("0083"), e("0084")))
            << QStringList({"0082", "0083", "0084"});
        // Names of huge numbers are entries too, after the smaller ones; they
        // cost no loop up to them.
        QTest::newRow("huge entry numbers")
            << oneLine(QStringLiteral("{\"99999999999999\":%1,\"4000000000\":%2,\"1\":%3,"
                                      "\"123456789012345678901234567890\":%4,\"0\":%5,\"-1\":%6,\"+2\":%7}")
                           .arg(e("0094"), e("0093"), e("0091"), e("0095"), e("0090"), e("0096"), e("0097")))
            << QStringList({"0090", "0091", "0093", "0094", "0095"});
        // Four lines and entries 0, 1 and 3: the gap at 2 lies within the line count and is
        // skipped there too.
        QTest::newRow("a missing number within the line count is skipped")
            << QStringLiteral("{\"Params\":{\"0\":%1,\r\n\"1\":%2,\r\n\"3\":%3},\r\n\"Buttons\":[{\"BNAME\":\"B\"}]}")
                   .arg(e("0070"), e("0071"), e("0073"))
            << QStringList({"0070", "0071", "0073"});
        // Four lines, entries start at 2 and entry 9 lies past the line count, so the loop bound
        // comes from the highest number, not from the lines.
        QTest::newRow("many lines, numbers from 2, a gap past the line count")
            << QStringLiteral("{\"Params\":{\"2\":%1,\r\n\"3\":%2,\r\n\"9\":%3},\r\n\"Buttons\":[{\"BNAME\":\"B\"}]}")
                   .arg(e("00A2"), e("00A3"), e("00A9"))
            << QStringList({"00A2", "00A3", "00A9"});
        // Five array elements on three lines, with a null at index 2: the array length, not the
        // line count, sets how far the loop goes.
        QTest::newRow("array on many lines, longer than the line count")
            << QStringLiteral("{\"Params\":[%1,\r\n%2,null,%3,%4],\r\n\"Buttons\":[{\"BNAME\":\"B\"}]}")
                   .arg(e("00B0"), e("00B1"), e("00B3"), e("00B4"))
            << QStringList({"00B0", "00B1", "00B3", "00B4"});
    }
    // Checks the line count and the rows, then sets each row's hex to a value built from its own
    // caption. It runs the save command and cancels it, then checks that the written document
    // holds exactly one PVALUE per row.
    void entriesPastTheLineCount()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, captions);
        WriteAnsi("entries.txt", text);
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("entries.txt"));
        // The stored line count must follow the same rule as CountTextLines, since the entry
        // loop's bound depends on it.
        QCOMPARE(w->State.ParamFileLineCount, CountTextLines(text));
        QTreeWidget *l1 = Parts(w).Page1->ListView1;
        QCOMPARE(Captions(l1), captions);
        // The id list follows the row order: the captions joined and read as hex give the expected
        // bytes.
        QCOMPARE(w->State.ParamIdList, QByteArray::fromHex(captions.join(QString()).toLatin1()));
        QCOMPARE(ButtonNames(*w), QStringList({"B"}));

        for (int i = 0; i < l1->topLevelItemCount(); ++i)
            ParamRow::SetSub(l1->topLevelItem(i), ParamRow::kHex, "HEX:" + Captions(l1)[i]);
        Parts(w).ParamFile->ba1Click(); // Cancel: the values stay in the document
        const QString written = FromAnsi(w->State.ParamRoot->WriteAnsi());
        // The entries carry no PVALUE before the save, so this count proves the save visited each
        // loaded entry once and no other.
        QCOMPARE(written.count(QLatin1String("\"PVALUE\"")), captions.size());
        for (const QString &id : captions)
            QVERIFY2(written.contains(QStringLiteral("\"PVALUE\": \"HEX:%1\"").arg(id)), qPrintable(id));
    }

    // Loads a definition whose "Params" is an array and which names an extension file with
    // ExParamChannel 3. Array rows keep their written order and are not sorted by CMDID.
    void arrayParamsAndExtensionOrder()
    {
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("witharray.txt"));
        QCOMPARE(Captions(Parts(w).Page1->ListView1), QStringList({"0030", "0010", "0020"}));
        QCOMPARE(w->State.ParamIdList, QByteArray::fromHex("003000100020"));
        // Members "0" to "10" of the extension's "Params" in the written order.
        const QStringList order{"0109", "0108", "0107", "0106", "0105", "0104",
                                "0103", "0102", "0101", "0100", "010A"};
        // The extension list's order is fixed by this expected list; ExParamIdList must follow the
        // same order as its rows.
        QCOMPARE(Captions(Parts(w).Page5->ListView2), order);
        QCOMPARE(w->State.ExParamIdList, QByteArray::fromHex("0109010801070106010501040103010201010100010A"));
        QCOMPARE(Sub(Parts(w).Page5->ListView2, 0, ParamRow::kDisplay), QString("9"));
        QVERIFY(w->State.ExParamRoot);
        // An extension file with channel 3 sets both MainChannel and CurChannel to 3 and shows the
        // extension tab.
        QCOMPARE(w->State.MainChannel, 3);
        QCOMPARE(w->State.CurChannel, 3);
        QVERIFY(w->ExTabShown());
        // This file has no TCP address: the group is hidden and Edit8 cleared.
        QVERIFY(w->findChild<QWidget *>("GroupBox16")->isHidden());
        QCOMPARE(ControlText(*w, "Edit8"), QString());
    }

    // Runs the load command twice, each time taking the next queued file answer.
    void secondLoadReplacesListsAndAppendsButtons()
    {
        auto w = MakeWindow();
        dialogs_->fileAnswers << Path("witharray.txt") << Path("second.txt");
        Parts(w).N5->trigger();
        QCOMPARE(Parts(w).Page5->ListView2->topLevelItemCount(), 11);
        Parts(w).N5->trigger();
        // The second load must replace both parameter lists and both id lists, but the button list
        // keeps the first file's button and adds the second's.
        QVERIFY(dialogs_->Errors().isEmpty());
        QCOMPARE(Captions(Parts(w).Page1->ListView1), QStringList({"0201", "0202"}));
        QCOMPARE(Captions(Parts(w).Page5->ListView2), QStringList({"0301"}));
        QCOMPARE(w->State.ParamIdList, QByteArray::fromHex("02010202"));
        QCOMPARE(w->State.ExParamIdList, QByteArray::fromHex("0301"));
        QCOMPARE(ButtonNames(*w), QStringList({"A1", "B1"}));
        // Channels, title and the file-name box all follow the second file.
        QCOMPARE(w->State.MainChannel, 2);
        QCOMPARE(w->State.CurChannel, 2);
        QCOMPARE(w->windowTitle(), QString("参数配置程序 Second"));
        QCOMPARE(Parts(w).Page1->filename->toPlainText(), Path("second.txt"));
    }

    // Rule fixed by these rows: a non-empty extension file sets MainChannel to ExParamChannel (0
    // when the member is absent) and CurChannel with it. With no extension file, an empty name or
    // null, MainChannel is 1 and CurChannel is left alone. A channel member by itself changes
    // nothing.
    void mainChannelRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mainChannel");
        QTest::addColumn<int>("curChannel");
        QTest::addColumn<bool>("tabShown");
        // CurChannel is 5 before each load.
        QTest::newRow("no extension file") << "{\"Params\": {}}" << 1 << 5 << false;
        QTest::newRow("extension, no channel") << "{\"ExParamFile\": \"ext-second.txt\"}" << 0 << 0 << true;
        QTest::newRow("extension, channel 3")
            << "{\"ExParamFile\": \"ext-second.txt\", \"ExParamChannel\": 3}" << 3 << 3 << true;
        QTest::newRow("channel without extension")
            << "{\"ExParamChannel\": 3, \"ExParamFile\": \"\"}" << 1 << 5 << false;
        QTest::newRow("extension file null")
            << "{\"ExParamChannel\": 3, \"ExParamFile\": null}" << 1 << 5 << false;
    }
    void mainChannelRules()
    {
        QFETCH(QString, text);
        QFETCH(int, mainChannel);
        QFETCH(int, curChannel);
        QFETCH(bool, tabShown);
        WriteAnsi("channel.txt", text);
        auto w = MakeWindow();
        // The tab starts in the opposite state from the expected one, so each row proves the load
        // sets it and does not merely leave it.
        w->SetExTabShown(!tabShown);
        // A value no row sets, so an unchanged CurChannel is visible.
        w->State.CurChannel = 5;
        Parts(w).ParamFile->LoadParamFile(Path("channel.txt"));
        QCOMPARE(w->State.MainChannel, mainChannel);
        QCOMPARE(w->State.CurChannel, curChannel);
        QCOMPARE(w->ExTabShown(), tabShown);
    }

    // Members that hold null are read as absent ones; a write of the document
    // keeps them as the file had them.
    void nullMembersCountAsAbsent()
    {
        // Loads the demo file first so that null members can be seen to leave the earlier title
        // and serial settings as they were.
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("demo.txt"));
        WriteAnsi("nulls.txt", "{\r\n\"Title\": null, \"ExParamFile\": null, \"Comport\": null,\r\n"
                               "\"TcpConfigIP\": null, \"Params\": {\"0\": {\"CMDID\": \"0001\", \"PNAME\": null,\r\n"
                               "\"PVALUE\": \"HEX:41\", \"ONLIST\": null, \"ONGET\": \"GetStr()\", \"PNOTE\": null}}\r\n}\r\n");
        Parts(w).ParamFile->LoadParamFile(Path("nulls.txt"));
        // Nulls raise no error and open no dialog.
        QVERIFY(dialogs_->calls.isEmpty());
        QCOMPARE(w->windowTitle(), QString("参数配置程序 Demo"));
        QCOMPARE(ControlText(*w, "Edit1"), QString("COM3"));
        QVERIFY(!w->ExTabShown());
        QCOMPARE(w->State.MainChannel, 1);
        // A null TCP address hides the group and clears Edit8, as an absent one does.
        QVERIFY(w->findChild<QWidget *>("GroupBox16")->isHidden());
        QCOMPARE(ControlText(*w, "Edit8"), QString());
        QTreeWidget *l1 = Parts(w).Page1->ListView1;
        // LoadParamFile by itself does not empty the list, so the one entry of nulls.txt becomes a
        // fourth row after demo.txt's three.
        QCOMPARE(l1->topLevelItemCount(), 4); // after the three of demo.txt
        QCOMPARE(Sub(l1, 3, ParamRow::kName), QString());
        QCOMPARE(Sub(l1, 3, ParamRow::kOnList), QString());
        QCOMPARE(Sub(l1, 3, ParamRow::kNote), QString());
        // The value "HEX:41" goes through GetStr, giving "A"; a null name, label list and note
        // read as empty text.
        QCOMPARE(Sub(l1, 3, ParamRow::kDisplay), QString("A"));
        // The document itself is not rewritten on load: each null member appears again in the
        // written text.
        const QString written = FromAnsi(w->State.ParamRoot->WriteAnsi());
        for (const char *member : {"\"Title\": null", "\"ExParamFile\": null", "\"PNAME\": null", "\"ONLIST\": null"})
            QVERIFY2(written.contains(QLatin1String(member)), member);
    }

    // A null entry of the extension file's "Params" is skipped, as in the
    // main list; the entries after it are loaded.
    void extensionSkipsNullEntries_data()
    {
        // The extension's "Params" text, inserted into ext.txt as written.
        QTest::addColumn<QString>("params");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("array") << "[{\"CMDID\":\"0101\"},null,{\"CMDID\":\"0103\"}]" << QStringList({"0101", "0103"});
        // An object in the written order: "2", "1", "0".
        QTest::newRow("object") << "{\"0\":{\"CMDID\":\"0101\"},\"1\":null,\"2\":{\"CMDID\":\"0103\"}}"
                                << QStringList({"0103", "0101"});
    }
    void extensionSkipsNullEntries()
    {
        QFETCH(QString, params);
        QFETCH(QStringList, captions);
        // ext.txt holds only the parameters; main.txt names it.
        WriteAnsi("ext.txt", QStringLiteral("{\r\n\"Params\": %1\r\n}\r\n").arg(params));
        // main.txt has a TCP address, so a shown TCP group proves the step after the extension
        // load was reached.
        WriteAnsi("main.txt", "{\r\n\"ExParamFile\": \"ext.txt\",\r\n\"TcpConfigIP\": \"10.1.1.1\"\r\n}\r\n");
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("main.txt"));
        QCOMPARE(Captions(Parts(w).Page5->ListView2), captions);
        QCOMPARE(w->State.ExParamIdList, QByteArray::fromHex(captions.join(QString()).toLatin1()));
        QVERIFY(!w->findChild<QWidget *>("GroupBox16")->isHidden());
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // The save command keeps a null "PVALUE" that no edit has changed (the
    // row shows it as no value); an edited value is written.
    void saveKeepsNullValues()
    {
        // Both entries have a null PVALUE; only the second row is then edited.
        WriteAnsi("nullvalues.txt", "{\r\n\"Title\": null,\r\n\"Params\": [{\"CMDID\": \"0001\", \"PVALUE\": null},"
                                    "{\"CMDID\": \"0002\", \"PVALUE\": null}]\r\n}\r\n");
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("nullvalues.txt"));
        QTreeWidget *l1 = Parts(w).Page1->ListView1;
        QCOMPARE(Captions(l1), QStringList({"0001", "0002"}));
        // A null value shows as an empty hex column.
        QCOMPARE(Sub(l1, 0, ParamRow::kHex), QString());
        ParamRow::SetSub(l1->topLevelItem(1), ParamRow::kHex, "HEX:05");
        dialogs_->fileAnswers << Path("saved.txt");
        // The save command writes to saved.txt from the queued answer.
        Parts(w).ba1->trigger();
        const QString written = FromAnsi(ReadFileBytes(Path("saved.txt")));
        // Exactly one null PVALUE is left: the unedited row's. The edited row's value replaces the
        // other null.
        QCOMPARE(written.count(QLatin1String("\"PVALUE\": null")), 1);
        QVERIFY2(written.contains(QLatin1String("\"PVALUE\": \"HEX:05\"")), qPrintable(written));
        QVERIFY2(written.contains(QLatin1String("\"Title\": null")), qPrintable(written));
    }

    // Every file in the working directory and below it, by relative path.
    QStringList AllFiles() const
    {
        QStringList files;
        QDirIterator it(dir_->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(dir_->path()).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    // Opens the serial port on a pseudo-terminal, as "打开串口" does.
    static void OpenPort(TForm1 &w, const PtyDevice &pty)
    {
        // The pseudo-terminal's device path is typed into the port box and the panel's open
        // handler is called directly, as the button would.
        Parts(w).LinkPanel1->Edit1->setText(pty.Path());
        Parts(w).LinkPanel1->Button3Click();
        QVERIFY2(w.Channel.Serial.Port().isOpen(),
                 qPrintable(pty.Path() + QStringLiteral(": ") + w.Channel.Serial.Port().errorString()));
        // The settings reach the document in memory in any case.
        QCOMPARE(w.State.ParamRoot->Text(u"Comport"), pty.Path());
    }

    // The last-file record names the definition file in the form such
    // records hold (".\params.txt"): the port open writes the settings into
    // the file that was loaded, not into a new file named so, and a change
    // made to that file in another program since the load is kept.
    void writeBackGoesToTheFileTheRecordNames_data()
    {
        // The record's text exactly as lastfile.log holds it.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("file"); // the file it names
        QTest::addColumn<bool>("changedElsewhere");
        QTest::newRow("backslash relative") << ".\\params.txt" << "params.txt" << false;
        QTest::newRow("backslash between folders") << ".\\sub\\params.txt" << "sub/params.txt" << false;
        QTest::newRow("backslash relative, changed elsewhere") << ".\\params.txt" << "params.txt" << true;
        QTest::newRow("plain relative") << "params.txt" << "params.txt" << false;
    }
    // Writes a one-entry definition and a record naming it, reloads through the start-up timer
    // handler, then opens the port. The definition may first be changed from outside. The test
    // checks which file the port open writes, if any, and what Memo1 says.
    void writeBackGoesToTheFileTheRecordNames()
    {
        QFETCH(QString, record);
        QFETCH(QString, file);
        QFETCH(bool, changedElsewhere);
        PtyDevice pty;
        QVERIFY(pty.IsValid());
        // Makes the "sub" folder for the row whose record names a file two levels down; for the
        // others the folder already exists.
        QVERIFY(QDir().mkpath(QFileInfo(Path(file)).path()));
        WriteAnsi(file, "{\r\n \"Title\": \"甲\",\r\n \"Params\": [{\"CMDID\": \"0001\"}]\r\n}\r\n");
        WriteAnsi("lastfile.log", record);
        auto w = MakeWindow();
        // Calls the start-up handler directly, so the record is read now and not after a timer.
        Parts(w).ParamFile->Timer3Timer();
        QCOMPARE(Captions(Parts(w).Page1->ListView1), QStringList({"0001"}));
        const QByteArray elsewhere = ToAnsi(QStringLiteral("{\r\n \"Title\": \"乙丙\"\r\n}\r\n"));
        if (changedElsewhere)
            WriteAnsi(file, FromAnsi(elsewhere));
        // Snapshot of every file, so that creating a file named after the record's literal text
        // (backslashes included) is caught.
        const QStringList files = AllFiles();

        OpenPort(*w, pty);
        QCOMPARE(AllFiles(), files);
        const QStringList memo = Parts(w).Memo1->toPlainText().split('\n', Qt::SkipEmptyParts);
        if (changedElsewhere) {
            QCOMPARE(ReadFileBytes(Path(file)), elsewhere);
            QCOMPARE(memo, QStringList({kChangedElsewhere}));
        } else {
            // Unchanged since the load: the file now holds exactly the document as the program
            // writes it.
            QCOMPARE(ReadFileBytes(Path(file)), w->State.ParamRoot->WriteAnsi());
            QVERIFY(memo.isEmpty());
            // The program's own write: the next open writes again.
            Parts(w).LinkPanel1->ComboBox1->setCurrentText("115200");
            OpenPort(*w, pty);
            QCOMPARE(ReadFileBytes(Path(file)), w->State.ParamRoot->WriteAnsi());
            QCOMPARE(w->State.ParamRoot->Text(u"Baudrate"), QString("115200"));
        }
        QVERIFY(dialogs_->Errors().isEmpty());
    }

    // A load of file B fails after file A was loaded: the document in
    // memory is A's, and the port open writes it into neither file (B keeps
    // what it is, A keeps its text).
    void writeBackAfterAFailedLoad_data()
    {
        // "missing" uses a path with no file; the other kinds are made by MakeOddFile.
        QTest::addColumn<QString>("kind"); // what B is
        QTest::newRow("B missing") << "missing";
        QTest::newRow("B a named pipe") << "fifo";
        QTest::newRow("B far too large") << "large file";
    }
    void writeBackAfterAFailedLoad()
    {
        QFETCH(QString, kind);
        PtyDevice pty;
        QVERIFY(pty.IsValid());
        // MakeOddFile returns an empty path when it cannot make that kind here, which the next
        // check turns into a failure.
        const QString b = kind == "missing" ? Path("b.txt") : MakeOddFile(kind, Path("b.txt"));
        QVERIFY(!b.isEmpty());
        // What B is before (QFileInfo looks only when asked).
        const auto what = [](const QString &path) {
            const QFileInfo info(path);
            return QStringList{info.exists() ? "exists" : "missing", info.isFile() ? "file" : "no file",
                               QString::number(info.size()), info.lastModified().toString(Qt::ISODateWithMs)};
        };
        const QStringList before = what(b);
        const QByteArray a = ReadFileBytes(Path("demo.txt"));
        auto w = MakeWindow();
        dialogs_->fileAnswers << Path("demo.txt") << b;
        Parts(w).N5->trigger();
        QCOMPARE(Parts(w).Page1->ListView1->topLevelItemCount(), 3);
        {
            // Bounds the failing load of B in time and in process growth, so a load that blocked
            // on the pipe or read the large file whole fails the test instead of hanging it.
            HangGuard guard(20s, "writeBackAfterAFailedLoad: the load of B", kGrowthBound);
            Parts(w).N5->trigger();
        }
        // Exactly one error box, for B.
        QCOMPARE(dialogs_->Errors().size(), 1);
        // The file-name box names B although B failed to load, while the document stays A's.
        QCOMPARE(Parts(w).Page1->filename->toPlainText(), b);
        QVERIFY(w->State.ParamRoot);

        // The port open must then write neither file: not A, because the document no longer
        // belongs to the named file, and not B.
        OpenPort(*w, pty);
        QCOMPARE(ReadFileBytes(Path("demo.txt")), a);
        // B's existence, type, size and modification time are all as before.
        QCOMPARE(what(b), before);
    }

    // True only when the file opens and every byte is written. An existing file is truncated
    // first, so no old bytes remain past the end.
    static bool WriteBytes(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    // Compares digests, so a failing compare prints short hex strings instead of whole files.
    static QByteArray Md5(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    }

    QStringList MemoLines(TForm1 &w) const
    {
        // Empty lines are dropped, so a Memo1 with nothing in it gives an empty list.
        return Parts(w).Memo1->toPlainText().split('\n', Qt::SkipEmptyParts);
    }

    // A definition file with Chinese text, as another editor saves it.
    static QString ChineseDefinition()
    {
        return QStringLiteral("{\r\n \"Title\": \"中心端口号\",\r\n"
                              " \"Params\": [{\"CMDID\": \"0001\", \"PNAME\": \"范围\"}]\r\n}\r\n");
    }

    // A definition file whose bytes are not text of the code page is read
    // in the code page all the same, but the port open does not write the
    // document over it (every character that did not decode would be
    // lost): the file keeps its bytes and Memo1 says so in one line. A file
    // of the code page is written back as always.
    void portOpenKeepsAFileNotInTheCodePage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("written");
        const QByteArray gbk = ToAnsi(ChineseDefinition());
        // UTF-8 bytes of this text do not decode cleanly as GBK, so the port open must not write
        // over them.
        QTest::newRow("UTF-8") << ChineseDefinition().toUtf8() << false;
        QTest::newRow("GBK") << gbk << true;
        // The decoder drops the cut-off byte without an error.
        QTest::newRow("GBK, a lead byte cut off at the end") << gbk + "\xB2" << false;
        // FF decodes to a character that the write turns back into FF.
        QTest::newRow("GBK with a byte FF")
            << QByteArray(gbk).replace(ToAnsi(QStringLiteral("范围")), ToAnsi(QStringLiteral("范围")) + "\xFF")
            << true;
    }
    // Loads the file through the load command, then opens the port twice and checks the file and
    // Memo1 after each open.
    void portOpenKeepsAFileNotInTheCodePage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, written);
        PtyDevice pty;
        QVERIFY(pty.IsValid());
        QVERIFY(WriteBytes(Path("def.txt"), bytes));
        auto w = MakeWindow();
        dialogs_->fileAnswers << Path("def.txt");
        Parts(w).N5->trigger();
        QVERIFY(dialogs_->Errors().isEmpty());
        QCOMPARE(Captions(Parts(w).Page1->ListView1), QStringList({"0001"}));
        // Each refused open adds one more line: after the second open Memo1 holds the line twice,
        // which is what QStringList(open, line) builds.
        for (int open = 1; open <= 2; ++open) {
            OpenPort(*w, pty);
            if (written) {
                QCOMPARE(ReadFileBytes(Path("def.txt")), w->State.ParamRoot->WriteAnsi());
                QVERIFY(MemoLines(*w).isEmpty());
            } else {
                QCOMPARE(Md5(ReadFileBytes(Path("def.txt"))), Md5(bytes));
                QCOMPARE(MemoLines(*w), QStringList(open, kNotAnsiPortOpen));
            }
        }
        // The written-back file keeps its FF byte, so that round trip loses nothing.
        if (bytes.contains('\xFF'))
            QVERIFY(ReadFileBytes(Path("def.txt")).contains('\xFF'));
        QVERIFY(dialogs_->Errors().isEmpty());
    }

    // The save command does not write a document read from a file that is
    // not text of the code page over that file, however the load and the
    // save dialog name it (links followed either way); Memo1 says so.
    // Another file takes the document, and a file of the code page is saved
    // over as always.
    void saveKeepsAFileNotInTheCodePage_data()
    {
        // Whether def.txt is written as UTF-8 (not code-page text) or as GBK.
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QString>("loaded"); // as the load dialog names it
        QTest::addColumn<QString>("target"); // as the save dialog names it
        QTest::addColumn<bool>("written");
        QTest::newRow("UTF-8, that file") << true << "def.txt" << "def.txt" << false;
        QTest::newRow("UTF-8, that file without its extension") << true << "def.txt" << "def" << false;
        QTest::newRow("UTF-8, that file through a folder and back") << true << "def.txt" << "sub/../def.txt" << false;
        QTest::newRow("UTF-8, a link to that file") << true << "def.txt" << "link.txt" << false;
        QTest::newRow("UTF-8, loaded through a link, the file it names")
            << true << "link.txt" << "def.txt" << false;
        QTest::newRow("UTF-8, loaded through a link, that link") << true << "link.txt" << "link.txt" << false;
        QTest::newRow("UTF-8, loaded through a linked folder, that file")
            << true << "folderlink/def.txt" << "def.txt" << false;
        QTest::newRow("UTF-8, loaded through a link, another file") << true << "link.txt" << "other.txt" << true;
        QTest::newRow("UTF-8, another file") << true << "def.txt" << "other.txt" << true;
        QTest::newRow("GBK, that file") << false << "def.txt" << "def.txt" << true;
    }
    void saveKeepsAFileNotInTheCodePage()
    {
        QFETCH(bool, utf8);
        QFETCH(QString, loaded);
        QFETCH(QString, target);
        QFETCH(bool, written);
        const QByteArray bytes = utf8 ? ChineseDefinition().toUtf8() : ToAnsi(ChineseDefinition());
        // Builds def.txt, a "sub" folder for the path that goes through it and back, a link to
        // def.txt and a link to the whole working folder, so every row can name the same file in a
        // different way.
        QVERIFY(WriteBytes(Path("def.txt"), bytes));
        QVERIFY(QDir().mkdir(Path("sub")));
        QVERIFY(QFile::link(Path("def.txt"), Path("link.txt")));
        QVERIFY(QFile::link(dir_->path(), Path("folderlink")));
        auto w = MakeWindow();
        // The first answer goes to the load dialog, the second to the save dialog.
        dialogs_->fileAnswers << Path(loaded) << Path(target);
        Parts(w).N5->trigger();
        QCOMPARE(Captions(Parts(w).Page1->ListView1), QStringList({"0001"}));
        // Changes a value, so a write would differ from the file's bytes.
        ParamRow::SetSub(Parts(w).Page1->ListView1->topLevelItem(0), ParamRow::kHex, "HEX:05");
        Parts(w).ba1->trigger();
        QVERIFY(dialogs_->Errors().isEmpty());
        // The save dialog adds ".txt" to a name without an extension, so "def" names def.txt.
        const QString saved = QFileInfo(Path(target)).suffix().isEmpty() ? Path(target) + ".txt" : Path(target);
        // Written: the target holds the document as the program writes it, including the edited
        // value, and Memo1 is empty.
        if (written) {
            QCOMPARE(ReadFileBytes(saved), w->State.ParamRoot->WriteAnsi());
            QVERIFY(FromAnsi(ReadFileBytes(saved)).contains(QLatin1String("\"PVALUE\": \"HEX:05\"")));
            QVERIFY(MemoLines(*w).isEmpty());
        } else {
            // Refused: exactly one Memo1 line and no error box.
            QCOMPARE(MemoLines(*w), QStringList({kNotAnsiSave}));
        }
        // def.txt must keep its bytes whenever it is not the target of a permitted save.
        if (target != "def.txt" || !written)
            QCOMPARE(Md5(ReadFileBytes(Path("def.txt"))), Md5(bytes));
        // No row may replace link.txt with a plain file.
        QVERIFY(QFileInfo(Path("link.txt")).isSymLink());
    }

    // What is no regular file, or far larger than any definition file, fails
    // to load as an unreadable file does, at once and without taking memory:
    // the start-up reload shows nothing. Named by the last-file record, or
    // the record itself, or the extension file of the definition it names.
    void startUpReloadOfNoRegularFile_data()
    {
        // "which" says whether the odd file is the record itself, the definition the record names,
        // or the extension file of that definition.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("which");
        for (const char *kind : {"fifo", "link to /dev/zero", "large file"})
            QTest::addRow("record a %s", kind) << kind << "record";
        for (const char *kind : {"fifo", "/dev/zero", "link to /dev/zero", "large file"}) {
            QTest::addRow("definition a %s", kind) << kind << "definition";
            QTest::addRow("extension a %s", kind) << kind << "extension";
        }
    }
    void startUpReloadOfNoRegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, which);
        // The odd file stands in for lastfile.log in the record rows and for odd.txt otherwise.
        const QString odd = MakeOddFile(kind, Path(which == "record" ? "lastfile.log" : "odd.txt"));
        QVERIFY(!odd.isEmpty());
        if (which == "definition")
            WriteAnsi("lastfile.log", odd);
        // main.txt names the odd file as its extension and carries a TCP address, so a hidden TCP
        // group shows that the step after the extension was not reached.
        if (which == "extension") {
            WriteAnsi("lastfile.log", "main.txt");
            WriteAnsi("main.txt", QStringLiteral("{\r\n\"Params\": [{\"CMDID\": \"0001\"}],\r\n"
                                                 "\"ExParamFile\": \"%1\",\r\n\"TcpConfigIP\": \"10.1.1.1\"\r\n}\r\n")
                                      .arg(odd));
        }
        auto w = MakeWindow();
        {
            HangGuard guard(20s, "startUpReloadOfNoRegularFile", kGrowthBound);
            // Runs the start-up reload under the time and growth bound.
            Parts(w).ParamFile->Timer3Timer();
        }
        // A start-up reload shows no dialog, even when it fails.
        QVERIFY(dialogs_->calls.isEmpty());
        QCOMPARE(Parts(w).Page5->ListView2->topLevelItemCount(), 0);
        if (which == "extension") {
            // As for an extension file that cannot be read: the main rows
            // are loaded, the TCP step after the extension is not reached.
            QCOMPARE(Captions(Parts(w).Page1->ListView1), QStringList({"0001"}));
            QVERIFY(w->findChild<QWidget *>("GroupBox16")->isHidden());
        } else {
            // A definition or record that fails leaves no rows and no document.
            QCOMPARE(Parts(w).Page1->ListView1->topLevelItemCount(), 0);
            QVERIFY(!w->State.ParamRoot);
        }
        if (which == "record")
            QVERIFY(Parts(w).Page1->filename->toPlainText().isEmpty());
    }

    // The same chosen with the load command: the error box names the file,
    // as for a file that cannot be read.
    void loadCommandOnNoRegularFile_data()
    {
        // "extension" chooses main.txt, which names the odd file as its extension, instead of
        // choosing the odd file itself.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("extension");
        for (const char *kind : {"fifo", "/dev/zero", "link to /dev/zero", "large file"}) {
            QTest::addRow("chosen a %s", kind) << kind << false;
            QTest::addRow("extension a %s", kind) << kind << true;
        }
    }
    void loadCommandOnNoRegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, extension);
        const QString odd = MakeOddFile(kind, Path("odd.txt"));
        QVERIFY(!odd.isEmpty());
        // main.txt is built here with the odd file's path as its extension, for the extension
        // rows.
        const QString main = QStringLiteral("{\r\n\"Params\": [{\"CMDID\": \"0001\"}],\r\n\"ExParamFile\": \"%1\"\r\n}\r\n");
        WriteAnsi("main.txt", main.arg(odd));
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("demo.txt"));
        // Kept to check below that a failed direct choice leaves the very same document object in
        // place.
        const TJsonValue *demo = w->State.ParamRoot.get();
        dialogs_->fileAnswers << (extension ? Path("main.txt") : odd);
        {
            HangGuard guard(20s, "loadCommandOnNoRegularFile", kGrowthBound);
            Parts(w).N5->trigger();
        }
        const QStringList errors = dialogs_->Errors();
        // One error box, and it names the odd file.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(odd), qPrintable(errors[0]));
        // The load command empties the lists first; with the extension rows, main.txt's one row is
        // loaded before the extension fails.
        QCOMPARE(Parts(w).Page1->ListView1->topLevelItemCount(), extension ? 1 : 0);
        QCOMPARE(Parts(w).Page5->ListView2->topLevelItemCount(), 0);
        if (!extension)
            QCOMPARE(w->State.ParamRoot.get(), demo); // nothing changed
    }

    // Loads demo.txt, then a file with only an empty "Params". The title and serial controls keep
    // demo's values, while the missing TCP address hides the group and clears Edit8.
    void fileWithoutTcpTitleOrSerialKeepsOrClears()
    {
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("demo.txt"));
        WriteAnsi("plain.txt", "{\r\n\"Params\": {}\r\n}\r\n");
        Parts(w).ParamFile->LoadParamFile(Path("plain.txt"));
        QCOMPARE(w->windowTitle(), QString("参数配置程序 Demo"));
        QCOMPARE(ControlText(*w, "Edit1"), QString("COM3"));
        QCOMPARE(ControlText(*w, "ComboBox1"), QString("57600"));
        QVERIFY(w->findChild<QWidget *>("GroupBox16")->isHidden());
        QCOMPARE(ControlText(*w, "Edit8"), QString());
        // The list is emptied by the commands, not by the loader.
        QCOMPARE(Parts(w).Page1->ListView1->topLevelItemCount(), 3);
        // The id list is reset by the second load although its rows stay.
        QVERIFY(w->State.ParamIdList.isEmpty());
    }

    void entryThatFailsEndsEntriesStep_data()
    {
        // rowStays: a display failure leaves the row already added, with its name and hex but no
        // display or snippet columns. An entry that is not an object adds no row at all.
        QTest::addColumn<QString>("badEntry");
        QTest::addColumn<bool>("rowStays");
        QTest::newRow("script error in ONGET")
            << "{\"CMDID\":\"0002\",\"PNAME\":\"bad\",\"PVALUE\":\"HEX:01\",\"ONGET\":\"NoSuchFunction()\"}" << true;
        QTest::newRow("label list does not parse")
            << "{\"CMDID\":\"0002\",\"PNAME\":\"bad\",\"PVALUE\":\"HEX:01\",\"ONLIST\":\"[[broken\"}" << true;
        QTest::newRow("label list without values")
            << "{\"CMDID\":\"0002\",\"PNAME\":\"bad\",\"PVALUE\":\"HEX:01\",\"ONLIST\":\"[[\\\"a\\\"]]\"}" << true;
        QTest::newRow("entry not an object") << "\"text\"" << false;
    }
    void entryThatFailsEndsEntriesStep()
    {
        QFETCH(QString, badEntry);
        QFETCH(bool, rowStays);
        // Entry 2 follows the bad entry and must never load; the buttons and the TCP address come
        // after the entries.
        WriteAnsi("bad.txt", QStringLiteral("{\r\n \"Params\": {\r\n"
                                            "  \"0\": {\"CMDID\":\"0001\",\"PNAME\":\"ok\"},\r\n"
                                            "  \"1\": %1,\r\n"
                                            "  \"2\": {\"CMDID\":\"0003\",\"PNAME\":\"after\"}\r\n },\r\n"
                                            " \"Buttons\": [{\"BNAME\":\"X\"}],\r\n"
                                            " \"TcpConfigIP\": \"10.1.1.1\"\r\n}\r\n")
                                 .arg(badEntry));
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("bad.txt"));
        QTreeWidget *l1 = Parts(w).Page1->ListView1;
        if (rowStays) {
            QCOMPARE(Captions(l1), QStringList({"0001", "0002"}));
            QCOMPARE(Sub(l1, 1, ParamRow::kName), QString("bad"));
            QCOMPARE(Sub(l1, 1, ParamRow::kHex), QString("HEX:01"));
            // Every column from the display value to the note is empty for the failed row.
            for (int k = ParamRow::kDisplay; k <= ParamRow::kNote; ++k)
                QCOMPARE(Sub(l1, 1, k), QString());
        } else {
            QCOMPARE(Captions(l1), QStringList({"0001"}));
        }
        // The failed row's number is not added to the id list.
        QCOMPARE(w->State.ParamIdList, QByteArray::fromHex("0001"));
        // When the main entries fail, the buttons step is skipped as well.
        QVERIFY(ButtonNames(*w).isEmpty());
        // The later steps still run.
        QVERIFY(!w->findChild<QWidget *>("GroupBox16")->isHidden());
        QVERIFY(dialogs_->calls.isEmpty());
        // An error of the file's own snippet ends the entries without a word.
        QVERIFY(MemoLines(*w).isEmpty());
    }

    // The program's own guard on scripts stops a row's snippet at load: the
    // entries end there as for any failing entry, and Memo1 says which row
    // stopped the load and why. The time: rows whose display snippets are
    // slow use up the load's time for scripts. The memory: a row's snippet
    // grows the program past the bound. In the main list or in the
    // extension file's.
    void loadStoppedByTheScriptGuardSaysSo_data()
    {
        // cause: "time" for the load's script time budget, "memory" for the engine's memory bound.
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("extension");
        QTest::newRow("time, main list") << "time" << false;
        QTest::newRow("memory, main list") << "memory" << false;
        QTest::newRow("time, extension file") << "time" << true;
        QTest::newRow("memory, extension file") << "memory" << true;
    }
    void loadStoppedByTheScriptGuardSaysSo()
    {
        QFETCH(QString, cause);
        QFETCH(bool, extension);
        // An outer bound for the whole row, in case the program's own guard never stops the
        // snippet.
        HangGuard guard(150s, QTest::currentDataTag());
        const bool time = cause == "time";
        // Each slow snippet takes 100 ms, of which 50 count against the
        // load's 600 ms: some twelve rows load, then one is stopped.
        const QString slow = QStringLiteral("var t0 = Date.now(); while (Date.now() - t0 < 100) {} 'v'");
        // Allocates without end until the memory bound stops it.
        const QString hungry = QStringLiteral("var big = []; while (true) big.push(new Array(1e6));");
        // Thirty slow rows for the time case; for memory, three rows where only the second is the
        // hungry one.
        const int count = time ? 30 : 3;
        QJsonArray rows;
        for (int i = 0; i < count; ++i) {
            const QString onGet = time ? slow : (i == 1 ? hungry : QStringLiteral("'v'"));
            // Ids from 0300 upward; the same format is used for the expected Memo1 line, so both
            // agree even where hex letters appear.
            rows.append(QJsonObject{{"CMDID", QStringLiteral("%1").arg(0x0300 + i, 4, 16, QLatin1Char('0'))},
                                    {"PNAME", QStringLiteral("行%1").arg(i + 1)},
                                    {"PVALUE", "HEX:01"},
                                    {"ONGET", onGet}});
        }
        // JSON written by Qt, converted to the code page, as the program reads definition files.
        const auto document = [](const QJsonObject &root) {
            return ToAnsi(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)));
        };
        // The main file always has a button and a TCP address, so the later steps can be checked.
        QJsonObject main{{"Buttons", QJsonArray{QJsonObject{{"BNAME", "X"}}}}, {"TcpConfigIP", "10.1.1.1"}};
        if (extension) {
            QVERIFY(WriteBytes(Path("ext.txt"), document(QJsonObject{{"Params", rows}})));
            main.insert("ExParamFile", "ext.txt");
            main.insert("Params", QJsonArray{QJsonObject{{"CMDID", "0001"}}});
        } else {
            main.insert("Params", rows);
        }
        QVERIFY(WriteBytes(Path("def.txt"), document(main)));
        // The 600 ms passed here is the load's time budget for scripts.
        auto w = MakeWindow(600ms);
        if (!time)
            w->State.ScriptEngine = std::make_unique<ScriptEngine>(60s, 64 * kMB);
        Parts(w).ParamFile->LoadParamFile(Path("def.txt"));

        QTreeWidget *list = extension ? Parts(w).Page5->ListView2 : Parts(w).Page1->ListView1;
        const int loaded = list->topLevelItemCount();
        if (time)
            QVERIFY2(loaded > 1 && loaded < count, qPrintable(QString::number(loaded)));
        else
            QCOMPARE(loaded, 2);
        // The last row is the one stopped: it has no display value, and its
        // number is not requested.
        QCOMPARE(Sub(list, loaded - 1, ParamRow::kOnGet), QString());
        const QByteArray &ids = extension ? w->State.ExParamIdList : w->State.ParamIdList;
        // Every row but the stopped one has a number in the id list; for example two loaded rows
        // give 2 bytes.
        QCOMPARE(ids.size(), 2 * (loaded - 1));
        // Names the list, the stopped row's 1-based position and name, its CMDID and the reason.
        // For the memory case in the main list that is position 2, row name 行2, id 0301.
        const QString line = QStringLiteral("%1未全部加载：第%2个参数“行%2”(%3)的脚本%4被中止")
                                 .arg(extension ? "扩展参数" : "参数")
                                 .arg(loaded)
                                 .arg(QStringLiteral("%1").arg(0x0300 + loaded - 1, 4, 16, QLatin1Char('0')),
                                      time ? "超出运行时间限制" : "占用内存超出限制");
        QCOMPARE(MemoLines(*w), QStringList({line}));
        // The buttons load only when it was the extension that stopped; a stop in the main list
        // skips them.
        QCOMPARE(ButtonNames(*w), extension ? QStringList({"X"}) : QStringList());
        // The steps after the entries still run.
        QCOMPARE(w->ExTabShown(), extension);
        QVERIFY(!w->findChild<QWidget *>("GroupBox16")->isHidden());
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // Loads demo.txt, then chooses a file that is not JSON through the load command.
    void notJsonFromLoadCommand()
    {
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("demo.txt"));
        dialogs_->fileAnswers << Path("notjson.txt");
        Parts(w).N5->trigger();
        const QStringList errors = dialogs_->Errors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(Path("notjson.txt")), qPrintable(errors[0]));
        // Unlike a missing file, a file that is not JSON clears the document and its "Params"
        // pointer.
        QVERIFY(!w->State.ParamRoot);
        QVERIFY(!w->State.ParamsObj);
        QCOMPARE(Parts(w).Page1->ListView1->topLevelItemCount(), 0);
        // The record names the chosen file although it failed to load.
        QCOMPARE(ReadFileBytes(Path("lastfile.log")), ToAnsi(Path("notjson.txt")));
        QCOMPARE(Parts(w).Page1->filename->toPlainText(), Path("notjson.txt"));
    }

    // Calls LoadParamFile directly on a definition whose extension file is not JSON: the error
    // comes out as an exception naming that file, not as a dialog.
    void notJsonExtension()
    {
        auto w = MakeWindow();
        const QString edit8 = ControlText(*w, "Edit8");
        try {
            Parts(w).ParamFile->LoadParamFile(Path("badext.txt"));
            QFAIL("no error for an extension file that is not JSON");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("notjson.txt"), e.what());
        }
        // The main rows and document are already in place when the extension fails; no extension
        // document is kept.
        QCOMPARE(Captions(Parts(w).Page1->ListView1), QStringList({"0001"}));
        QVERIFY(w->State.ParamRoot);
        QVERIFY(!w->State.ExParamRoot);
        // The TCP step after the extension load is not reached.
        QVERIFY(w->findChild<QWidget *>("GroupBox16")->isHidden());
        // Edit8 keeps whatever it held before the load.
        QCOMPARE(ControlText(*w, "Edit8"), edit8);
    }

    // Loads demo.txt, then chooses a file that does not exist.
    void missingFileFromLoadCommand()
    {
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("demo.txt"));
        dialogs_->fileAnswers << Path("missing.txt");
        Parts(w).N5->trigger();
        const QStringList errors = dialogs_->Errors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(Path("missing.txt")), qPrintable(errors[0]));
        // The command empties the list before it tries the load.
        QCOMPARE(Parts(w).Page1->ListView1->topLevelItemCount(), 0);
        QCOMPARE(ReadFileBytes(Path("lastfile.log")), ToAnsi(Path("missing.txt")));
        // The previous document stays.
        QVERIFY(w->State.ParamRoot);
    }

    // Loads demo.txt, then runs the load command with no queued answer, which counts as Cancel.
    void loadCommandCancelled()
    {
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("demo.txt"));
        Parts(w).N5->trigger(); // no answer queued: Cancel
        QCOMPARE(dialogs_->calls.size(), 1);
        QCOMPARE(dialogs_->calls[0].kind, TDialogs::Kind::OpenFile);
        QCOMPARE(Parts(w).Page1->ListView1->topLevelItemCount(), 3);
        // A cancelled command writes no record.
        QVERIFY(!QFile::exists(Path("lastfile.log")));
    }

    void recordThenReloadAtStartUp()
    {
        // A path in the ANSI code page, without a line break.
        const QString chosen = Path("参数文件.txt");
        QVERIFY(QFile::copy(Path("demo.txt"), chosen));
        {
            auto w = MakeWindow();
            dialogs_->fileAnswers << chosen;
            Parts(w).N5->trigger();
            QCOMPARE(Parts(w).Page1->ListView1->topLevelItemCount(), 3);
        }
        QCOMPARE(ReadFileBytes(Path("lastfile.log")), ToAnsi(chosen));
        // The next start reloads it through Timer3, once.
        TForm1 w;
        QTRY_COMPARE(Parts(w).Page1->ListView1->topLevelItemCount(), 3);
        QCOMPARE(Parts(w).Page1->filename->toPlainText(), chosen);
        // The timer stops itself after the one reload.
        QVERIFY(!Parts(w).Timer3->isActive());
        QCOMPARE(ButtonNames(w).size(), 2);
        QVERIFY(dialogs_->Errors().isEmpty());
    }

    void startUpReload_data()
    {
        // rows is 3 when the reload succeeds and 0 otherwise.
        QTest::addColumn<bool>("haveRecord");
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("rows");
        // "<dir>" is replaced with the working directory before the record is written.
        QTest::newRow("full path") << true << "<dir>/demo.txt" << 3;
        QTest::newRow("relative") << true << "demo.txt" << 3;
        QTest::newRow("backslash relative") << true << ".\\demo.txt" << 3;
        // The record is not trimmed, so a trailing line break becomes part of the name and no such
        // file exists.
        QTest::newRow("record ends with a line break") << true << "demo.txt\r\n" << 0;
        QTest::newRow("record empty") << true << "" << 0;
        QTest::newRow("file missing") << true << "nothere.txt" << 0;
        QTest::newRow("not JSON") << true << "notjson.txt" << 0;
        QTest::newRow("no record") << false << "" << 0;
    }
    void startUpReload()
    {
        QFETCH(bool, haveRecord);
        QFETCH(QString, record);
        QFETCH(int, rows);
        record.replace("<dir>", dir_->path());
        if (haveRecord)
            WriteAnsi("lastfile.log", record);
        auto w = MakeWindow();
        // Starts the timer and then calls its handler directly, so the test checks that the
        // handler stops the timer itself.
        Parts(w).Timer3->start();
        Parts(w).ParamFile->Timer3Timer();
        QVERIFY(!Parts(w).Timer3->isActive());
        QCOMPARE(Parts(w).Page1->ListView1->topLevelItemCount(), rows);
        // Start-up failures show no dialog.
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // The file-name box already names a file, so the handler loads nothing, not even the file the
    // box names.
    void startUpReloadSkippedWhenAFileIsNamed()
    {
        WriteAnsi("lastfile.log", "demo.txt");
        auto w = MakeWindow();
        Parts(w).Page1->filename->setPlainText(Path("oneline.txt"));
        Parts(w).ParamFile->Timer3Timer();
        QCOMPARE(Parts(w).Page1->ListView1->topLevelItemCount(), 0);
        QVERIFY(!w->State.ParamRoot);
    }

    // Changes row 1's value, then cancels the save command. The dialog is shown once and no file
    // appears, yet the value already stands in the document.
    void saveThenCancelKeepsChangedValues()
    {
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("demo.txt"));
        ParamRow::SetSub(Parts(w).Page1->ListView1->topLevelItem(1), ParamRow::kHex, "HEX:00");
        const QStringList before = QDir(dir_->path()).entryList(QDir::Files);
        Parts(w).ba1->trigger(); // Cancel
        QCOMPARE(dialogs_->calls.size(), 1);
        QCOMPARE(dialogs_->calls[0].kind, TDialogs::Kind::SaveFile);
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), before);
        const TJsonValue *params = w->State.ParamsObj;
        // Members "1" and "3" hold CMDIDs 0001 and 0003; the edited value sits in "1".
        QCOMPARE(params->Find(u"1")->Text(u"PVALUE"), QString("HEX:00"));
        QCOMPARE(params->Find(u"3")->Text(u"PVALUE"), QString("HEX:414243"));
        // The header row has no number: its entry gets no value.
        QVERIFY(!params->Find(u"0")->Find(u"PVALUE"));
        // The next write of the document carries the changed value.
        QVERIFY(FromAnsi(w->State.ParamRoot->WriteAnsi()).contains("\"PVALUE\": \"HEX:00\""));
    }

    // Saves to a name without an extension and compares the file with the document's own write.
    void saveWritesWrittenForm()
    {
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("demo.txt"));
        ParamRow::SetSub(Parts(w).Page1->ListView1->topLevelItem(2), ParamRow::kHex, "HEX:4142");
        dialogs_->fileAnswers << Path("saved");
        Parts(w).ba1->trigger();
        QVERIFY(dialogs_->Errors().isEmpty());
        const QByteArray bytes = ReadFileBytes(Path("saved.txt")); // default extension
        QCOMPARE(bytes, w->State.ParamRoot->WriteAnsi());
        // The written file ends in CR LF.
        QVERIFY(bytes.endsWith("}\r\n"));
        const QString text = FromAnsi(bytes);
        // The written member order puts Comport before Params and Params before Title.
        QVERIFY(text.indexOf("\"Comport\"") < text.indexOf("\"Params\""));
        QVERIFY(text.indexOf("\"Params\"") < text.indexOf("\"Title\""));

        // A second window reloads the saved file; the edited value HEX:4142 shows as "AB" through
        // GetStr.
        auto again = MakeWindow();
        Parts(again).ParamFile->LoadParamFile(Path("saved.txt"));
        QCOMPARE(Captions(Parts(again).Page1->ListView1), QStringList({"", "0001", "0003"}));
        QCOMPARE(Sub(Parts(again).Page1->ListView1, 2, ParamRow::kHex), QString("HEX:4142"));
        QCOMPARE(Sub(Parts(again).Page1->ListView1, 2, ParamRow::kDisplay), QString("AB"));
    }

    // Two entries share CMDID 0001, and one has a lower-case CMDID "00bb".
    void saveSearchStartsAtSecondRow()
    {
        WriteAnsi("twice.txt", "{\r\n \"Params\": {\r\n"
                               "  \"0\": {\"CMDID\":\"0001\",\"PVALUE\":\"HEX:AA\"},\r\n"
                               "  \"1\": {\"CMDID\":\"00bb\",\"PVALUE\":\"HEX:BB\"},\r\n"
                               "  \"2\": {\"CMDID\":\"0001\",\"PVALUE\":\"HEX:CC\"}\r\n"
                               " }\r\n}\r\n");
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("twice.txt"));
        QTreeWidget *l1 = Parts(w).Page1->ListView1;
        // The caption is changed to upper case; the entry written "00bb" still receives this row's
        // value, so the match ignores case.
        l1->topLevelItem(1)->setText(0, "00BB");
        ParamRow::SetSub(l1->topLevelItem(1), ParamRow::kHex, "HEX:B0");
        Parts(w).ParamFile->ba1Click(); // Cancel
        const TJsonValue *params = w->State.ParamsObj;
        // Both entries "0001" take the value of row 2, found before row 0.
        QCOMPARE(params->Find(u"0")->Text(u"PVALUE"), QString("HEX:CC"));
        QCOMPARE(params->Find(u"2")->Text(u"PVALUE"), QString("HEX:CC"));
        QCOMPARE(params->Find(u"1")->Text(u"PVALUE"), QString("HEX:B0"));
    }

    // No definition is loaded: the save command opens no dialog, leaves its queued answer unused
    // and writes nothing.
    void saveWithoutDefinitionDoesNothing()
    {
        auto w = MakeWindow();
        dialogs_->fileAnswers << Path("never.txt");
        Parts(w).ba1->trigger();
        QVERIFY(dialogs_->calls.isEmpty());
        QVERIFY(!QFile::exists(Path("never.txt")));
    }

    // The folder does not exist. Only the save dialog is recorded, with no error box.
    void saveToUnwritablePathShowsNothing()
    {
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("demo.txt"));
        dialogs_->fileAnswers << Path("no/such/folder/out.txt");
        Parts(w).ba1->trigger();
        QCOMPARE(dialogs_->calls.size(), 1); // the save dialog only
    }

    QStringList FilesInDir() const
    {
        // Names only, hidden files included, so a leftover temporary file changes the list.
        return QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden);
    }

    // The disk is full when the save command writes: the file chosen keeps
    // its old text, no temporary file stays, and (as for every error of the
    // save command) nothing is shown.
    void saveOnFullDiskKeepsTheOldFile()
    {
        // Loads demo.txt, then saves over a smaller existing file while file size is limited in a
        // child process.
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("demo.txt"));
        const QByteArray old = "{\r\n \"Title\": \"earlier\"\r\n}\r\n";
        WriteAnsi("saved.txt", QString::fromLatin1(old));
        const QStringList files = FilesInDir();
        dialogs_->fileAnswers << Path("saved.txt");
        // The size limit is set only inside the child process, so the test process can still write
        // afterwards. The child reports the kinds of the dialogs it saw.
        const QStringList outcome = RunInChild([&] {
            // No file may grow past the old file's size, so writing the larger document fails.
            FileSizeLimit full(old.size());
            if (!full.IsSet())
                return QStringList{"child: no limit"};
            Parts(w).ba1->trigger();
            QStringList out;
            for (const TDialogs::Call &c : dialogs_->calls)
                out << QString::number(int(c.kind));
            return out;
        });
        // Only the save dialog appears; the failure shows nothing.
        QCOMPARE(outcome, QStringList{QString::number(int(TDialogs::Kind::SaveFile))});
        QCOMPARE(ReadFileBytes(Path("saved.txt")), old);
        // No temporary file from the failed write remains.
        QCOMPARE(FilesInDir(), files);
        // With room on the disk the same command writes the whole document.
        dialogs_->fileAnswers << Path("saved.txt");
        Parts(w).ba1->trigger();
        QCOMPARE(ReadFileBytes(Path("saved.txt")), w->State.ParamRoot->WriteAnsi());
    }

    // The last-file record does not fit on the disk: the error box names the
    // file and the reason, the record keeps its old text, and (as for any
    // failure to write it) the list stays and nothing is loaded.
    void lastFileRecordOnFullDisk()
    {
        WriteAnsi("lastfile.log", "demo.txt");
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("demo.txt"));
        const QStringList files = FilesInDir();
        dialogs_->fileAnswers << Path("witharray.txt");
        const QStringList outcome = RunInChild([&] {
            // Eight bytes fit the old record "demo.txt" exactly, but not the full path of the new
            // choice.
            FileSizeLimit full(8);
            if (!full.IsSet())
                return QStringList{"child: no limit"};
            Parts(w).N5->trigger();
            return QStringList{dialogs_->Errors().join('|'),
                               QString::number(Parts(w).Page1->ListView1->topLevelItemCount())};
        });
        QCOMPARE(outcome.size(), 2);
        const QString error = outcome[0];
        // The error names the record file and ends with the system's text for a file that is too
        // large.
        QVERIFY2(error.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(Path("lastfile.log"))),
                 qPrintable(error));
        QVERIFY2(error.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(error));
        // Still three rows: the failed record write stops the command before it empties the list
        // or loads.
        QCOMPARE(outcome[1], QStringLiteral("3"));
        QCOMPARE(ReadFileBytes(Path("lastfile.log")), QByteArray("demo.txt"));
        QCOMPARE(FilesInDir(), files);
    }

    // The user's files in a folder that takes no new files: the save command
    // and the last-file record write them in place.
    void readOnlyFolderIsWrittenInPlace()
    {
        const QString folder = Path("ro");
        QVERIFY(QDir().mkdir(folder));
        const QString saved = folder + "/saved.txt";
        QVERIFY(QFile::copy(Path("demo.txt"), saved));
        WriteAnsi("lastfile.log", "demo.txt");
        auto w = MakeWindow();
        Parts(w).ParamFile->LoadParamFile(Path("demo.txt"));
        // The first answer is for the save, the second for the load command.
        dialogs_->fileAnswers << saved << Path("oneline.txt");
        const QStringList outcome = RunInChild([&] {
            ReadOnlyFolder ro(folder);
            ReadOnlyFolder work(dir_->path());
            // If the child cannot make the folders read-only, it reports that instead of running
            // the commands.
            if (!ro.IsSet() || !work.IsSet())
                return QStringList{"child: folders not read-only"};
            Parts(w).ba1->trigger();
            Parts(w).N5->trigger();
            // The saved bytes go back to the test process as hex text.
            return QStringList{QString::fromLatin1(ReadFileBytes(saved).toHex()), dialogs_->Errors().join('|'),
                               QString::number(Parts(w).Page1->ListView1->topLevelItemCount())};
        });
        QCOMPARE(outcome.size(), 3);
        // The save wrote the whole document into the existing file.
        QCOMPARE(QByteArray::fromHex(outcome[0].toLatin1()), w->State.ParamRoot->WriteAnsi());
        QCOMPARE(outcome[1], QString());
        QCOMPARE(outcome[2], QStringLiteral("3")); // oneline.txt loaded
        // The record was written in place in the read-only working folder and names oneline.txt.
        QCOMPARE(ReadFileBytes(Path("lastfile.log")), ToAnsi(Path("oneline.txt")));
    }

    void displayAtLoad_data()
    {
        // Each row gives PVALUE, ONLIST and ONGET to one new row and the display value expected
        // right after it is added.
        QTest::addColumn<QString>("pvalue");
        QTest::addColumn<QString>("onlist");
        QTest::addColumn<QString>("onget");
        QTest::addColumn<QString>("display");
        const QString lower = "[[\"x\"],[\"0a\"]]";
        // An empty value, or "HEX:" alone, skips ONGET; otherwise the missing function would
        // throw, as displayFailureAtLoad shows.
        QTest::newRow("empty value, ONGET not run") << "" << "" << "NoSuchFunction()" << "";
        QTest::newRow("HEX: alone, ONGET not run") << "HEX:" << "" << "NoSuchFunction()" << "";
        QTest::newRow("label matches") << "HEX:01" << kOnOff << "" << "开";
        QTest::newRow("label no match") << "HEX:02" << kOnOff << "" << "";
        // At load, the text after "HEX:" is compared as it stands, so "0a" matches the label value
        // "0a" while "0A" does not.
        QTest::newRow("lowercase value, lowercase PVALUE") << "HEX:0a" << lower << "" << "x";
        QTest::newRow("lowercase value, uppercase PVALUE") << "HEX:0A" << lower << "" << "";
        // When two labels share a value, the load shows the first; a read shows the last.
        QTest::newRow("value twice: first label") << "HEX:01" << "[[\"一\",\"二\"],[\"01\",\"01\"]]" << "" << "一";
        // An ONLIST that is not a label list sends the value to ONGET; GetInt reads 01 02 as 258,
        // that is 1 × 256 + 2.
        QTest::newRow("ONLIST statements: ONGET") << "HEX:0102" << "Length=4;" << "GetInt()" << "258";
        // The first four characters are skipped without being checked, so "abc:" works like
        // "HEX:".
        QTest::newRow("first four characters not tested") << "abc:414243" << "" << "GetStr()" << "ABC";
        // The bytes 00 00 80 3F are the little-endian IEEE float 1.0, shown with three decimals.
        QTest::newRow("GetFloat by the script") << "HEX:0000803F" << "" << "GetFloat()" << "1.000";
        // null is absent: a label without a value matches nothing, a null label reads as no text.
        QTest::newRow("null value matches nothing") << "HEX:null" << "[[\"开\",\"空\"],[\"01\",null]]" << "" << "";
        QTest::newRow("null label reads empty") << "HEX:01" << "[[null,\"关\"],[\"01\",\"00\"]]" << "" << "";
    }
    void displayAtLoad()
    {
        QFETCH(QString, pvalue);
        QFETCH(QString, onlist);
        QFETCH(QString, onget);
        QFETCH(QString, display);
        auto w = MakeWindow();
        // Arguments in order: CMDID, name, PVALUE, note, ONLIST, ONGET and ONSET.
        Parts(w).ParamLists->AddParamRow("0001", "n", pvalue, "note", onlist, onget, "set");
        QTreeWidget *l1 = Parts(w).Page1->ListView1;
        QCOMPARE(l1->topLevelItemCount(), 1);
        QCOMPARE(Sub(l1, 0, ParamRow::kHex), pvalue);
        QCOMPARE(Sub(l1, 0, ParamRow::kDisplay), display);
        QCOMPARE(Sub(l1, 0, ParamRow::kOnList), onlist);
        QCOMPARE(Sub(l1, 0, ParamRow::kOnGet), onget);
        QCOMPARE(Sub(l1, 0, ParamRow::kOnSet), QString("set"));
        QCOMPARE(Sub(l1, 0, ParamRow::kNote), QString("note"));
    }

    void markersGoToTheScriptAtLoad()
    {
        auto w = MakeWindow();
        // At load, the script's own GetFloat and GetStr are used, with hexinput set to the text
        // after "HEX:".
        w->State.ScriptEngine->Eval("function GetFloat() { return 'float:' + hexinput; }"
                                    "function GetStr() { return 'str:' + hexinput; }");
        Parts(w).ParamLists->AddParamRow("0001", "f", "HEX:0000803F", "", "", "GetFloat()", "");
        // Quotes and backslashes in the value reach hexinput unchanged. The extension row goes to
        // ListView2 and to the extension id list.
        Parts(w).ParamLists->AddExParamRow("0002", "s", "HEX:41\"\\42", "", "", "GetStr()", "");
        QCOMPARE(Sub(Parts(w).Page1->ListView1, 0, ParamRow::kDisplay), QString("float:0000803F"));
        // hexinput holds exactly the text, whatever it contains.
        QCOMPARE(Sub(Parts(w).Page5->ListView2, 0, ParamRow::kDisplay), QString("str:41\"\\42"));
        QCOMPARE(w->State.ExParamIdList, QByteArray::fromHex("0002"));
    }

    void idList_data()
    {
        QTest::addColumn<QString>("cmdid");
        QTest::addColumn<QByteArray>("ids");
        // The first four characters are read as hex and added as two big-endian bytes.
        QTest::newRow("0001") << "0001" << QByteArray::fromHex("0001");
        // A two-character CMDID gives bytes 12 00.
        QTest::newRow("two characters") << "12" << QByteArray::fromHex("1200");
        QTest::newRow("header row") << "" << QByteArray();
        // An id of 0000, like an empty one, adds nothing to the list; the row keeps its caption
        // all the same.
        QTest::newRow("0000") << "0000" << QByteArray();
        QTest::newRow("lowercase") << "00ab" << QByteArray::fromHex("00AB");
        // Only the first four of five characters count.
        QTest::newRow("five characters") << "12345" << QByteArray::fromHex("1234");
    }
    void idList()
    {
        QFETCH(QString, cmdid);
        QFETCH(QByteArray, ids);
        auto w = MakeWindow();
        Parts(w).ParamLists->AddParamRow(cmdid, "n", "", "", "", "", "");
        QCOMPARE(w->State.ParamIdList, ids);
        QCOMPARE(Captions(Parts(w).Page1->ListView1), QStringList({cmdid}));
    }

    // Each row makes AddParamRow throw while it works out the display value.
    void displayFailureAtLoad_data()
    {
        QTest::addColumn<QString>("onlist");
        QTest::addColumn<QString>("onget");
        QTest::newRow("script error") << "" << "NoSuchFunction()";
        QTest::newRow("label list does not parse") << "[[broken" << "";
        QTest::newRow("label list without values array") << "[[\"a\"]]" << "";
        QTest::newRow("values shorter than labels") << "[[\"a\",\"b\"],[\"00\"]]" << "";
    }
    void displayFailureAtLoad()
    {
        QFETCH(QString, onlist);
        QFETCH(QString, onget);
        auto w = MakeWindow();
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 Parts(w).ParamLists->AddParamRow("0007", "n", "HEX:01", "d", onlist, onget, "s"));
        QTreeWidget *l1 = Parts(w).Page1->ListView1;
        QCOMPARE(Captions(l1), QStringList({"0007"}));
        QCOMPARE(Sub(l1, 0, ParamRow::kName), QString("n"));
        QCOMPARE(Sub(l1, 0, ParamRow::kHex), QString("HEX:01"));
        // A failed row keeps no label list, and its number is not added to the id list.
        QCOMPARE(Sub(l1, 0, ParamRow::kOnList), QString());
        QVERIFY(w->State.ParamIdList.isEmpty());
    }

    void showParamValue_data()
    {
        QTest::addColumn<QString>("onlist");
        QTest::addColumn<QString>("onget");
        // value is the raw bytes of a read; hex is the column text the read must write.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("display");
        // Every row shows "old" before the read.
        QTest::newRow("label") << kOnOff << "" << QByteArray::fromHex("00") << "HEX:00" << "关";
        // No matching label leaves the earlier display in place.
        QTest::newRow("label, no match keeps") << kOnOff << "" << QByteArray::fromHex("02") << "HEX:02" << "old";
        QTest::newRow("value twice: last label")
            << "[[\"一\",\"二\"],[\"01\",\"01\"]]" << "" << QByteArray::fromHex("01") << "HEX:01" << "二";
        // The hex written by a read is upper case, so a lower-case label value never matches it.
        QTest::newRow("lowercase label value never matches")
            << "[[\"x\"],[\"0a\"]]" << "" << QByteArray::fromHex("0A") << "HEX:0A" << "old";
        QTest::newRow("GetFloat") << "" << "GetFloat()" << QByteArray::fromHex("0000803F") << "HEX:0000803F"
                                  << "1.000";
        // No bytes give 0.000 for GetFloat.
        QTest::newRow("GetFloat, no bytes") << "" << "GetFloat()" << QByteArray() << "HEX:" << "0.000";
        // Only the first four of six bytes count: 00 00 C0 BF is the little-endian float -1.5.
        // ONGET may also be a statement that assigns the result.
        QTest::newRow("GetFloat, 6 bytes") << "" << "x=GetFloat();" << QByteArray::fromHex("0000C0BF1234")
                                           << "HEX:0000C0BF1234" << "-1.500";
        QTest::newRow("GetStr") << "" << "GetStr()" << QByteArray("ABC") << "HEX:414243" << "ABC";
        QTest::newRow("GetStr, ANSI code page") << "" << "GetStr()" << QByteArray::fromHex("B2CECAFD")
                                                << "HEX:B2CECAFD" << "参数";
        // Trailing zero bytes are dropped from the text.
        QTest::newRow("GetStr, padded with zeros") << "" << "GetStr()" << QByteArray::fromHex("4142000000")
                                                   << "HEX:4142000000" << "AB";
        QTest::newRow("script") << "" << "GetInt()" << QByteArray::fromHex("0102") << "HEX:0102" << "258";
        QTest::newRow("script error keeps") << "" << "NoSuchFunction()" << QByteArray::fromHex("01") << "HEX:01"
                                            << "old";
        // The single byte 0x10 reads as 16.
        QTest::newRow("ONLIST statements") << "Length=2;" << "GetInt()" << QByteArray::fromHex("10") << "HEX:10"
                                           << "16";
        QTest::newRow("null label reads empty")
            << "[[null,\"关\"],[\"01\",\"00\"]]" << "" << QByteArray::fromHex("01") << "HEX:01" << "";
        // A value of no bytes matches a label whose value is the empty text,
        // never one whose value is null (that label has no value).
        QTest::newRow("no bytes, empty label value")
            << "[[\"开\",\"空\"],[\"01\",\"\"]]" << "" << QByteArray() << "HEX:" << "空";
        QTest::newRow("no bytes, null label value keeps")
            << "[[\"开\",\"空\"],[\"01\",null]]" << "" << QByteArray() << "HEX:" << "old";
    }
    void showParamValue()
    {
        QFETCH(QString, onlist);
        QFETCH(QString, onget);
        QFETCH(QByteArray, value);
        QFETCH(QString, hex);
        QFETCH(QString, display);
        auto w = MakeWindow();
        // Channels 1 and 1 send reads to ListView1, per readGoesToCurrentList.
        w->State.MainChannel = 1;
        w->State.CurChannel = 1;
        Parts(w).ParamLists->AddParamRow("0102", "n", "", "", onlist, onget, "");
        QTreeWidgetItem *row = Parts(w).Page1->ListView1->topLevelItem(0);
        // Every row starts from "old", so a kept display can be seen.
        ParamRow::SetSub(row, ParamRow::kDisplay, "old");
        // At read the markers are the program's own, not the script's.
        w->State.ScriptEngine->Eval("function GetFloat() { return 'script'; }"
                                    "function GetStr() { return 'script'; }");
        // The row's CMDID "0102" is matched by the number 0x0102.
        Parts(w).ParamLists->ShowParamValue(0x0102, value);
        QCOMPARE(ParamRow::Sub(row, ParamRow::kHex), hex);
        QCOMPARE(ParamRow::Sub(row, ParamRow::kDisplay), display);
    }

    // Adds a row whose value matches no label, then reads a matching value and then a value that
    // matches none.
    void labelListAtLoadAndRead()
    {
        auto w = MakeWindow();
        w->State.MainChannel = 1;
        w->State.CurChannel = 1;
        Parts(w).ParamLists->AddParamRow("0001", "n", "HEX:02", "", kOnOff, "", "");
        QTreeWidgetItem *row = Parts(w).Page1->ListView1->topLevelItem(0);
        QCOMPARE(ParamRow::Sub(row, ParamRow::kDisplay), QString());
        // The read's value 00 matches the second label.
        Parts(w).ParamLists->ShowParamValue(1, QByteArray::fromHex("00"));
        QCOMPARE(ParamRow::Sub(row, ParamRow::kDisplay), QString("关"));
        Parts(w).ParamLists->ShowParamValue(1, QByteArray::fromHex("02"));
        // A read that matches no label still updates the hex but keeps the earlier label.
        QCOMPARE(ParamRow::Sub(row, ParamRow::kHex), QString("HEX:02"));
        QCOMPARE(ParamRow::Sub(row, ParamRow::kDisplay), QString("关"));
    }

    // The label list has fewer values than labels, so reading a value makes ShowParamValue throw.
    void labelListErrorAtReadIsThrown()
    {
        auto w = MakeWindow();
        w->State.MainChannel = 1;
        w->State.CurChannel = 1;
        Parts(w).ParamLists->AddParamRow("0001", "n", "", "", "[[\"a\",\"b\"],[\"00\"]]", "", "");
        QVERIFY_THROWS_EXCEPTION(std::exception, Parts(w).ParamLists->ShowParamValue(1, QByteArray::fromHex("05")));
        // The hex column is written before the display fails.
        QCOMPARE(Sub(Parts(w).Page1->ListView1, 0, ParamRow::kHex), QString("HEX:05"));
    }

    // One value at a time, or the many values of one read through the
    // index built for them: the same rows.
    void readUpdatesFirstOfTwoRowsAndIgnoresCase_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::newRow("one value") << false;
        QTest::newRow("one read") << true;
    }
    // Adds two rows with the same number and a lower-case id, then shows three read values, one at
    // a time or through the index built for one read.
    void readUpdatesFirstOfTwoRowsAndIgnoresCase()
    {
        QFETCH(bool, batch);
        auto w = MakeWindow();
        w->State.MainChannel = 1;
        w->State.CurChannel = 1;
        Parts(w).ParamLists->AddParamRow("0005", "a", "HEX:00", "", "", "GetInt()", "");
        Parts(w).ParamLists->AddParamRow("0005", "b", "HEX:00", "", "", "GetInt()", "");
        Parts(w).ParamLists->AddParamRow("00ab", "c", "HEX:00", "", "", "GetInt()", "");
        // The lower-case "00ab" is read as bytes 00 AB.
        QCOMPARE(w->State.ParamIdList, QByteArray::fromHex("0005000500AB"));
        std::function<void(int, const QByteArray &)> show = [&w](int n, const QByteArray &v) {
            Parts(w).ParamLists->ShowParamValue(n, v);
        };
        if (batch)
            show = Parts(w).ParamLists->ParamValueShower();
        show(5, QByteArray::fromHex("07"));
        show(0xAB, QByteArray::fromHex("09"));
        show(0x99, QByteArray::fromHex("01")); // no such row
        QTreeWidget *l1 = Parts(w).Page1->ListView1;
        // Only the first 0005 row takes 7; the second keeps 0. The value for 0xAB reaches the row
        // written "00ab", and the read of 0x99 changes nothing.
        QCOMPARE(Column(l1, 1 + ParamRow::kDisplay), QStringList({"7", "0", "9"}));
        QCOMPARE(Column(l1, 1 + ParamRow::kHex), QStringList({"HEX:07", "HEX:00", "HEX:09"}));
    }

    void readGoesToCurrentList_data()
    {
        // The table fixes the rule: CurChannel 0 goes to ListView2, a CurChannel equal to a
        // non-zero MainChannel goes to ListView1, and any other value goes nowhere.
        QTest::addColumn<int>("mainChannel");
        QTest::addColumn<int>("curChannel");
        QTest::addColumn<bool>("list1");
        QTest::addColumn<bool>("list2");
        QTest::newRow("main 0, current 0: ListView2 only") << 0 << 0 << false << true;
        QTest::newRow("main 1, current 1") << 1 << 1 << true << false;
        QTest::newRow("main 1, current 0") << 1 << 0 << false << true;
        QTest::newRow("current -1: none") << 1 << -1 << false << false;
        QTest::newRow("current neither list's") << 3 << 1 << false << false;
    }
    void readGoesToCurrentList()
    {
        QFETCH(int, mainChannel);
        QFETCH(int, curChannel);
        QFETCH(bool, list1);
        QFETCH(bool, list2);
        auto w = MakeWindow();
        // One row with the same number in each list, so the rows show which list a value reached.
        Parts(w).ParamLists->AddParamRow("0001", "a", "HEX:00", "", "", "GetInt()", "");
        Parts(w).ParamLists->AddExParamRow("0001", "a", "HEX:00", "", "", "GetInt()", "");
        w->State.MainChannel = mainChannel;
        w->State.CurChannel = curChannel;
        Parts(w).ParamLists->ShowParamValue(1, QByteArray::fromHex("05"));
        QCOMPARE(Sub(Parts(w).Page1->ListView1, 0, ParamRow::kDisplay), list1 ? QString("5") : QString("0"));
        QCOMPARE(Sub(Parts(w).Page5->ListView2, 0, ParamRow::kDisplay), list2 ? QString("5") : QString("0"));
        // The values of one read go to the same list.
        Parts(w).ParamLists->ParamValueShower()(1, QByteArray::fromHex("06"));
        QCOMPARE(Sub(Parts(w).Page1->ListView1, 0, ParamRow::kDisplay), list1 ? QString("6") : QString("0"));
        QCOMPARE(Sub(Parts(w).Page5->ListView2, 0, ParamRow::kDisplay), list2 ? QString("6") : QString("0"));
    }

    void listLayout_data()
    {
        // main selects the main list's settings, otherwise the extension list's.
        QTest::addColumn<bool>("main");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QString>("lastCaption");
        QTest::addColumn<int>("fontPixels");
        QTest::addColumn<QColor>("header");
        // The number, hex, OnList, OnGet and OnSet columns have width 0, so only the name, the
        // value and the note are seen.
        QTest::newRow("ListView1") << true << QList<int>{0, 210, 0, 180, 0, 0, 0, 300} << "参数说明" << 14
                                   << QColor(250, 140, 130);
        QTest::newRow("ListView2") << false << QList<int>{0, 200, 0, 180, 0, 0, 0, 325} << "参数相关说明" << 15
                                   << QColor(250, 150, 150);
    }
    void listLayout()
    {
        QFETCH(bool, main);
        QFETCH(QList<int>, widths);
        QFETCH(QString, lastCaption);
        QFETCH(int, fontPixels);
        QFETCH(QColor, header);
        QTreeWidget list;
        // Sets up a bare list directly, so the layout is checked without a main window.
        TParamLists::ConfigureList(&list, main ? TParamListKind::Main : TParamListKind::Extension);
        const QStringList captions{"参数号", "参数名称", "参数HEX值", "参数值", "OnList", "OnGet", "OnSet",
                                   lastCaption};
        QCOMPARE(list.columnCount(), 8);
        for (int c = 0; c < 8; ++c) {
            QCOMPARE(list.headerItem()->text(c), captions[c]);
            QCOMPARE(list.columnWidth(c), widths[c]);
        }
        QCOMPARE(list.font().family(), QString("宋体"));
        QCOMPARE(list.font().pixelSize(), fontPixels);

        // A row with an empty number is a group row and is drawn in the header colour; a numbered
        // row is drawn in the light row colour.
        auto *groupRow = new QTreeWidgetItem(QStringList({"", "组"}));
        auto *plainRow = new QTreeWidgetItem(QStringList({"0001", "参数"}));
        list.addTopLevelItems({plainRow, groupRow});
        list.resize(900, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Clears the current item and the selection, so no highlight covers the pixels sampled
        // below.
        list.setCurrentIndex(QModelIndex());
        list.clearSelection();
        if (main)
            QCOMPARE(list.visualItemRect(groupRow).height(), 22);
        const QImage image = list.viewport()->grab().toImage();
        // Column 1 starts at x = 0, because column 0 has width 0, and is 210 or 200 wide, so x =
        // 150 lies in it past the short texts.
        const int x = 150; // inside column 1, right of the short texts
        QCOMPARE(QColor(image.pixel(x, list.visualItemRect(groupRow).center().y())), header);
        QCOMPARE(QColor(image.pixel(x, list.visualItemRect(plainRow).center().y())), QColor(248, 253, 254));
    }
};

// Builds a main that makes the application and runs every slot of the class as a test.
QTEST_MAIN(TestParamFile)
#include "test_paramfile.moc"
