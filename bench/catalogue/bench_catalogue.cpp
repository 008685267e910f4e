// Loading a generated definition file of N entries into the main list
// (rows, display values and all) and writing it back the way the save
// command does. Every entry has a label list or an ONGET snippet.
//
// Run with QT_QPA_PLATFORM=offscreen when there is no display.
#include "common/codepage.h"
#include "common/dialogs.h"
#include "catalogue/json/jsonvalue.h"
#include "catalogue/paramfile.h"
#include "catalogue/parampage.h"
#include "catalogue/tform1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

// Answers the save dialog with a fixed path.
class SaveTo : public Dialogs::Responder
{
public:
    explicit SaveTo(QString path) : path_(std::move(path)) {}
    bool Confirm(const Dialogs::Call &) override { return true; }
    QString ChooseFile(const Dialogs::Call &) override { return path_; }
    void Show(const Dialogs::Call &) override {}

private:
    QString path_;
};

// A definition file of n entries in the written form: even entries with a
// label list, odd ones with an ONGET snippet.
QByteArray Definition(int n)
{
    QString text = QStringLiteral("{\"Title\":\"bench\",\"Comport\":\"COM1\",\"Params\":{");
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            text += u',';
        const QString id = QStringLiteral("%1").arg(i % 0xFFFF + 1, 4, 16, QChar('0')).toUpper();
        if (i % 2 == 0)
            text += QStringLiteral("\"%1\":{\"CMDID\":\"%2\",\"PNAME\":\"开关%1\",\"PVALUE\":\"HEX:01\","
                                   "\"ONLIST\":\"[[\\\"开\\\",\\\"关\\\"],[\\\"01\\\",\\\"00\\\"]]\","
                                   "\"ONGET\":\"\",\"ONSET\":\"\",\"PNOTE\":\"说明 %1\"}")
                        .arg(i)
                        .arg(id);
        else
            text += QStringLiteral("\"%1\":{\"CMDID\":\"%2\",\"PNAME\":\"数值%1\",\"PVALUE\":\"HEX:0102\","
                                   "\"ONLIST\":\"Length=5;Mask='0123456789';\",\"ONGET\":\"GetInt()\","
                                   "\"ONSET\":\"SetInt(2)\",\"PNOTE\":\"说明 %1\"}")
                        .arg(i)
                        .arg(id);
    }
    text += QStringLiteral("}}");
    return JsonValue::Parse(text)->WriteAnsi();
}

struct Fixture
{
    QTemporaryDir dir;
    QString oldDir;
    std::unique_ptr<TForm1> window;
    QString path;

    explicit Fixture(int n)
    {
        oldDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QFile::copy(CORV_SOURCE_DIR "/examples/script.js", dir.filePath("script.js"));
        path = dir.filePath("bench.txt");
        WriteFileSafely(path, Definition(n));
        window = std::make_unique<TForm1>();
        window->Timer3->stop();
    }
    ~Fixture()
    {
        window.reset();
        QDir::setCurrent(oldDir);
    }
};

void BM_LoadParamFile(benchmark::State &state)
{
    Fixture f(int(state.range(0)));
    QTreeWidget *list = f.window->Page1->ListView1;
    for (auto _ : state) {
        state.PauseTiming();
        list->clear();
        state.ResumeTiming();
        f.window->ParamFile->LoadParamFile(f.path);
    }
    if (list->topLevelItemCount() != state.range(0))
        state.SkipWithError("not every entry became a row");
    state.SetComplexityN(state.range(0));
}

// The save command: HEX column into "PVALUE", the written form, the file.
void BM_SaveCommand(benchmark::State &state)
{
    Fixture f(int(state.range(0)));
    f.window->ParamFile->LoadParamFile(f.path);
    const QString out = f.dir.filePath("out.txt");
    SaveTo responder(out);
    Dialogs::SetResponder(&responder);
    for (auto _ : state)
        f.window->ParamFile->ba1Click();
    Dialogs::SetResponder(nullptr);
    if (!QFile::exists(out))
        state.SkipWithError("nothing written");
    state.SetComplexityN(state.range(0));
}

// The written form alone (what each serial-port open writes back).
void BM_WrittenForm(benchmark::State &state)
{
    Fixture f(int(state.range(0)));
    f.window->ParamFile->LoadParamFile(f.path);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.window->State.ParamRoot->WriteAnsi());
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_LoadParamFile)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SaveCommand)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_WrittenForm)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
