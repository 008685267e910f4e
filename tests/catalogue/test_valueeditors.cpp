// The in-place value editors on a shown main window: rows are clicked and
// keys typed as a user does, and the rows' sub-items are read back.
#include "tests/catalogue/catalogtestbase.h"
#include "catalogue/exparampage.h"
#include "catalogue/tform1.h"
#include "tests/support/windowparts.h"
#include "tests/support/hangguard.h"
#include "tests/support/useredits.h"
#include "catalogue/paramfile.h"
#include "catalogue/parampage.h"
#include "catalogue/scriptengine.h"
#include "catalogue/valueeditors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWheelEvent>

namespace {
// An ONLIST label list: the first array holds the labels and the second the hex value at the same
// index, so 开 stores 01 and 关 stores 00.
const QString kOnOff = QStringLiteral("[[\"开\",\"关\"],[\"01\",\"00\"]]");
}

// Each test builds its own shown window through Open. The list and editor pointers below are taken
// from that window and are only valid until cleanup resets w_.
class TestValueEditors : public CatalogTestBase
{
    Q_OBJECT

    std::unique_ptr<TForm1> w_;
    // ListView1, current while CurChannel equals a nonzero MainChannel.
    QTreeWidget *l1_ = nullptr;
    // ListView2, the extension list, current while CurChannel is 0.
    QTreeWidget *l2_ = nullptr;
    // The window's shared editors; GEdit and GComboBox are moved onto whichever list is current.
    TValueEditors *ed_ = nullptr;

    // A shown window whose main list is current (channel 1).
    void Open(std::chrono::milliseconds scriptTimeLimit = std::chrono::seconds(10))
    {
        // scriptTimeLimit is passed on to MakeWindow; runawayOnSetRunsOncePerRow passes 300 ms,
        // and every other test uses the 10 s default.
        w_ = MakeWindow(scriptTimeLimit);
        l1_ = Parts(w_).Page1->ListView1;
        l2_ = Parts(w_).Page5->ListView2;
        ed_ = Parts(w_).Editors;
        // Both channels at 1 make ListView1 current. Tests that want ListView2 set CurChannel to 0
        // afterwards.
        w_->State.MainChannel = 1;
        w_->State.CurChannel = 1;
        w_->show();
        // Clicks and geometry checks need an exposed window. A failing QVERIFY here only returns
        // from Open, not from the test.
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    }

    void AddRow(const QString &cmdId, const QString &pValue, const QString &onList, const QString &onGet,
                const QString &onSet, const QString &name = QStringLiteral("参数"))
    {
        // The argument after pValue is always passed empty. pValue is the stored HEX: column, and
        // onList, onGet and onSet are the three script columns.
        Parts(w_).ParamLists->AddParamRow(cmdId, name, pValue, QString(), onList, onGet, onSet);
    }

    static void Click(QTreeWidget *list, int row)
    {
        // Clicks the centre of the row's rectangle in viewport coordinates, as a user does; the
        // row has to be scrolled into view for that point to hit it.
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Reads one sub-item of a ListView1 row by its ParamRow column, whichever list is current.
    QString Row(int subItem, int row = 0) const { return ParamRow::Sub(l1_->topLevelItem(row), subItem); }

    // Types a text key by key; characters beyond ASCII come as key events
    // that carry their text, as an input method without composition sends.
    void Type(const QString &text)
    {
        // Focus comes first so the keys reach the editor's handlers as typing does.
        ed_->GEdit->setFocus();
        for (QChar c : text) {
            // ASCII goes through keyClick, which maps the character to a key code. Anything else
            // is sent as Key_unknown with the character as the event text, so the filter sees it
            // only through that text.
            if (c.unicode() < 128)
                QTest::keyClick(ed_->GEdit, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, ed_->GEdit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

private slots:
    void init() { SetUpDir(); }
    void cleanup()
    {
        // The window goes first, then the directory it was built in.
        w_.reset();
        TearDownDir();
    }

    // Expected hex is the float's four IEEE single bytes, least significant first, in upper case:
    // 1 is 3F800000, written 0000803F. An empty hex marks text that must throw: trailing junk,
    // empty text, words, nan, inf, 1e39 (beyond single range) and a decimal comma.
    void floatTextToHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex"); // empty: an error
        QTest::newRow("1") << "1" << "0000803F";
        QTest::newRow("-1.5") << "-1.5" << "0000C0BF";
        QTest::newRow("0") << "0" << "00000000";
        QTest::newRow("0.1 rounded") << "0.1" << "CDCCCC3D";
        QTest::newRow("blanks around") << " 2 " << "00000040";
        QTest::newRow("exponent") << "1e3" << "00007A44";
        QTest::newRow("leading point") << ".5" << "0000003F";
        QTest::newRow("plus sign") << "+3" << "00004040";
        QTest::newRow("1x") << "1x" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("word") << "abc" << "";
        QTest::newRow("nan") << "nan" << "";
        QTest::newRow("inf") << "inf" << "";
        QTest::newRow("beyond a single") << "1e39" << "";
        QTest::newRow("decimal comma") << "1,5" << "";
    }
    void floatTextToHex()
    {
        QFETCH(QString, text);
        QFETCH(QString, hex);
        // Rows with empty hex expect any std::exception; the others compare the returned string
        // exactly, case included.
        if (hex.isEmpty())
            QVERIFY_THROWS_EXCEPTION(std::exception, FloatTextToHex(text));
        else
            QCOMPARE(FloatTextToHex(text), hex);
    }

    // Before any click both editors are hidden, and the starting limit is 60. The first prepare
    // replaces that limit (199 below) and the edit's font (point size 9).
    void startStates()
    {
        Open();
        QVERIFY(ed_->GEdit->isHidden());
        QVERIFY(ed_->GComboBox->isHidden());
        QCOMPARE(ed_->GEditMaxLength(), 60);
        QCOMPARE(ed_->GEdit->palette().color(QPalette::Base), QColor(217, 217, 217));
        QCOMPARE(ed_->GComboBox->palette().color(QPalette::Base), QColor(223, 223, 223));
        QCOMPARE(ed_->GEdit->font().pixelSize(), 15);
        QCOMPARE(ed_->GComboBox->font().pixelSize(), 11);
        QCOMPARE(ed_->GLabel->text(), QString("参数值"));
        // These controls start hidden; edit7PassesTheSameRule shows Edit7 by hand.
        for (QWidget *c : std::initializer_list<QWidget *>{ed_->GLabel, ed_->Edit7, ed_->Label8})
            QVERIFY(c->isHidden());
        QCOMPARE(ed_->GEdit->objectName(), QString("GEdit"));
        QCOMPARE(ed_->GComboBox->objectName(), QString("GComboBox"));
    }

    void clickPreparesTextEditorAndTypingRewritesRow()
    {
        Open();
        // GetInt reads the bytes big-endian: 0102 is 1 × 256 + 2 = 258, the text row 1 must show.
        AddRow("0001", "HEX:0001", "", "GetInt()", "SetInt(2)");
        AddRow("0002", "HEX:0102", "", "GetInt()", "SetInt(2)", "第二");
        Click(l1_, 1);
        QLineEdit *edit = ed_->GEdit;
        QVERIFY(!edit->isHidden());
        QVERIFY(ed_->GComboBox->isHidden());
        QCOMPARE(edit->text(), QString("258"));
        // An empty ONLIST gives the default limit 199 and no allowed-character mask.
        QCOMPARE(ed_->GEditMaxLength(), 199);
        QVERIFY(w_->State.EditAllowedChars.isEmpty());
        // GLabel takes the clicked row's name.
        QCOMPARE(ed_->GLabel->text(), QString("第二"));
        QCOMPARE(edit->font().pointSize(), 9);
        // Over column 3 of the selected row, as a child of the list.
        QCOMPARE(edit->parentWidget(), l1_->viewport());
        const QRect row = l1_->visualItemRect(l1_->topLevelItem(1));
        // The left edge 210 and width 180 hold on ListView1; on ListView2 the left edge is 200
        // (see timer2FollowsTheSelectedRow).
        QCOMPARE(edit->geometry().left(), 210);
        QCOMPARE(edit->geometry().width(), 180);
        QCOMPARE(edit->geometry().top(), row.top());

        // Each key runs SetInt(2) on the text so far. 300 = 0x012C, so the hex column ends as
        // HEX:012C and the display column as the typed text.
        edit->clear();
        Type("300");
        QCOMPARE(Row(ParamRow::kHex, 1), QString("HEX:012C"));
        QCOMPARE(Row(ParamRow::kDisplay, 1), QString("300"));
        // Rewriting the row prepares nothing anew.
        QCOMPARE(edit->text(), QString("300"));
        // Only the row being edited changes.
        QCOMPARE(Row(ParamRow::kHex, 0), QString("HEX:0001"));
    }

    void clickedListIsNotCurrent()
    {
        Open();
        AddRow("0001", "HEX:01", "", "GetInt()", "");
        AddRow("0002", "HEX:02", "", "GetInt()", "");
        AddRow("0003", "HEX:03", "", "GetInt()", "");
        Parts(w_).ParamLists->AddExParamRow("0101", "x0", "HEX:10", "", "", "GetInt()", "");
        Parts(w_).ParamLists->AddExParamRow("0102", "x1", "HEX:11", "", "", "GetInt()", "");
        w_->State.CurChannel = 0; // ListView2 is current
        // The row index comes from the clicked list while the data comes from the current one, so
        // this click on ListView1 opens ListView2's second row (HEX:11 is 17).
        Click(l1_, 1);
        QVERIFY(!ed_->GEdit->isHidden());
        QCOMPARE(ed_->GEdit->text(), QString("17")); // row 1 of ListView2
        QCOMPARE(ed_->GLabel->text(), QString("x1"));
        // No row at that position in the current list: nothing changes.
        Click(l1_, 2);
        QCOMPARE(ed_->GEdit->text(), QString("17"));
    }

    // -1 is CurChannel as a port open leaves it. 3 against CurChannel 1 makes CurChannel neither 0
    // nor equal to MainChannel.
    void noCurrentListShowsNoEditor_data()
    {
        QTest::addColumn<int>("mainChannel");
        QTest::addColumn<int>("curChannel");
        QTest::newRow("after a port open (-1)") << 1 << -1;
        QTest::newRow("channel of neither list") << 3 << 1;
    }
    void noCurrentListShowsNoEditor()
    {
        QFETCH(int, mainChannel);
        QFETCH(int, curChannel);
        Open();
        AddRow("0001", "HEX:01", "", "GetInt()", "");
        w_->State.MainChannel = mainChannel;
        w_->State.CurChannel = curChannel;
        // With no current list the click prepares nothing, so both editors stay hidden.
        Click(l1_, 0);
        QVERIFY(ed_->GEdit->isHidden());
        QVERIFY(ed_->GComboBox->isHidden());
    }

    // caption is the command id in column 0. An empty caption is a group header and is never
    // editable; 0091 is editable only at AdminLevel 2.
    void protectedRows_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("adminLevel");
        QTest::addColumn<bool>("editor");
        QTest::newRow("group header") << "" << 2 << false;
        QTest::newRow("0091 at level 0") << "0091" << 0 << false;
        QTest::newRow("0091 at level 1") << "0091" << 1 << false;
        QTest::newRow("0091 at level 2") << "0091" << 2 << true;
    }
    void protectedRows()
    {
        QFETCH(QString, caption);
        QFETCH(int, adminLevel);
        QFETCH(bool, editor);
        Open();
        AddRow("0001", "HEX:01", "", "GetInt()", "");
        AddRow(caption, "HEX:05", "", "GetInt()", "");
        w_->State.AdminLevel = adminLevel;
        // Row 0 shows the editor first, so the second click must actively hide it for a refused
        // row rather than just leave it hidden.
        Click(l1_, 0);
        QVERIFY(!ed_->GEdit->isHidden());
        Click(l1_, 1);
        QCOMPARE(!ed_->GEdit->isHidden(), editor);
        QVERIFY(ed_->GComboBox->isHidden());
        // A refused row also leaves GEdit read-only, and an allowed row leaves it writable.
        QCOMPARE(ed_->GEdit->isReadOnly(), !editor);
        if (editor)
            QCOMPARE(ed_->GEdit->text(), QString("5"));
    }

    // selected is the combo index after the click, or -1 for none. With two labels mapping to 01
    // the later one (index 2) is chosen, and 0A does not match 0a. With no match the text is
    // ONGET's result; a non-empty ONGET result replaces a matched label's text and keeps its
    // index.
    void dropDownSelection_data()
    {
        QTest::addColumn<QString>("onlist");
        QTest::addColumn<QString>("pvalue");
        QTest::addColumn<QString>("onget");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("text");
        const QString twice = "[[\"开\",\"关\",\"也开\"],[\"01\",\"00\",\"01\"]]";
        QTest::newRow("two labels match: the second") << twice << "HEX:01" << "" << 2 << "也开";
        QTest::newRow("no match: ONGET's text") << twice << "HEX:07" << "'未知'" << -1 << "未知";
        QTest::newRow("no match, empty ONGET") << twice << "HEX:07" << "" << -1 << "";
        QTest::newRow("case-sensitive") << "[[\"x\"],[\"0a\"]]" << "HEX:0A" << "" << -1 << "";
        QTest::newRow("ONGET text replaces the label") << kOnOff << "HEX:00" << "'OFF'" << 1 << "OFF";
    }
    void dropDownSelection()
    {
        QFETCH(QString, onlist);
        QFETCH(QString, pvalue);
        QFETCH(QString, onget);
        QFETCH(int, selected);
        QFETCH(QString, text);
        Open();
        AddRow("0001", pvalue, onlist, onget, "");
        Click(l1_, 0);
        QComboBox *combo = ed_->GComboBox;
        QVERIFY(!combo->isHidden());
        QVERIFY(ed_->GEdit->isHidden());
        QCOMPARE(combo->currentIndex(), selected);
        QCOMPARE(combo->currentText(), text);
        // Timer2 places the drop-down over the row.
        QTRY_COMPARE(combo->parentWidget(), l1_->viewport());
        QTRY_COMPARE(combo->geometry().left(), 210);
        QCOMPARE(combo->geometry().width(), 180);
        // None of these cases may raise a box.
        QVERIFY(dialogs_->calls.isEmpty());
    }

    void pickWritesValueAndKeyboardIsIgnored()
    {
        Open();
        AddRow("0001", "HEX:01", kOnOff, "", "");
        AddRow("0002", "HEX:01", "[[\"a\",\"a\"],[\"01\",\"02\"]]", "", "");
        Click(l1_, 0);
        QComboBox *combo = ed_->GComboBox;
        QCOMPARE(combo->currentText(), QString("开"));

        combo->setFocus();
        // The keys must not move the drop-down. Down would select 关, the letters would edit the
        // text and End would jump to the last item; instead the index stays 0 and the row keeps
        // HEX:01.
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClicks(combo->lineEdit(), "xyz");
        QTest::keyClick(combo, Qt::Key_End);
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(combo->currentText(), QString("开"));
        QCOMPARE(Row(ParamRow::kHex), QString("HEX:01"));

        // Nor does the wheel turn it (a wheel over its text field goes on to
        // the box, which takes it here).
        QTRY_VERIFY(combo->isVisible());
        for (int delta : {-120, 120, -120}) {
            const QPointF at = QPointF(combo->rect().center());
            // The events go straight to the box. A wheel would otherwise step a QComboBox's index,
            // down for -120 and up for 120.
            QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(combo, &wheel);
        }
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(combo->currentText(), QString("开"));
        QCOMPARE(Row(ParamRow::kHex), QString("HEX:01"));
        QCOMPARE(Row(ParamRow::kDisplay), QString("开"));

        // A pick from the list.
        combo->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, so the test emits it as a user's pick would.
        // The pick writes the label's value 00 and its text.
        emit combo->activated(1);
        QCOMPARE(Row(ParamRow::kHex), QString("HEX:00"));
        QCOMPARE(Row(ParamRow::kDisplay), QString("关"));

        // Repeated labels: the last one's value stays.
        Click(l1_, 1);
        // Picking index 0 stores 02, the value at index 1. With repeated labels the pick takes the
        // value of the last label with that text.
        combo->setCurrentIndex(0);
        emit combo->activated(0);
        QCOMPARE(Row(ParamRow::kHex, 1), QString("HEX:02"));
        QCOMPARE(Row(ParamRow::kDisplay, 1), QString("a"));
    }

    // null in a label list is absent: a null label is an item without text,
    // a null value belongs to a label without a value, which matches no
    // stored value and whose pick stores nothing.
    void nullInTheDropDown_data()
    {
        // With values [01, null], stored 01 selects 开, and picking 空 stores nothing, so the row
        // keeps HEX:01 and 开. HEX:null and an empty HEX: match no value (-1), and picking 开 then
        // stores 01. With a null label that item's text is empty, HEX:00 selects 关, and picking
        // index 0 stores 01 with an empty display.
        QTest::addColumn<QString>("onlist");
        QTest::addColumn<QString>("pvalue");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("pick");
        QTest::addColumn<QString>("hex");     // after the pick
        QTest::addColumn<QString>("display"); // after the pick
        const QString nullValue = "[[\"开\",\"空\"],[\"01\",null]]";
        const QString nullLabel = "[[null,\"关\"],[\"01\",\"00\"]]";
        QTest::newRow("null value, pick stores nothing") << nullValue << "HEX:01" << QStringList({"开", "空"}) << 0
                                                         << 1 << "HEX:01" << "开";
        QTest::newRow("null value matches nothing") << nullValue << "HEX:null" << QStringList({"开", "空"}) << -1
                                                    << 0 << "HEX:01" << "开";
        QTest::newRow("null value, no stored bytes") << nullValue << "HEX:" << QStringList({"开", "空"}) << -1 << 0
                                                     << "HEX:01" << "开";
        QTest::newRow("null label, picked") << nullLabel << "HEX:00" << QStringList({"", "关"}) << 1 << 0 << "HEX:01"
                                            << "";
    }
    void nullInTheDropDown()
    {
        QFETCH(QString, onlist);
        QFETCH(QString, pvalue);
        QFETCH(QStringList, items);
        QFETCH(int, selected);
        QFETCH(int, pick);
        QFETCH(QString, hex);
        QFETCH(QString, display);
        Open();
        AddRow("0001", pvalue, onlist, "", "");
        Click(l1_, 0);
        QComboBox *combo = ed_->GComboBox;
        QVERIFY(!combo->isHidden());
        // Item texts are read back one by one, so a null label shows as an empty string in the
        // list.
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i);
        QCOMPARE(shown, items);
        QCOMPARE(combo->currentIndex(), selected);
        combo->setCurrentIndex(pick);
        emit combo->activated(pick);
        QCOMPARE(Row(ParamRow::kHex), hex);
        QCOMPARE(Row(ParamRow::kDisplay), display);
        QVERIFY(dialogs_->calls.isEmpty());
    }

    void labelListThatDoesNotParse()
    {
        Open();
        AddRow("0001", "HEX:41", "", "GetStr()", "SetStr()");
        // Rows that fail at load are put in place directly.
        ParamRow::SetSub(l1_->topLevelItem(0), ParamRow::kOnList, "[[broken");
        Click(l1_, 0);
        // A label list that fails to parse gives an information box mentioning 格式错误 and no error
        // box. The row falls back to the text editor with QLineEdit's default limit and no mask;
        // GetStr shows HEX:41 as A.
        QCOMPARE(dialogs_->Infos().size() >= 1, true);
        QVERIFY(dialogs_->Infos().first().contains("格式错误"));
        QVERIFY(dialogs_->Errors().isEmpty());
        QVERIFY(!ed_->GEdit->isHidden());
        QVERIFY(ed_->GComboBox->isHidden());
        QCOMPARE(ed_->GEditMaxLength(), 32767); // no limit
        QVERIFY(w_->State.EditAllowedChars.isEmpty());
        QCOMPARE(ed_->GEdit->text(), QString("A"));
    }

    void valuesArrayShorterThanLabels()
    {
        Open();
        AddRow("0001", "HEX:41", "", "GetStr()", "");
        // Two labels and one value: the mismatch is reported in an information box and the text
        // editor is used instead.
        ParamRow::SetSub(l1_->topLevelItem(0), ParamRow::kOnList, "[[\"a\",\"b\"],[\"00\"]]");
        Click(l1_, 0);
        QVERIFY(!dialogs_->Infos().isEmpty());
        QVERIFY(!ed_->GEdit->isHidden());
        QVERIFY(ed_->GComboBox->isHidden());
        // The labels added so far stay in the hidden drop-down.
        QCOMPARE(ed_->GComboBox->count(), 2);
    }

    void onGetErrorForDropDown()
    {
        Open();
        AddRow("0001", "HEX:01", kOnOff, "", "");
        // An ONGET naming an unknown function: the script error reaches an information box that
        // names it, and the drop-down still opens with both labels.
        ParamRow::SetSub(l1_->topLevelItem(0), ParamRow::kOnGet, "NoSuchFunction()");
        Click(l1_, 0);
        const QStringList infos = dialogs_->Infos();
        QVERIFY(!infos.isEmpty());
        QVERIFY2(infos.first().contains("NoSuchFunction"), qPrintable(infos.first()));
        QVERIFY(!ed_->GComboBox->isHidden());
        QCOMPARE(ed_->GComboBox->count(), 2);
    }

    // An ONLIST that is not a label list is run as script that may set the globals Length and
    // Mask. Length becomes GEdit's limit and Mask becomes EditAllowedChars. An error before
    // Length=5 stops the script, so the row gets no limit (32767).
    void lengthAndMask_data()
    {
        QTest::addColumn<QString>("onlist");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("mask");
        QTest::newRow("empty ONLIST") << "" << 199 << "";
        QTest::newRow("Length and Mask") << "Length=4;Mask='0123456789';" << 4 << "0123456789";
        QTest::newRow("Length only") << "Length=8;" << 8 << "";
        QTest::newRow("error before Length") << "NoSuch();Length=5;" << 32767 << "";
        // The adjacent literals join into Length=6;//Mask, so Mask appears only inside a script
        // comment.
        QTest::newRow("Mask undefined") << "Length=6;" "//Mask" << 6 << "";
    }
    void lengthAndMask()
    {
        QFETCH(QString, onlist);
        QFETCH(int, maxLength);
        QFETCH(QString, mask);
        Open();
        // Mask and Length are first deleted from the global object, so only the row's ONLIST
        // decides them and nothing left by script.js does.
        w_->State.ScriptEngine->Eval("delete this.Mask; delete this.Length;");
        AddRow("0001", "HEX:01", onlist, "GetInt()", "");
        Click(l1_, 0);
        QCOMPARE(ed_->GEditMaxLength(), maxLength);
        QCOMPARE(w_->State.EditAllowedChars, mask);
    }

    // GetFloat() and GetStr() as ONGET are the program's own decoders. GetFloat reads the first
    // four bytes as a single (0000C0BF is -1.5, later pairs are ignored) with three decimals; two
    // pairs show 0.000. GetStr drops an odd trailing digit (41424 gives AB). Any other ONGET is
    // run as script, so 0100 gives 256.
    void startingText_data()
    {
        QTest::addColumn<QString>("pvalue");
        QTest::addColumn<QString>("onget");
        QTest::addColumn<QString>("text");
        QTest::newRow("GetFloat, 4 pairs") << "HEX:0000803F" << "GetFloat()" << "1.000";
        QTest::newRow("GetFloat, 6 pairs") << "HEX:0000C0BF1234" << "GetFloat()" << "-1.500";
        QTest::newRow("GetFloat, 2 pairs") << "HEX:8000" << "GetFloat()" << "0.000";
        QTest::newRow("GetStr") << "HEX:414243" << "GetStr()" << "ABC";
        QTest::newRow("GetStr, odd digit ignored") << "HEX:41424" << "GetStr()" << "AB";
        QTest::newRow("script") << "HEX:0100" << "GetInt()" << "256";
        QTest::newRow("HEX: alone") << "HEX:" << "GetFloat()" << "";
        QTest::newRow("script error") << "HEX:01" << "NoSuchFunction()" << "";
    }
    void startingText()
    {
        QFETCH(QString, pvalue);
        QFETCH(QString, onget);
        QFETCH(QString, text);
        Open();
        // The row is added empty and its columns are written directly, so HEX and ONGET are
        // exactly the data row's values.
        AddRow("0001", "", "", "", "");
        ParamRow::SetSub(l1_->topLevelItem(0), ParamRow::kHex, pvalue);
        ParamRow::SetSub(l1_->topLevelItem(0), ParamRow::kOnGet, onget);
        // The markers are the program's own here.
        w_->State.ScriptEngine->Eval("function GetFloat() { return 'script'; }"
                                     "function GetStr() { return 'script'; }");
        Click(l1_, 0);
        QVERIFY(!ed_->GEdit->isHidden());
        QCOMPARE(ed_->GEdit->text(), text);
    }

    // display is the display column afterwards, old where the row is untouched. After 1x the row
    // keeps what the key 1 stored, because x fails at SetFloat. SetStr writes code-page bytes (参
    // is B2 CE). Each NaN in an ONSET result, in any case, becomes 00: '12nAn34' gives 120034.
    void typingRewritesHex_data()
    {
        QTest::addColumn<QString>("onset");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("display");
        QTest::newRow("SetFloat 1") << "SetFloat()" << "1" << "HEX:0000803F" << "1";
        QTest::newRow("SetFloat 1x leaves the row") << "SetFloat()" << "1x" << "HEX:0000803F" << "1";
        QTest::newRow("SetStr") << "SetStr()" << "AB参" << "HEX:4142B2CE" << "AB参";
        QTest::newRow("ONSET returns NaN") << "'NaN'" << "5" << "HEX:00" << "5";
        QTest::newRow("NAN in any case, anywhere") << "'12nAn34'" << "5" << "HEX:120034" << "5";
        QTest::newRow("script refuses no number") << "SetInt(2)" << "abc" << "HEX:FF" << "old";
        // The C++ literal 'a\"\\\\b' reaches the engine as the JavaScript literal 'a"\\b': the
        // four characters a, quote, backslash, b, the same ones typed. ONSET reads them from
        // ascinput.
        QTest::newRow("ascinput holds the text") << "ascinput == 'a\"\\\\b' ? '01' : '02'" << "a\"\\b" << "HEX:01"
                                                 << "a\"\\b";
        QTest::newRow("script error leaves the row") << "NoSuchFunction()" << "7" << "HEX:FF" << "old";
    }
    void typingRewritesHex()
    {
        QFETCH(QString, onset);
        QFETCH(QString, typed);
        QFETCH(QString, hex);
        QFETCH(QString, display);
        Open();
        AddRow("0001", "HEX:FF", "", "", onset);
        // A marker in the display column tells a row left untouched apart from one rewritten with
        // the typed text.
        ParamRow::SetSub(l1_->topLevelItem(0), ParamRow::kDisplay, "old");
        Click(l1_, 0);
        // The starting text is cleared, so ONSET sees only the typed prefix on each key.
        ed_->GEdit->clear();
        Type(typed);
        QCOMPARE(Row(ParamRow::kHex), hex);
        QCOMPARE(Row(ParamRow::kDisplay), display);
    }

    // The example script's encoders store every value their byte width
    // holds and refuse every other text with an error, so that the row keeps
    // what it had and shows what a write sends. The text comes into the
    // editor whole (pasted over the starting text, or that text deleted), so
    // the encoder sees exactly it. The script's SetStr and SetFloat are
    // reached by a snippet with a blank in the call: "SetStr()" and
    // "SetFloat()" as such are the program's own encoders.
    void exampleEncoders_data()
    {
        QTest::addColumn<QString>("onset");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex"); // the digits stored, or "unchanged"
        const QString kept = QStringLiteral("unchanged");
        struct Case
        {
            const char *onset, *text;
            QString hex;
        };
        const Case cases[] = {
            {"SetInt(2)", "0", "0000"},
            {"SetInt(2)", "8080", "1F90"},
            {"SetInt(2)", "65535", "FFFF"},
            {"SetInt(2)", "00080", "0050"},
            {"SetInt(2)", "65536", kept},
            {"SetInt(2)", "70000", kept},
            {"SetInt(2)", "", kept},
            {"SetInt(2)", "12a", kept},
            {"SetInt(2)", "-1", kept},
            {"SetInt(2)", "+1", kept},
            {"SetInt(2)", " 1 ", "0001"},
            {"SetInt(2)", "1 2", kept},
            {"SetInt(2)", "1.5", kept},
            {"SetInt(2)", "1e3", kept},
            {"SetInt(1)", "255", "FF"},
            {"SetInt(1)", "256", kept},
            {"SetInt(4)", "4294967295", "FFFFFFFF"},
            {"SetInt(4)", "4294967296", kept},
            {"SetInt(8)", "9007199254740991", "001FFFFFFFFFFFFF"},
            {"SetInt(8)", "9007199254740993", kept},
            {"SetInt()", "1", kept},
            {"SetInt(0)", "0", kept},
            {"SetIp()", "192.168.1.100", "C0A80164"},
            {"SetIp()", "0.0.0.0", "00000000"},
            {"SetIp()", "255.255.255.255", "FFFFFFFF"},
            {"SetIp()", "010.001.000.009", "0A010009"},
            {"SetIp()", "300.1.1.1", kept},
            {"SetIp()", "10..1", kept},
            {"SetIp()", "10.1.1", kept},
            {"SetIp()", "1.2.3.4.", kept},
            {"SetIp()", "10.1.1.1.1", kept},
            {"SetIp()", "1.2.3.256", kept},
            {"SetIp()", "1.2.3.-1", kept},
            {"SetIp()", "1.2.3.x", kept},
            {"SetIp()", " 1.2.3.4 ", "01020304"},
            {"SetIp()", "1. 2.3.4", kept},
            {"SetIp()", "", kept},
            {"SetHex(4)", "0a1B2c3D", "0A1B2C3D"},
            {"SetHex(4)", "1234", "1234"},
            {"SetHex(4)", "", ""},
            {"SetHex(4)", "1234567", kept},
            {"SetHex(4)", "123456789A", kept},
            {"SetHex(4)", "12345G78", kept},
            {"SetStr ()", "AB", "4142"},
            {"SetStr ()", "\xC3\xA9\xC3\xBF", "E9FF"},
            {"SetStr ()", "", ""},
            {"SetStr ()", "A\xE5\x8F\x82", kept},
            {"SetFloat ()", "1", "0000803F"},
            {"SetFloat ()", "-1.5", "0000C0BF"},
            {"SetFloat ()", "0.1", "CDCCCC3D"},
            {"SetFloat ()", "1e3", "00007A44"},
            {"SetFloat ()", ".5", "0000003F"},
            {"SetFloat ()", "3.4028234e38", "FFFF7F7F"},
            {"SetFloat ()", " 2.5 ", "00002040"},
            {"SetFloat ()", "1x", kept},
            {"SetFloat ()", "", kept},
            {"SetFloat ()", "abc", kept},
            {"SetFloat ()", "1e39", kept},
            {"SetFloat ()", "Infinity", kept},
        };
        // Row names join the snippet and the quoted text, such as SetInt(2) "8080". The source
        // literals are UTF-8 and are read with fromUtf8.
        for (const Case &c : cases)
            QTest::addRow("%s \"%s\"", c.onset, c.text)
                << QString::fromUtf8(c.onset) << QString::fromUtf8(c.text) << c.hex;
    }
    void exampleEncoders()
    {
        QFETCH(QString, onset);
        QFETCH(QString, text);
        QFETCH(QString, hex);
        Open();
        // ONGET 'start' gives a known starting text. HEX:5A5A together with the display marker old
        // is what a refused text must leave in place.
        AddRow("0001", "HEX:5A5A", "", "'start'", onset);
        ParamRow::SetSub(l1_->topLevelItem(0), ParamRow::kDisplay, "old");
        Click(l1_, 0);
        QLineEdit *edit = ed_->GEdit;
        QCOMPARE(edit->text(), QString("start"));
        edit->setFocus();
        // The whole text is replaced in one step, pasted or removed by one Backspace. Typing 65536
        // key by key would store 6553 on the way and leave it stored after the last key is
        // refused.
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            PasteInto(edit, PasteWay::CtrlV, text);
        QCOMPARE(edit->text(), text);
        // unchanged is a marker in the hex column, not hex digits.
        if (hex == "unchanged") {
            QCOMPARE(Row(ParamRow::kHex), QString("HEX:5A5A"));
            QCOMPARE(Row(ParamRow::kDisplay), QString("old"));
        } else {
            QCOMPARE(Row(ParamRow::kHex), "HEX:" + hex);
            QCOMPARE(Row(ParamRow::kDisplay), text);
        }
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // The example definition file with the example script: every text row
    // takes back the text it shows as the bytes it holds, and each row with
    // a value of fixed width refuses a text that width cannot hold.
    void exampleDefinitionRowsTakeTheirShownText()
    {
        Open();
        w_->State.AdminLevel = 2; // the key row "0091" is edited too
        Parts(w_).ParamFile->LoadParamFile(CORV_SOURCE_DIR "/examples/params.txt");
        // Empty captions are group headers.
        QCOMPARE(Captions(l1_), QStringList({"", "0040", "0041", "0042", "0043", "0044", "0045", "", "0091"}));
        // One text per fixed-width row that its encoder must refuse; pasting it must leave both of
        // that row's columns as loaded.
        const QHash<QString, QString> refused{
            {"0042", "192.168.1.300"}, {"0043", "65536"}, {"0044", "70000"}, {"0045", "1.2.3"}, {"0091", "1234567"}};
        int edited = 0;
        for (int i = 0; i < l1_->topLevelItemCount(); ++i) {
            const QString caption = l1_->topLevelItem(i)->text(0);
            // Group headers and drop-down rows, whose ONLIST starts with [[, are skipped; only
            // text-editor rows are exercised.
            if (caption.isEmpty() || Row(ParamRow::kOnList, i).startsWith("[["))
                continue;
            const QString hex = Row(ParamRow::kHex, i);
            const QString shown = Row(ParamRow::kDisplay, i);
            Click(l1_, i);
            QLineEdit *edit = ed_->GEdit;
            QVERIFY2(edit->isVisible(), qPrintable(caption));
            edit->setFocus();
            if (refused.contains(caption)) {
                edit->selectAll();
                PasteInto(edit, PasteWay::CtrlV, refused.value(caption));
                QCOMPARE(edit->text(), refused.value(caption));
                QCOMPARE(Row(ParamRow::kHex, i), hex);
                QCOMPARE(Row(ParamRow::kDisplay, i), shown);
            }
            // The row is emptied with one Backspace and its shown text is pasted back, which must
            // give exactly the loaded bytes. Each row's text and bytes therefore agree.
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            PasteInto(edit, PasteWay::CtrlV, shown);
            QCOMPARE(edit->text(), shown);
            QCOMPARE(Row(ParamRow::kHex, i), hex);
            QCOMPARE(Row(ParamRow::kDisplay, i), shown);
            ++edited;
        }
        // Of the nine rows, two are headers and so exactly one is a drop-down.
        QCOMPARE(edited, 6);
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // An ONSET that never returns is stopped at the time limit on the first
    // key; the keys after it leave the row as it was (an error in this path
    // is silent) without running that ONSET again. Other rows still run
    // theirs, and the row that timed out stays skipped when it is edited anew.
    void runawayOnSetRunsOncePerRow()
    {
        using namespace std::chrono_literals;
        // 60 s covers every 300 ms stop in the test.
        HangGuard guard(60s, "runawayOnSetRunsOncePerRow");
        Open(300ms);
        ScriptEngine &engine = *w_->State.ScriptEngine;
        // Row 0's ONSET adds 1 and row 1's adds 100, so the total shows which ONSETs ran and how
        // often.
        engine.Eval("var onsetRuns = 0;");
        AddRow("0001", "HEX:FF", "", "", "onsetRuns += 1; while (true) {}");
        AddRow("0002", "HEX:FF", "", "", "onsetRuns += 100; '0A'");
        ParamRow::SetSub(l1_->topLevelItem(0), ParamRow::kDisplay, "old");
        Click(l1_, 0);
        ed_->GEdit->clear();
        // Five keys and one run: the first key times out, and later keys skip row 0 without
        // rerunning it.
        Type("12345");
        QCOMPARE(engine.Eval("onsetRuns"), QString("1"));
        QCOMPARE(Row(ParamRow::kHex), QString("HEX:FF"));
        QCOMPARE(Row(ParamRow::kDisplay), QString("old"));
        QVERIFY(dialogs_->calls.isEmpty());

        Click(l1_, 1);
        ed_->GEdit->clear();
        Type("7");
        // 101: row 1 ran once for its one key, and row 0 was not run again.
        QCOMPARE(engine.Eval("onsetRuns"), QString("101"));
        QCOMPARE(Row(ParamRow::kHex, 1), QString("HEX:0A"));
        QCOMPARE(Row(ParamRow::kDisplay, 1), QString("7"));

        // Row 0 prepared anew stays skipped: the count stays at 101 and the hex at HEX:FF.
        Click(l1_, 0);
        Type("9");
        QCOMPARE(engine.Eval("onsetRuns"), QString("101"));
        QCOMPARE(Row(ParamRow::kHex), QString("HEX:FF"));
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // Text an input method commits (the Chinese IME included) passes the
    // same filter as typed characters and is stored as typed text is. Where
    // the row allows only some characters the input method is closed; where
    // it allows any, it stays available for text such as Chinese.
    void inputMethodCommitPassesTheFilter_data()
    {
        // inputMethod is whether WA_InputMethodEnabled must end set: off where a Mask limits the
        // characters, on where any character is allowed, including under Length alone.
        QTest::addColumn<QString>("onList");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<bool>("inputMethod");
        // 1ａ2中B keeps 1, 2 and B, stored by SetStr as 313242. Full-width ４ and ５ are not the
        // mask's ASCII digits. 参数 leaves nothing, so the row keeps HEX:3132. With no mask 中文 is
        // stored in the code page as D6D0CEC4, and 1234567 under Length=5 is cut to 12345.
        const QString digits = "Length=8;Mask='0123456789';";
        QTest::newRow("hex-only field, mixed commit")
            << "Mask='0123456789ABCDEF';" << QString::fromUtf8("1ａ2中B") << "12B" << "HEX:313242" << false;
        QTest::newRow("digits, full-width digits refused") << digits << QString::fromUtf8("４５6") << "6" << "HEX:36"
                                                           << false;
        QTest::newRow("digits, nothing allowed") << digits << QString::fromUtf8("参数") << "" << "HEX:3132"
                                                 << false;
        QTest::newRow("any character") << "" << QString::fromUtf8("中文") << QString::fromUtf8("中文")
                                       << "HEX:D6D0CEC4" << true;
        QTest::newRow("past the length limit: cut") << "Length=5;" << "1234567" << "12345" << "HEX:3132333435"
                                                    << true;
    }
    void inputMethodCommitPassesTheFilter()
    {
        QFETCH(QString, onList);
        QFETCH(QString, commit);
        QFETCH(QString, text);
        QFETCH(QString, hex);
        QFETCH(bool, inputMethod);
        Open();
        AddRow("0001", "HEX:3132", onList, "GetStr()", "SetStr()");
        Click(l1_, 0);
        QLineEdit *edit = ed_->GEdit;
        QVERIFY(edit->isVisible());
        edit->setFocus();
        edit->clear();
        edit->setModified(false);
        // A preedit string comes first, as an input method sends while composing; the commit event
        // after it carries the text that counts.
        QInputMethodEvent composing(QString::fromUtf8("zhong"), {});
        QApplication::sendEvent(edit, &composing);
        QInputMethodEvent committed;
        committed.setCommitString(commit);
        QApplication::sendEvent(edit, &committed);
        QCOMPARE(edit->text(), text);
        QCOMPARE(Row(ParamRow::kHex), hex);
        // With an empty result nothing was stored, so the display column is not checked.
        if (!text.isEmpty())
            QCOMPARE(Row(ParamRow::kDisplay), text);
        QCOMPARE(edit->testAttribute(Qt::WA_InputMethodEnabled), inputMethod);
    }

    // An input method's commit replaces the selected text: its room is what
    // the length limit leaves beside the text that stays, and the selected
    // text does not stay. (Composing removes the selection first.)
    void inputMethodCommitReplacesTheSelection_data()
    {
        QTest::addColumn<bool>("composing");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        // 12345 under Length=5 with 23 selected leaves three characters, so the room is 5 - 3 = 2.
        // abcd is cut to ab, giving 1ab45, and a gives the shorter 1a45.
        QTest::newRow("fits the selection's room") << false << "ab" << "1ab45" << "HEX:3161623435";
        QTest::newRow("cut to the selection's room") << false << "abcd" << "1ab45" << "HEX:3161623435";
        QTest::newRow("shorter than the selection") << false << "a" << "1a45" << "HEX:31613435";
        QTest::newRow("after composing") << true << "abcd" << "1ab45" << "HEX:3161623435";
    }
    void inputMethodCommitReplacesTheSelection()
    {
        QFETCH(bool, composing);
        QFETCH(QString, commit);
        QFETCH(QString, text);
        QFETCH(QString, hex);
        Open();
        // GetStr shows HEX:3132333435 as 12345, exactly at the limit.
        AddRow("0001", "HEX:3132333435", "Length=5;", "GetStr()", "SetStr()");
        Click(l1_, 0);
        QLineEdit *edit = ed_->GEdit;
        QCOMPARE(edit->text(), QString("12345"));
        QVERIFY(edit->testAttribute(Qt::WA_InputMethodEnabled));
        edit->setFocus();
        // Selects 23, keeping 1 before it and 45 after it.
        edit->setSelection(1, 2);
        QCOMPARE(edit->selectedText(), QString("23"));
        if (composing) {
            QInputMethodEvent preedit(QString::fromUtf8("zhong"), {});
            QApplication::sendEvent(edit, &preedit);
        }
        QInputMethodEvent committed;
        committed.setCommitString(commit);
        QApplication::sendEvent(edit, &committed);
        QCOMPARE(edit->text(), text);
        QCOMPARE(Row(ParamRow::kHex), hex);
        QCOMPARE(Row(ParamRow::kDisplay), text);
    }

    // Text that comes in without typed characters (the context menu's Paste,
    // Shift+Insert, Ctrl+V, a drop) passes the rule of typed keys: the
    // characters the row does not allow are dropped, the rest is cut to the
    // room the length limit leaves, and the row is stored as typed text is.
    // The cursor stands after what came in.
    void pastedTextPassesTheRule_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("onList");
        QTest::addColumn<QString>("onGet");
        QTest::addColumn<QString>("onSet");
        QTest::addColumn<QString>("pvalue");
        QTest::addColumn<int>("at"); // the cursor before the paste
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("text"); // the editor's text after it
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("display");
        struct Case
        {
            const char *name, *onList, *onGet, *onSet, *pvalue;
            int at;
            const char *clip, *text;
            int cursor;
            QString hex;
            const char *display;
        };
        // Digits row: GetInt shows HEX:0050 as 80. At cursor 1, 0x8 filters to 08, which gives
        // 8080 with the cursor at 3, and SetInt(2) stores 1F90. From abc nothing lands, so the
        // text stays 80 with the cursor at 1.
        const char *digits = "Length=5;Mask='0123456789';";
        // Hex row: 3g4H5678xyz9 filters to 3456789 and is cut to the room 8 - 2 = 6, so 12 becomes
        // 13456782 with the cursor at 7. Float row: 25 kg lands as 25 after 1.000. Free row: 中文xyz
        // is cut to a room of 4, giving AB中文xy.
        const Case cases[] = {
            {"digits only", digits, "GetInt()", "SetInt(2)", "HEX:0050", 1, "0x8", "8080", 3, "HEX:1F90", "8080"},
            {"digits only, nothing allowed", digits, "GetInt()", "SetInt(2)", "HEX:0050", 1, "abc", "80", 1,
             "HEX:0050", "80"},
            {"hex, cut to the limit", "Length=8;Mask='0123456789ABCDEF';", "GetStr()", "SetStr()", "HEX:3132", 1,
             "3g4H5678xyz9", "13456782", 7, "HEX:3133343536373832", "13456782"},
            {"float", "Length=10;Mask='0123456789.-';", "GetFloat()", "SetFloat()", "HEX:0000803F", 5, "25 kg",
             "1.00025", 7, "HEX:" + FloatTextToHex("1.00025"), "1.00025"},
            {"free text, cut to the limit", "Length=6;", "GetStr()", "SetStr()", "HEX:4142", 2, "中文xyz",
             "AB中文xy", 6, "HEX:4142D6D0CEC47879", "AB中文xy"},
        };
        // Every case runs once for each paste way in kPasteWays.
        for (PasteWay way : kPasteWays)
            for (const Case &c : cases)
                QTest::addRow("%s, %s", PasteWayName(way), c.name)
                    << int(way) << QString::fromUtf8(c.onList) << QString::fromUtf8(c.onGet)
                    << QString::fromUtf8(c.onSet) << QString::fromUtf8(c.pvalue) << c.at << QString::fromUtf8(c.clip)
                    << QString::fromUtf8(c.text) << c.cursor << c.hex << QString::fromUtf8(c.display);
    }
    void pastedTextPassesTheRule()
    {
        QFETCH(int, way);
        QFETCH(QString, onList);
        QFETCH(QString, onGet);
        QFETCH(QString, onSet);
        QFETCH(QString, pvalue);
        QFETCH(int, at);
        QFETCH(QString, clip);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, hex);
        QFETCH(QString, display);
        Open();
        AddRow("0001", pvalue, onList, onGet, onSet);
        Click(l1_, 0);
        QLineEdit *edit = ed_->GEdit;
        QVERIFY(edit->isVisible());
        edit->setCursorPosition(at);
        // PasteInto brings the clip text in by the chosen way.
        PasteInto(edit, PasteWay(way), clip);
        QCOMPARE(edit->text(), text);
        QCOMPARE(edit->cursorPosition(), cursor);
        QCOMPARE(Row(ParamRow::kHex), hex);
        QCOMPARE(Row(ParamRow::kDisplay), display);
        // A key that types nothing changes nothing after it.
        QTest::keyClick(edit, Qt::Key_End);
        QCOMPARE(edit->text(), text);
        QCOMPARE(Row(ParamRow::kHex), hex);
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // A drop from another program whose text the rule filters or cuts is a
    // copy: with a move the source would delete all it dragged while only a
    // part landed. A drop that lands whole may stay a move. Where the source
    // offers no copy, a drop that cannot land whole is refused, and the
    // source keeps its text.
    void dropThatLandsInPartIsACopy_data()
    {
        QTest::addColumn<QString>("onList");
        QTest::addColumn<QString>("pvalue");
        QTest::addColumn<int>("offered");
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("action");
        // 2.5 kPa filters to 2.5, and against 80 with Length=5, 12345 is cut to 123. Only part
        // lands in both, so the drop must become a copy, while 123 lands whole and may stay a
        // move. With only MoveAction offered a partial drop is refused and the text stays, and 12
        // still moves.
        const int both = int(Qt::CopyAction | Qt::MoveAction);
        const int move = int(Qt::MoveAction);
        const char *number = "Length=10;Mask='0123456789.-';";
        const char *digits = "Length=5;Mask='0123456789';";
        QTest::newRow("filtered: a copy") << number << "HEX:" << both << "2.5 kPa" << "2.5" << "HEX:322E35" << true
                                          << int(Qt::CopyAction);
        QTest::newRow("cut to the limit: a copy") << digits << "HEX:3830" << both << "12345" << "80123"
                                                  << "HEX:3830313233" << true << int(Qt::CopyAction);
        QTest::newRow("lands whole: a move") << digits << "HEX:3830" << both << "123" << "80123" << "HEX:3830313233"
                                             << true << int(Qt::MoveAction);
        QTest::newRow("no copy offered, cut: refused") << digits << "HEX:3830" << move << "12345" << "80"
                                                       << "HEX:3830" << false << int(Qt::IgnoreAction);
        QTest::newRow("no copy offered, filtered: refused") << number << "HEX:" << move << "2.5 kPa" << ""
                                                            << "HEX:" << false << int(Qt::IgnoreAction);
        QTest::newRow("no copy offered, lands whole: a move") << digits << "HEX:3830" << move << "12" << "8012"
                                                              << "HEX:38303132" << true << int(Qt::MoveAction);
    }
    void dropThatLandsInPartIsACopy()
    {
        QFETCH(QString, onList);
        QFETCH(QString, pvalue);
        QFETCH(int, offered);
        QFETCH(QString, dropped);
        QFETCH(QString, text);
        QFETCH(QString, hex);
        QFETCH(bool, accepted);
        QFETCH(int, action);
        Open();
        AddRow("0001", pvalue, onList, "GetStr()", "SetStr()");
        Click(l1_, 0);
        QLineEdit *edit = ed_->GEdit;
        QVERIFY(edit->isVisible());
        edit->setFocus();
        edit->end(false);
        // Shift makes the proposed action MoveAction. The checks then read what the editor turned
        // it into.
        const DropOutcome outcome =
            DropFromOutside(edit, dropped, Qt::DropActions(offered), Qt::ShiftModifier);
        QVERIFY(outcome.entered);
        QCOMPARE(outcome.proposed, Qt::MoveAction);
        QCOMPARE(outcome.accepted, accepted);
        if (accepted)
            QCOMPARE(int(outcome.action), action);
        QCOMPARE(edit->text(), text);
        QCOMPARE(Row(ParamRow::kHex), hex);
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // Edit7 shares GEdit's handlers: what the user brings into it passes the
    // same filter, and its text is stored into the selected row.
    void edit7PassesTheSameRule_data()
    {
        QTest::addColumn<int>("way");
        for (PasteWay way : kPasteWays)
            QTest::newRow(PasteWayName(way)) << int(way);
    }
    void edit7PassesTheSameRule()
    {
        QFETCH(int, way);
        Open();
        AddRow("0001", "HEX:0050", "Length=5;Mask='0123456789';", "GetInt()", "SetInt(2)");
        Click(l1_, 0);
        QCOMPARE(ed_->GEdit->text(), QString("80"));
        // Panel15 and Edit7 start hidden, so both are shown before the paste.
        ed_->Panel15->show();
        ed_->Edit7->show();
        // 8x08 filters to 808 = 0x0328, stored by SetInt(2). GEdit keeps its 80, so the two
        // editors share the row but not the text.
        PasteInto(ed_->Edit7, PasteWay(way), "8x08");
        QCOMPARE(ed_->Edit7->text(), QString("808"));
        QCOMPARE(Row(ParamRow::kHex), QString("HEX:0328"));
        QCOMPARE(Row(ParamRow::kDisplay), QString("808"));
        QCOMPARE(ed_->GEdit->text(), QString("80"));
    }

    // Undo and redo, by the context menu or by key, change the text as the
    // user asks: the row follows the editor's text back and forth. A row
    // prepared anew starts without anything to undo, so that another row's
    // text never comes back into it.
    void undoAndRedoStoreTheRow_data()
    {
        QTest::addColumn<bool>("menu");
        QTest::newRow("context menu") << true;
        QTest::newRow("keys") << false;
    }
    void undoAndRedoStoreTheRow()
    {
        QFETCH(bool, menu);
        Open();
        AddRow("0001", "HEX:3132", "", "GetStr()", "SetStr()");
        AddRow("0002", "HEX:", "", "GetStr()", "SetStr()");
        Click(l1_, 0);
        QLineEdit *edit = ed_->GEdit;
        QCOMPARE(edit->text(), QString("12"));
        QTest::keyClick(edit, Qt::Key_End);
        // The history becomes 12, then 123 typed, then 12345 pasted; each undo or redo must store
        // the editor's new text into the row.
        Type("3");
        PasteInto(edit, PasteWay::ShiftInsert, "45");
        QCOMPARE(edit->text(), QString("12345"));
        QCOMPARE(Row(ParamRow::kHex), QString("HEX:3132333435"));

        // Each step returns whether it was done. ChooseFromContextMenu reports whether the entry
        // could be chosen, and a key always counts as done.
        const auto undo = [&] {
            if (menu)
                return ChooseFromContextMenu(edit, "&Undo");
            QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
            return true;
        };
        const auto redo = [&] {
            if (menu)
                return ChooseFromContextMenu(edit, "&Redo");
            // The redo key differs by platform, so the first binding QKeySequence lists is used.
            const QKeyCombination keys = QKeySequence::keyBindings(QKeySequence::Redo).value(0)[0];
            QTest::keyClick(edit, keys.key(), keys.keyboardModifiers());
            return true;
        };
        const auto expect = [&](const char *text, const char *hexColumn) {
            QCOMPARE(edit->text(), QString(text));
            QCOMPARE(Row(ParamRow::kHex), QString(hexColumn));
            QCOMPARE(Row(ParamRow::kDisplay), QString(text));
        };
        QVERIFY(undo());
        expect("123", "HEX:313233");
        // The first undo takes back the whole paste and leaves the cursor after 123.
        QCOMPARE(edit->cursorPosition(), 3);
        QVERIFY(undo());
        expect("12", "HEX:3132");
        QVERIFY(redo());
        expect("123", "HEX:313233");
        QVERIFY(redo());
        expect("12345", "HEX:3132333435");

        // Row 1 is prepared with empty text and a fresh history. The menu's Undo cannot be chosen
        // and Ctrl+Z changes nothing, so row 0's 12345 never comes into row 1.
        Click(l1_, 1);
        QCOMPARE(edit->text(), QString());
        if (menu)
            QVERIFY(!ChooseFromContextMenu(edit, "&Undo"));
        else
            QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(Row(ParamRow::kHex, 1), QString("HEX:"));
        QCOMPARE(Row(ParamRow::kDisplay, 1), QString());
        QCOMPARE(Row(ParamRow::kHex, 0), QString("HEX:3132333435"));
        QVERIFY(dialogs_->calls.isEmpty());
    }

    // Undo and redo pass the rule as they are: they go back to a stored
    // value longer than the row's limit, or holding characters the row does
    // not allow, whole, and forth again. (Where the row allows only some
    // characters the undo keys are control characters the filter drops.)
    void undoAndRedoPassTheRule_data()
    {
        QTest::addColumn<bool>("menu");
        QTest::addColumn<QString>("onList");
        QTest::addColumn<QString>("pvalue");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refused"); // a key the rule refuses at the end
        // longer shows as 861234567890, twelve characters against Length=11. The third case holds
        // 1.5, whose point the digit mask does not allow, and it has no keys variant.
        const char *longer = "HEX:383631323334353637383930";
        QTest::newRow("longer than the limit, context menu") << true << "Length=11;" << longer << "861234567890"
                                                             << "9" << "1";
        QTest::newRow("longer than the limit, keys") << false << "Length=11;" << longer << "861234567890" << "9"
                                                     << "1";
        QTest::newRow("characters not allowed, context menu") << true << "Length=5;Mask='0123456789';"
                                                              << "HEX:312E35" << "1.5" << "7" << "x";
    }
    void undoAndRedoPassTheRule()
    {
        QFETCH(bool, menu);
        QFETCH(QString, onList);
        QFETCH(QString, pvalue);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QString, refused);
        Open();
        AddRow("0041", pvalue, onList, "GetStr()", "SetStr()");
        Click(l1_, 0);
        QLineEdit *edit = ed_->GEdit;
        QCOMPARE(edit->text(), shown);
        edit->setFocus();
        edit->selectAll();
        // Typing over the selection replaces the whole value with the one typed character.
        Type(typed);
        QCOMPARE(edit->text(), typed);
        const auto step = [&](bool undo) {
            if (menu)
                return ChooseFromContextMenu(edit, undo ? "&Undo" : "&Redo");
            const QKeyCombination keys =
                QKeySequence::keyBindings(undo ? QKeySequence::Undo : QKeySequence::Redo).value(0)[0];
            QTest::keyClick(edit, keys.key(), keys.keyboardModifiers());
            return true;
        };
        const auto expect = [&](const QString &text) {
            QCOMPARE(edit->text(), text);
            // The expected hex is the text in the code page (ToAnsi), as upper-case hex digits.
            QCOMPARE(Row(ParamRow::kHex), "HEX:" + QString::fromLatin1(ToAnsi(text).toHex().toUpper()));
            QCOMPARE(Row(ParamRow::kDisplay), text);
        };
        // Two undo-redo rounds and a final undo end on the shown value, still over the limit or
        // holding a refused character.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(step(true));
            expect(shown);
            QVERIFY(step(false));
            expect(typed);
        }
        QVERIFY(step(true));
        expect(shown);
        // The rule still holds after the undo.
        QTest::keyClick(edit, Qt::Key_End);
        // refused is a character beyond the limit or outside the mask, so the text must not
        // change.
        Type(refused);
        QCOMPARE(edit->text(), shown);
        QVERIFY(dialogs_->calls.isEmpty());
    }

    void filterWithControlKeys()
    {
        Open();
        AddRow("0001", "", "Mask='0123456789ABCDEF';", "", "SetStr()");
        Click(l1_, 0);
        QLineEdit *edit = ed_->GEdit;
        QSignalSpy returns(edit, &QLineEdit::returnPressed);
        // Under mask 0123456789ABCDEF the characters x, Z and lower-case a are dropped, so 12xZ3a
        // gives 123.
        Type("12xZ3a");
        QCOMPARE(edit->text(), QString("123"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Escape);
        // Under a mask Return and Escape are swallowed and returnPressed never fires; in
        // noFilterWithoutSet it does.
        QCOMPARE(returns.count(), 0);
        // The paste key is no typed character: what it pastes passes the
        // filter character by character.
        QGuiApplication::clipboard()->setText("99zz");
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString("12399"));
        // Keys that type no character pass; backspace always passes.
        QTest::keyClick(edit, Qt::Key_Left);
        // Left from the end of 12399 leaves the cursor at 4.
        QCOMPARE(edit->cursorPosition(), 4);
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString("1239"));
        // SetStr stores 1239 as the ASCII codes 31 32 33 39.
        QCOMPARE(Row(ParamRow::kHex), QString("HEX:31323339"));
    }

    // A value longer than its row's Length shows whole; the limit stops
    // typing only: keys that type nothing store nothing, a character beyond
    // the limit is refused, and shortening the value stores it.
    void longValueShowsWholeAndLimitStopsTyping_data()
    {
        QTest::addColumn<QString>("onlist");
        QTest::addColumn<QString>("onget");
        QTest::addColumn<QString>("onset");
        QTest::addColumn<QString>("pvalue");
        QTest::addColumn<QString>("shown"); // the whole value
        QTest::addColumn<QString>("cut");   // after one backspace: as long as the limit
        QTest::addColumn<QString>("cutHex");
        // cut is the value after one Backspace at the end, exactly Length characters long. For the
        // float row, 38B49649 shows as 1234567.000, and 1234567.00 encodes to the same bytes, so
        // the hex does not change.
        QTest::newRow("text row, 12 digits, Length 11")
            << "Length=11;Mask='0123456789';" << "GetStr()" << "SetStr()" << "HEX:383631323334353637383930"
            << "861234567890" << "86123456789" << "HEX:3836313233343536373839";
        QTest::newRow("GetFloat row, 11 characters, Length 10")
            << "Length=10;Mask='0123456789.-';" << "GetFloat()" << "SetFloat()" << "HEX:38B49649"
            << "1234567.000" << "1234567.00" << "HEX:38B49649";
    }
    void longValueShowsWholeAndLimitStopsTyping()
    {
        QFETCH(QString, onlist);
        QFETCH(QString, onget);
        QFETCH(QString, onset);
        QFETCH(QString, pvalue);
        QFETCH(QString, shown);
        QFETCH(QString, cut);
        QFETCH(QString, cutHex);
        Open();
        AddRow("0041", pvalue, onlist, onget, onset);
        const QString display = Row(ParamRow::kDisplay);
        Click(l1_, 0);
        QLineEdit *edit = ed_->GEdit;
        QCOMPARE(edit->text(), shown);
        edit->setFocus();
        // Navigation keys and Shift type nothing, so neither column may change.
        for (Qt::Key key : {Qt::Key_End, Qt::Key_Left, Qt::Key_Home, Qt::Key_Right, Qt::Key_Shift})
            QTest::keyClick(edit, key);
        QCOMPARE(Row(ParamRow::kHex), pvalue);
        QCOMPARE(Row(ParamRow::kDisplay), display);
        // Beyond the limit: refused, wherever the cursor is.
        QTest::keyClick(edit, Qt::Key_End);
        Type("1");
        QTest::keyClick(edit, Qt::Key_Home);
        Type("1");
        QCOMPARE(edit->text(), shown);
        QCOMPARE(Row(ParamRow::kHex), pvalue);
        // Shorter: stored; at the limit, a further character is refused.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), cut);
        QCOMPARE(Row(ParamRow::kHex), cutHex);
        QCOMPARE(Row(ParamRow::kDisplay), cut);
        Type("1");
        QCOMPARE(edit->text(), cut);
        // At the limit a paste of 12 has no room and is refused.
        QGuiApplication::clipboard()->setText("12");
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), cut);
        // Within the limit typing goes on as usual.
        QTest::keyClick(edit, Qt::Key_Backspace);
        Type("5");
        QCOMPARE(edit->text(), cut.chopped(1) + "5");
        QCOMPARE(Row(ParamRow::kDisplay), cut.chopped(1) + "5");
        // A value typed anew is held to the limit.
        edit->selectAll();
        // Thirteen digits typed over the selection keep only the first Length of them.
        Type("9876543210123");
        QCOMPARE(edit->text(), QStringLiteral("9876543210123").left(cut.size()));
    }

    // The editor shows a value rounded ("%.3f"); a key release that changes
    // no text keeps the stored bytes instead of storing the rounded value.
    void keyThatTypesNothingStoresNothing()
    {
        Open();
        // 4703803F is close to but not exactly 1.0 and shows as 1.000. Storing that shown text
        // would rewrite the bytes as 0000803F.
        AddRow("0045", "HEX:4703803F", "Length=10;Mask='0123456789.-';", "GetFloat()", "SetFloat()");
        const QString display = Row(ParamRow::kDisplay);
        Click(l1_, 0);
        QLineEdit *edit = ed_->GEdit;
        QCOMPARE(edit->text(), QString("1.000"));
        edit->setFocus();
        for (Qt::Key key : {Qt::Key_End, Qt::Key_Left, Qt::Key_Home, Qt::Key_Control})
            QTest::keyClick(edit, key);
        QCOMPARE(Row(ParamRow::kHex), QString("HEX:4703803F"));
        QCOMPARE(Row(ParamRow::kDisplay), display);
        // A key that types stores the text, and a key after it stores nothing new.
        QTest::keyClick(edit, Qt::Key_End);
        Type("5");
        // Typing 5 at the end stores 1.0005, encoded the way FloatTextToHex does it.
        QCOMPARE(Row(ParamRow::kHex), "HEX:" + FloatTextToHex("1.0005"));
        // The hex is overwritten by hand so the test can see whether the next key stores anything;
        // Left types nothing, so the marker must stay.
        ParamRow::SetSub(l1_->topLevelItem(0), ParamRow::kHex, "HEX:0BAD");
        QTest::keyClick(edit, Qt::Key_Left);
        QCOMPARE(Row(ParamRow::kHex), QString("HEX:0BAD"));
    }

    void noFilterWithoutSet()
    {
        Open();
        // No ONLIST means no mask. Every character goes in, and Return reaches returnPressed once.
        AddRow("0001", "", "", "", "SetStr()");
        Click(l1_, 0);
        QSignalSpy returns(ed_->GEdit, &QLineEdit::returnPressed);
        Type("xZ!");
        QTest::keyClick(ed_->GEdit, Qt::Key_Return);
        QCOMPARE(ed_->GEdit->text(), QString("xZ!"));
        QCOMPARE(returns.count(), 1);
    }

    void timer2FollowsTheSelectedRow()
    {
        Open();
        // Sixty rows with hex ids 0001 to 003C make the list long enough to scroll.
        for (int i = 0; i < 60; ++i)
            AddRow(QStringLiteral("%1").arg(i + 1, 4, 16, QChar('0')), "HEX:01", "", "GetInt()", "");
        Click(l1_, 3);
        QLineEdit *edit = ed_->GEdit;
        // The editor is moved away by hand; Timer2 must bring it back over row 3 at x 210.
        edit->move(0, 0);
        QTRY_COMPARE(edit->pos(), QPoint(210, l1_->visualItemRect(l1_->topLevelItem(3)).top()));
        // After scrolling, row 3 is above the viewport and the editor follows it to a negative y
        // instead of being clamped.
        l1_->scrollToBottom();
        QTRY_COMPARE(edit->y(), l1_->visualItemRect(l1_->topLevelItem(3)).top());
        QVERIFY(edit->y() < 0);

        // Another current list: both editors move onto it.
        Parts(w_).ParamLists->AddExParamRow("0101", "x", "HEX:01", "", "", "GetInt()", "");
        l2_->setCurrentItem(l2_->topLevelItem(0));
        // CurChannel 0 makes ListView2 current, and Timer2 must move both editors onto its
        // viewport, where the left edge is 200.
        w_->State.CurChannel = 0;
        QTRY_COMPARE(edit->parentWidget(), l2_->viewport());
        QCOMPARE(ed_->GComboBox->parentWidget(), l2_->viewport());
        QVERIFY(!edit->isHidden()); // a move keeps the editor shown
        QCOMPARE(edit->x(), 200);
    }

    void doubleClickFocusesEditor()
    {
        Open();
        AddRow("0001", "HEX:01", "", "GetInt()", "");
        AddRow("0002", "HEX:01", kOnOff, "", "");
        // The focus checks need an active window.
        w_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        const QPoint at = l1_->visualItemRect(l1_->topLevelItem(0)).center();
        Click(l1_, 0);
        l1_->setFocus();
        QTest::mouseDClick(l1_->viewport(), Qt::LeftButton, {}, at);
        // A double-click focuses GEdit on a text row, and on a drop-down row it focuses the combo.
        QTRY_VERIFY(ed_->GEdit->hasFocus());

        Click(l1_, 1);
        l1_->setFocus();
        QTest::mouseDClick(l1_->viewport(), Qt::LeftButton, {}, l1_->visualItemRect(l1_->topLevelItem(1)).center());
        QTRY_VERIFY(ed_->GComboBox->hasFocus());

        // With Panel1 disabled the double-click leaves focus in the list.
        ed_->Panel1->setEnabled(false);
        l1_->setFocus();
        QTest::mouseDClick(l1_->viewport(), Qt::LeftButton, {}, l1_->visualItemRect(l1_->topLevelItem(1)).center());
        QVERIFY(l1_->hasFocus());
    }

    void selectingFirstRowOfExtensionPage()
    {
        Open();
        // GetInt shows HEX:0105 as 261.
        Parts(w_).ParamLists->AddExParamRow("0101", "x", "HEX:0105", "", "", "GetInt()", "");
        w_->State.CurChannel = 0; // the extension list is current already
        // Showing TabSheet5 is the only action: the editor must open without any click.
        Parts(w_).PageControl1->setCurrentIndex(TForm1::kTabSheet5);
        // The page show selects the first row, which opens its editor.
        QVERIFY(!ed_->GEdit->isHidden());
        QCOMPARE(ed_->GEdit->text(), QString("261"));
        QTRY_COMPARE(ed_->GEdit->parentWidget(), l2_->viewport());
        QCOMPARE(ed_->GEdit->x(), 200);
    }

    void hexinputErrorGoesToErrorBox()
    {
        Open();
        AddRow("0001", "HEX:01", "", "GetInt()", "");
        // Disable makes every later Eval fail with this message. Setting hexinput for the click
        // fails, is reported in an error box, and neither editor opens.
        w_->State.ScriptEngine->Disable("engine gone");
        Click(l1_, 0);
        QVERIFY(!dialogs_->Errors().isEmpty());
        QVERIFY(dialogs_->Errors().first().contains("engine gone"));
        QVERIFY(ed_->GEdit->isHidden());
        QVERIFY(ed_->GComboBox->isHidden());
    }

    void pickWithListThatDoesNotParseGoesToErrorBox()
    {
        Open();
        AddRow("0001", "HEX:01", kOnOff, "", "");
        Click(l1_, 0);
        // The list breaks after the drop-down was prepared, so the pick must parse it again. That
        // failure is an error box, not the information box seen at prepare time, and the row keeps
        // HEX:01.
        ParamRow::SetSub(l1_->topLevelItem(0), ParamRow::kOnList, "[[broken");
        emit ed_->GComboBox->activated(0);
        QCOMPARE(dialogs_->Errors().size(), 1);
        QCOMPARE(Row(ParamRow::kHex), QString("HEX:01"));
    }
};

// QTEST_MAIN creates the application and runs every private slot, with init and cleanup around
// each test function and each data row.
QTEST_MAIN(TestValueEditors)
#include "test_valueeditors.moc"
