// Definition documents of 200, 2000 and 20000 entries: reading the text,
// reading the file bytes (code page included) and writing back (WriteAnsi).
// Every entry has a Chinese name, a value, a description and either a label
// list or a display snippet, like the definition files in use.
#include "common/codepage.h"
#include "catalogue/json/jsonvalue.h"

#include <benchmark/benchmark.h>

namespace {

QString Escaped(QString s)
{
    // Backslashes are escaped before quotes, so the backslash added in front of each quote is not
    // doubled again; for example `a"b\` becomes `a\"b\\`.
    return s.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
}

// The document in the written form, as the program saves it.
QString Document(int entries)
{
    // The text is built by hand, then parsed and written back with WriteText, so each benchmark
    // reads the layout the program itself writes.
    QString text = QStringLiteral("{\"Title\": \"测试设备\", \"Comport\": \"COM1\", \"Baudrate\": \"9600\", "
                                  "\"ComOption\": \"8N1\", \"Params\": {");
    for (int i = 0; i < entries; ++i) {
        if (i > 0)
            text += u',';
        // Four upper-case hex digits of the low 16 bits, for example entry 255 gets "00FF"; all
        // 20000 entries stay below 0xFFFF, so no id repeats.
        const QString id = QStringLiteral("%1").arg(i & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
        QString entry = QStringLiteral("\"%1\": {\"CMDID\": \"%2\", \"PNAME\": \"参数%1 工作模式\", "
                                       "\"PVALUE\": \"HEX:%3\", \"PNOTE\": \"第%1项参数的说明/备注\", ")
                            .arg(i)
                            .arg(id)
                            .arg(id);
        // Even entries carry a label list and odd ones a display snippet; both are JSON text
        // nested inside a string value, hence the escaping.
        if (i % 2 == 0)
            entry += QStringLiteral("\"ONLIST\": \"%1\", \"ONGET\": \"\", \"ONSET\": \"\"}")
                         .arg(Escaped(QStringLiteral("[[\"关闭\",\"打开\",\"自动\"],[\"00\",\"01\",\"02\"]]")));
        else
            entry += QStringLiteral("\"ONLIST\": \"\", \"ONGET\": \"%1\", \"ONSET\": \"SetStr()\"}")
                         .arg(Escaped(QStringLiteral("var v = HexToInt(Value); return (v / 10) + \"." "\" + (v % 10) + \" V\";")));
        text += entry;
    }
    text += QStringLiteral("}}");
    return TJsonValue::Parse(text)->WriteText();
}

void SetCounters(benchmark::State &state, qsizetype bytes)
{
    // Bytes per second come from iterations times the input or output size, and N is the entry
    // count used by the O(N) fit.
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.SetComplexityN(state.range(0));
}

void BM_Parse(benchmark::State &state)
{
    const QString text = Document(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TJsonValue::Parse(text));
    // A QString holds UTF-16 code units, so its size in bytes is twice its length.
    SetCounters(state, text.size() * 2);
}

void BM_ReadAnsi(benchmark::State &state)
{
    const QByteArray bytes = ToAnsi(Document(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(TJsonValue::Parse(FromAnsi(bytes)));
    // The count is the code-page bytes, and each iteration decodes them with FromAnsi before
    // parsing.
    SetCounters(state, bytes.size());
}

void BM_WriteAnsi(benchmark::State &state)
{
    const auto doc = TJsonValue::Parse(Document(int(state.range(0))));
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = doc->WriteAnsi();
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    // The size comes from the last iteration; every iteration writes the same document.
    SetCounters(state, size);
}

void BM_WriteText(benchmark::State &state)
{
    const auto doc = TJsonValue::Parse(Document(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(doc->WriteText());
}

} // namespace

BENCHMARK(BM_Parse)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReadAnsi)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_WriteAnsi)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
// No Complexity here, because BM_WriteText sets no counters and so gives the fit no N.
BENCHMARK(BM_WriteText)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
