#include "catalogue/scriptengine.h"
#include <QtTest>

using namespace std::chrono_literals;

class TestScriptEngine : public QObject
{
    Q_OBJECT
private slots:
    void globalsPersistAcrossEvaluations()
    {
        ScriptEngine e;
        e.Eval("var a = 5; function twice(x) { return 2 * x; } b = 7;");
        QCOMPARE(e.Eval("twice(a) + b"), QString("17"));
        QCOMPARE(e.Eval("a = 'x' + a;"), QString("x5"));
        QCOMPARE(e.Eval("a"), QString("x5"));
    }

    void resultAsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("undefined") << "var u;" << "";
        QTest::newRow("undefined value") << "undefined" << "";
        QTest::newRow("last expression") << "1; 2; 'three'" << "three";
        QTest::newRow("number") << "0.5 * 3" << "1.5";
        QTest::newRow("integer") << "40 + 2" << "42";
        QTest::newRow("bool") << "1 < 2" << "true";
        QTest::newRow("null") << "null" << "null";
        QTest::newRow("es3 string ops") << "parseInt('ff', 16).toString(16).toUpperCase() + 'abc'.substr(1)" << "FFbc";
        QTest::newRow("chinese") << QString::fromUtf8("'参数' + 1") << QString::fromUtf8("参数1");
    }
    void resultAsText()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        ScriptEngine e;
        QCOMPARE(e.Eval(text), result);
    }

    void lengthAsInteger()
    {
        ScriptEngine e;
        e.Eval("Length = 8; Mask = '0123456789';");
        QCOMPARE(e.EvalInt("Length"), 8);
        QCOMPARE(e.Eval("Mask"), QString("0123456789"));
    }

    void errorsCarryTheEngineMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("undefined name") << "NoSuchFunction()" << "NoSuchFunction";
        QTest::newRow("syntax") << "function (" << "SyntaxError";
        QTest::newRow("thrown error") << "throw new Error('bad value')" << "bad value";
        QTest::newRow("thrown string") << "throw 'plain text'" << "plain text";
        QTest::newRow("thrown number") << "throw 42" << "42";
        QTest::newRow("range") << "new Array(-1)" << "RangeError";
    }
    void errorsCarryTheEngineMessage()
    {
        QFETCH(QString, text);
        QFETCH(QString, fragment);
        ScriptEngine e;
        try {
            e.Eval(text);
            QFAIL("no error");
        } catch (const ScriptError &err) {
            QVERIFY2(err.Message().contains(fragment), qPrintable(err.Message()));
        }
        // The engine stays usable after an error.
        QCOMPARE(e.Eval("1 + 1"), QString("2"));
    }

    void noHostAccess()
    {
        ScriptEngine e;
        for (const char *probe : {"typeof require", "typeof console", "typeof XMLHttpRequest", "typeof Qt",
                                  "typeof print", "typeof process"})
            QCOMPARE(e.Eval(probe), QString("undefined"));
    }

    void assignmentCannotBreakOut_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "0A0B";
        QTest::newRow("quote") << "a\"; hacked = 1; \"";
        QTest::newRow("backslash") << "C:\\dir\\";
        QTest::newRow("trailing backslash") << "x\\";
        QTest::newRow("line breaks") << "one\ntwo\r\nthree";
        QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b";
        QTest::newRow("control") << QString("a") + QChar(1) + QChar(0) + "b";
        QTest::newRow("non-ascii") << QString::fromUtf8("开关 \"引号\"");
        QTest::newRow("empty") << "";
    }
    void assignmentCannotBreakOut()
    {
        QFETCH(QString, value);
        ScriptEngine e;
        e.Eval("var hacked = 0;");
        e.Eval(ScriptAssign("hexinput", value, false));
        QCOMPARE(e.Eval("hexinput"), value);
        e.Eval(ScriptAssign("ascinput", value, true) + "ascinput.length");
        QCOMPARE(e.EvalInt("ascinput.length"), int(value.size()));
        QCOMPARE(e.Eval("hacked"), QString("0"));
    }

    void assignmentForm()
    {
        QCOMPARE(ScriptAssign("hexinput", "01", false), QString("hexinput=\"01\""));
        QCOMPARE(ScriptAssign("ascinput", "a\"b", true), QString("ascinput=\"a\\\"b\";"));
    }

    void runawayScriptIsInterrupted()
    {
        ScriptEngine e(300ms);
        e.Eval("var before = 1;");
        QElapsedTimer t;
        t.start();
        try {
            e.Eval("while (true) {}");
            QFAIL("no error");
        } catch (const ScriptError &err) {
            QVERIFY2(err.Message().contains("interrupted"), qPrintable(err.Message()));
        }
        QVERIFY(t.elapsed() < 5000);
        // Reusable afterwards, with its globals intact.
        QCOMPARE(e.Eval("before + 1"), QString("2"));
        QCOMPARE(e.Eval("for (var i = 0; i < 1000; i++) {} i"), QString("1000"));
    }

    void disabledEngineFailsEveryEvaluation()
    {
        ScriptEngine e;
        e.Disable("Cannot open file \"script.js\"");
        try {
            e.Eval("1");
            QFAIL("no error");
        } catch (const ScriptError &err) {
            QVERIFY(err.Message().contains("script.js"));
        }
    }
};

QTEST_GUILESS_MAIN(TestScriptEngine)
#include "test_scriptengine.moc"
