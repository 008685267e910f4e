// Start-up time of the program (process start to the first shown main
// window, with the example script) and the cost of one small evaluation.
#include "catalogue/scriptengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

static void BM_EvalSmallSnippet(benchmark::State &state)
{
    ScriptEngine engine;
    QFile f(CORV_SOURCE_DIR "/examples/script.js");
    f.open(QIODevice::ReadOnly);
    engine.Eval(QString::fromUtf8(f.readAll()));
    engine.Eval("hexinput=\"0000803F\"");
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.Eval("GetFloat()"));
}
BENCHMARK(BM_EvalSmallSnippet)->Unit(benchmark::kMicrosecond);

static void BM_EvalAssignAndDisplay(benchmark::State &state)
{
    ScriptEngine engine;
    engine.Eval("function GetInt(){ return '' + parseInt(hexinput, 16); }");
    for (auto _ : state) {
        engine.Eval(ScriptAssign("hexinput", "01A0", false));
        benchmark::DoNotOptimize(engine.Eval("GetInt()"));
    }
}
BENCHMARK(BM_EvalAssignAndDisplay)->Unit(benchmark::kMicrosecond);

// Runs the program in a temporary working directory with the example script;
// it quits as soon as its main window has shown.
static void BM_ProcessStartToShownWindow(benchmark::State &state)
{
    QTemporaryDir dir;
    QFile::copy(CORV_SOURCE_DIR "/examples/script.js", dir.filePath("script.js"));
    for (auto _ : state) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVINET_QUIT_WHEN_SHOWN", "1");
        if (!env.contains("QT_QPA_PLATFORM"))
            env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(CORVINET_EXE, {});
        p.waitForFinished(30000);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        if (p.exitCode() != 0)
            state.SkipWithError("program failed");
    }
}
BENCHMARK(BM_ProcessStartToShownWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
