// The cost of one small evaluation of the script engine. The start-up time
// of the program is measured by bench_firstpaint.
#include "catalogue/scriptengine.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>

// Times one GetFloat() call on an engine that has already evaluated the example script, so the
// script's loading stays out of the timed loop.
static void BM_EvalSmallSnippet(benchmark::State &state)
{
    ScriptEngine engine;
    QFile f(CORV_SOURCE_DIR "/examples/script.js");
    f.open(QIODevice::ReadOnly);
    engine.Eval(QString::fromUtf8(f.readAll()));
    // hexinput is set once before the loop, so every iteration evaluates GetFloat() against the
    // same value.
    engine.Eval("hexinput=\"0000803F\"");
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.Eval("GetFloat()"));
}
BENCHMARK(BM_EvalSmallSnippet)->Unit(benchmark::kMicrosecond);

static void BM_EvalAssignAndDisplay(benchmark::State &state)
{
    ScriptEngine engine;
    engine.Eval("function GetInt(){ return '' + parseInt(hexinput, 16); }");
    // Each iteration times two evaluations: the hexinput assignment built by ScriptAssign, then
    // GetInt() on it.
    for (auto _ : state) {
        engine.Eval(ScriptAssign("hexinput", "01A0", false));
        benchmark::DoNotOptimize(engine.Eval("GetInt()"));
    }
}
BENCHMARK(BM_EvalAssignAndDisplay)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // The application object exists before any benchmark runs and stays for all of them.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
