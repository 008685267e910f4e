#include "tests/support/buildkind.h"
#include "tests/support/hangguard.h"
#include "tests/support/resident.h"
#include "catalogue/scriptengine.h"
#include <QFile>
#include <QThread>
#include <QtTest>
#include <optional>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kMB = 1024 * 1024;

// AddressSanitizer keeps freed heap blocks in quarantine instead of giving
// them back, so what a script held in texts (heap blocks, unlike the
// engine's own pages) does not leave the resident set there.
constexpr bool kFreedHeapStays = kSanitizedBuild;

} // namespace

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
        } catch (const TScriptError &err) {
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
        } catch (const TScriptError &err) {
            QVERIFY2(err.Message().contains("interrupted"), qPrintable(err.Message()));
        }
        QVERIFY(t.elapsed() < 5000);
        // Reusable afterwards, with its globals intact.
        QCOMPARE(e.Eval("before + 1"), QString("2"));
        QCOMPARE(e.Eval("for (var i = 0; i < 1000; i++) {} i"), QString("1000"));
    }

    // User code also runs when a value is turned into text or a number: an
    // object's own toString()/valueOf(), an Error's toString() for the
    // message of a failure, the text of a thrown value. Each is stopped like
    // a runaway evaluation, with the same error, and the engine goes on.
    void runawayConversionIsInterrupted_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("asInteger");
        const QString loops = QStringLiteral("function(){while(1){}}");
        QTest::newRow("result's toString") << "" << "({toString:" + loops + "})" << false;
        QTest::newRow("result's valueOf as text") << "" << "({toString:null, valueOf:" + loops + "})" << false;
        QTest::newRow("element's toString") << "" << "[1, {toString:" + loops + "}]" << false;
        QTest::newRow("Length's valueOf") << "Length = {valueOf:" + loops + "};" << "Length" << true;
        QTest::newRow("Length's toString") << "Length = {valueOf:null, toString:" + loops + "};" << "Length"
                                           << true;
        QTest::newRow("thrown object") << "" << "throw {toString:" + loops + "};" << false;
        QTest::newRow("thrown from toString")
            << "" << "({toString:function(){throw {toString:" + loops + "};}})" << false;
        QTest::newRow("Error.prototype.toString") << "Error.prototype.toString = " + loops + ";"
                                                  << "throw new Error('x')" << false;
        QTest::newRow("Error.prototype.toString, as integer")
            << "Error.prototype.toString = " + loops + ";" << "throw new Error('x')" << true;
        QTest::newRow("ReferenceError.prototype.toString")
            << "ReferenceError.prototype.toString = " + loops + ";" << "NoSuchFunction()" << false;
        QTest::newRow("SyntaxError.prototype.toString")
            << "SyntaxError.prototype.toString = " + loops + ";" << "function (" << false;
        QTest::newRow("error of the script's own kind")
            << "function MyError() {} MyError.prototype = new Error(); MyError.prototype.toString = " + loops
                   + ";"
            << "throw new MyError()" << false;
    }
    void runawayConversionIsInterrupted()
    {
        QFETCH(QString, setup);
        QFETCH(QString, text);
        QFETCH(bool, asInteger);
        HangGuard guard(30s, QTest::currentDataTag());
        ScriptEngine e(300ms);
        QString timeLimitMessage;
        try {
            e.Eval("while (true) {}");
        } catch (const TScriptError &err) {
            timeLimitMessage = err.Message();
        }
        e.Eval("var before = 1;" + setup + " undefined");
        try {
            if (asInteger)
                e.EvalInt(text);
            else
                e.Eval(text);
            QFAIL("no error");
        } catch (const TScriptError &err) {
            QCOMPARE(err.Message(), timeLimitMessage);
        }
        QCOMPARE(e.Eval("before + 1"), QString("2"));
        QCOMPARE(e.EvalInt("before + 2"), 3);
        // The next conversion is not cut short by what was left over.
        QCOMPARE(e.Eval("var s = ''; for (var i = 0; i < 1000; i++) s += 'a'; ({toString:function(){return s;}})")
                     .size(),
                 1000);
    }

    void conversionsThatReturnAreKept()
    {
        ScriptEngine e(300ms);
        QCOMPARE(e.Eval("({toString:function(){return 'shown';}})"), QString("shown"));
        QCOMPARE(e.EvalInt("({valueOf:function(){return 12;}})"), 12);
        try {
            e.Eval("throw {toString:function(){return 'own text';}};");
            QFAIL("no error");
        } catch (const TScriptError &err) {
            QVERIFY2(err.Message().contains("own text"), qPrintable(err.Message()));
        }
        e.Eval("Error.prototype.toString = function(){ return 'E:' + this.message; };");
        try {
            e.Eval("throw new Error('why')");
            QFAIL("no error");
        } catch (const TScriptError &err) {
            QCOMPARE(err.Message(), QString("E:why"));
        }
    }

    // Under one budget the evaluations of an operation share the time limit:
    // a snippet stopped at the limit uses it up, and the ones after it fail
    // at once without running; slow snippets that return run until their
    // time together reaches the limit; quick ones (far below the part of
    // each evaluation that is not counted) all run, however many, and leave
    // the time of the slow ones after them as it was: a quick evaluation
    // uses none of the limit and gives none back. Without a budget each
    // evaluation has the whole limit, as before. `quick` evaluations that
    // count no run go first in the same budget; `runs` counts the
    // evaluations of `text` that began, `returned` those that returned a
    // value (at least).
    void budgetSharesTheLimit_data()
    {
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<int>("quick");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("budget");
        QTest::addColumn<int>("runs");
        QTest::addColumn<int>("returned");
        const QString runaway = "runs++; while (true) {}";
        // 300 ms each, of which 250 count, against a limit of 900 ms: three
        // return, the fourth begins with 150 ms left (it is stopped, or it
        // returns when the watchdog is late) and the fifth is not run.
        const QString slow = "runs++; var t = Date.now(); while (Date.now() - t < 300) {} runs";
        QTest::newRow("runaway snippets, one budget") << 300 << 0 << runaway << 6 << true << 1 << 0;
        QTest::newRow("runaway snippets, no budget") << 300 << 0 << runaway << 6 << false << 6 << 0;
        QTest::newRow("slow snippets, one budget") << 900 << 0 << slow << 6 << true << 4 << 3;
        QTest::newRow("slow snippets, no budget") << 900 << 0 << slow << 6 << false << 6 << 6;
        QTest::newRow("quick, then slow snippets, one budget") << 900 << 200 << slow << 6 << true << 4 << 3;
        // Quick ones, until they took three times the limit in all (-1:
        // every evaluation made).
        QTest::newRow("quick snippets, one budget") << 300 << 0 << "runs++" << -1 << true << -1 << -1;
    }
    void budgetSharesTheLimit()
    {
        QFETCH(int, limitMs);
        QFETCH(int, quick);
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(bool, budget);
        QFETCH(int, runs);
        QFETCH(int, returned);
        HangGuard guard(60s, QTest::currentDataTag());
        ScriptEngine e{std::chrono::milliseconds(limitMs)};
        e.Eval("var runs = 0;");
        std::optional<TScriptBudget> scope;
        if (budget)
            scope.emplace(&e);
        for (int i = 0; i < quick; ++i)
            QCOMPARE(e.Eval("1 + 1"), QString("2"));
        int ok = 0;
        int stopped = 0;
        const int stopsBefore = e.StopCount();
        QElapsedTimer t;
        t.start();
        qint64 evaluatingNs = 0;
        int made = 0;
        while (count < 0 ? evaluatingNs < 3 * limitMs * qint64(1000000) : made < count) {
            QElapsedTimer one;
            one.start();
            ++made;
            try {
                e.Eval(text);
                ++ok;
            } catch (const TScriptTimeout &) {
                ++stopped;
            }
            evaluatingNs += one.nsecsElapsed();
        }
        const qint64 elapsed = t.elapsed();
        scope.reset();
        if (runs < 0)
            runs = made;
        if (returned < 0)
            returned = made;
        QCOMPARE(e.Eval("runs"), QString::number(runs));
        QVERIFY2(ok >= returned && ok + stopped == made, qPrintable(QString::number(ok)));
        QCOMPARE(e.StopCount() - stopsBefore, stopped);
        if (budget && stopped > 0)
            QVERIFY2(elapsed < 2 * limitMs + 500, qPrintable(QString::number(elapsed)));
        // After the operation each evaluation has its limit again.
        QCOMPARE(e.Eval("1 + 1"), QString("2"));
    }

    // Only the time spent evaluating counts: waiting between two
    // evaluations (for a device's reply) uses none of it. An operation begun
    // inside another one has a budget of its own, and the outer one keeps
    // what it had.
    void budgetCountsEvaluationsOnly()
    {
        HangGuard guard(60s, "budgetCountsEvaluationsOnly");
        ScriptEngine e(300ms);
        TScriptBudget outer(&e);
        QCOMPARE(e.Eval("1 + 1"), QString("2"));
        QThread::msleep(450);
        QCOMPARE(e.Eval("2 + 2"), QString("4"));
        QVERIFY_THROWS_EXCEPTION(TScriptTimeout, e.Eval("while (true) {}"));
        QVERIFY_THROWS_EXCEPTION(TScriptTimeout, e.Eval("3"));
        {
            TScriptBudget inner(&e);
            QCOMPARE(e.Eval("3 + 3"), QString("6"));
        }
        QVERIFY_THROWS_EXCEPTION(TScriptTimeout, e.Eval("4"));
        TScriptBudget none(nullptr); // no engine: nothing to share
    }

    // A snippet that grows the program without end is stopped at the memory
    // bound, long before the time limit, and what it built is given back:
    // also what it keeps in a global. The globals it does not assign, and
    // every function, stay.
    void memoryHungrySnippetIsStopped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("global"); // what held it, emptied after the stop
        QTest::addColumn<bool>("heapTexts");
        QTest::newRow("global array") << "var a=[];while(1)a.push(new Array(1e6))" << "a" << false;
        QTest::newRow("global without var, a function assigned")
            << "keep = function(){return 'replaced'}; b = []; while (true) b.push(new Array(1e6));" << "b"
            << false;
        QTest::newRow("local array") << "(function(){var c=[];while(1)c.push(new Array(1e6))})()" << "" << false;
        QTest::newRow("global text") << "var s = ''; for (var i = 0; ; i++) s += ('x' + i);" << "s" << true;
    }
    void memoryHungrySnippetIsStopped()
    {
        QFETCH(QString, text);
        QFETCH(QString, global);
        QFETCH(bool, heapTexts);
        HangGuard guard(150s, QTest::currentDataTag());
        const qint64 bound = 64 * kMB;
        ScriptEngine e(60s, bound);
        e.Eval("function keep() { return 'kept'; } var table = [1, 2, 3]; var a = 'before';");
        e.Eval("var warm = []; for (var i = 0; i < 1e5; i++) warm.push({n: i}); warm = null;");
        const qint64 before = ResidentBytes();
        QVERIFY(before > 0);
        QElapsedTimer t;
        t.start();
        QString message;
        try {
            e.Eval(text);
            QFAIL("no error");
        } catch (const TScriptTimeout &err) {
            message = err.Message();
        }
        QVERIFY2(t.elapsed() < 50000, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(message.contains("grow"), qPrintable(message));
        const qint64 after = ResidentBytes();
        if (!(heapTexts && kFreedHeapStays))
            QVERIFY2(after - before < bound / 2,
                     qPrintable(QString("%1 MB before, %2 MB after").arg(before / kMB).arg(after / kMB)));
        if (!global.isEmpty())
            QCOMPARE(e.Eval("typeof " + global), QString("undefined"));
        QCOMPARE(e.Eval("keep() + table.length"), QString(text.contains("replaced") ? "replaced3" : "kept3"));
        QCOMPARE(e.Eval("1 + 1"), QString("2"));
    }

    // The bound is on what an evaluation adds, not on the program's size: a
    // bound below what the program holds already stops nothing that does not
    // grow it, also when it runs long enough for the memory to be read many
    // times.
    void memoryBoundCountsTheGrowthOnly()
    {
        HangGuard guard(60s, "memoryBoundCountsTheGrowthOnly");
        const qint64 resident = ResidentBytes();
        QVERIFY2(resident > 8 * kMB, qPrintable(QString::number(resident)));
        ScriptEngine e(30s, resident / 2);
        QString result;
        try {
            result = e.Eval("var t = Date.now(), n = 0; while (Date.now() - t < 1000) n++; n > 0");
        } catch (const TScriptError &err) {
            QFAIL(qPrintable(err.Message()));
        }
        QCOMPARE(result, QString("true"));
        QCOMPARE(e.StopCount(), 0);
    }

    void disabledEngineFailsEveryEvaluation()
    {
        ScriptEngine e;
        e.Disable("Cannot open file \"script.js\"");
        try {
            e.Eval("1");
            QFAIL("no error");
        } catch (const TScriptError &err) {
            QVERIFY(err.Message().contains("script.js"));
        }
    }
};

QTEST_GUILESS_MAIN(TestScriptEngine)
#include "test_scriptengine.moc"
