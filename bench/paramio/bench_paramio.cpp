// What reading and writing parameters cost on top of the protocol, against
// the simulated DTU on a pseudo-terminal.
//
// Every reply wait ends only after 41 empty polls 10 ms apart (about 410 ms
// of silence), and its first phase polls every 100 ms. The benchmark times,
// in alternating rounds so that both see the same load:
// - the floor, the bare exchange (TCommandSet::RequestParams): frame, send,
//   the wait with its silence, nothing else;
// - the whole "读取" for 200 parameters in one request, from the click until
//   the window has painted the values; its difference to the floor is what
//   the program adds: checking the reply, splitting it, showing the 200
//   values through their display snippets, the texts, the repaint;
// - that display work alone, without any wait, on the captured reply and
//   through the same path as the read: the reply checks, one caption index
//   of the list (ParamValueShower) and the split.
// Then a batch write ("批量写参数") over 50 rows beside the bare exchange per
// row (SetParamRaw).
// Usage: bench_paramio [rounds]   (default 5)
#include "link/commandset.h"
#include "tools/dtusim/dtusim.h"
#include "link/linkpanel.h"
#include "catalogue/paramfile.h"
#include "tests/catalogue/paramfixture.h"
#include "catalogue/paramlists.h"
#include "catalogue/parampage.h"
#include "catalogue/paramreply.h"
#include "catalogue/scriptengine.h"
#include "tests/support/windowparts.h"
#include "tests/support/testdialogs.h"
#include "catalogue/tform1.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace paramtest;

namespace {

constexpr int kReadRows = 200;
constexpr int kWriteRows = 50;
constexpr double kSilenceMs = 410.0;

QList<DefRow> Rows(int count)
{
    QList<DefRow> rows;
    for (int i = 0; i < count; ++i) {
        const QString id = ByteToHex((0x100 + i) >> 8) + ByteToHex((0x100 + i) & 0xFF);
        rows << DefRow{id, QStringLiteral("参数%1").arg(i), "HEX:0000", "", "Length=5;Mask='0123456789';",
                       "GetInt()", "SetInt(2)"};
    }
    return rows;
}

QString DeviceValues(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("%1=%2\n").arg(0x100 + i, 4, 16, QLatin1Char('0')).arg(i * 7 % 65536, 4, 16, QLatin1Char('0'));
    return text;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

bool Fail(const char *what)
{
    std::fprintf(stderr, "bench_paramio: %s\n", what);
    return false;
}

bool Run(int rounds)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QFile::copy(CORV_SOURCE_DIR "/examples/script.js", dir.filePath("script.js"));
    TestDialogs dialogs;

    QString error;
    std::unique_ptr<DtuSim> sim = DtuSim::StartPty(&error);
    if (!sim || !sim->Device().LoadParamsText(DeviceValues(kReadRows), &error))
        return Fail(qPrintable(error));

    TForm1 w;
    w.show();
    if (!WriteFile(dir.filePath("read.txt"), DefinitionText(Rows(kReadRows))))
        return Fail("cannot write the definition file");
    Parts(w).ParamFile->LoadParamFile(dir.filePath("read.txt"));
    Parts(w).LinkPanel1->Edit1->setText(sim->SlavePath());
    Parts(w).LinkPanel1->Button3Click();
    if (!w.Channel.Serial.IsOpen() || Parts(w).Page1->ListView1->topLevelItemCount() != kReadRows)
        return Fail("set-up failed");
    const QByteArray ids = w.State.ParamIdList;

    // Read: the bare exchange and the whole command, in turn.
    std::vector<double> bareRead, fullRead;
    QByteArray reply;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        reply = Parts(w).Commands->RequestParams(ids);
        bareRead.push_back(Ms(t));
        t.restart();
        Parts(w).Page1->btRead->click();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(); // the repaint of the list
        fullRead.push_back(Ms(t));
    }
    if (ParamRow::Sub(Parts(w).Page1->ListView1->topLevelItem(kReadRows - 1), ParamRow::kDisplay)
        != QString::number((kReadRows - 1) * 7))
        return Fail("the read did not show the values");

    // The same display work without a wait, the way the read does it.
    const int offlineRounds = 50;
    std::vector<double> offline;
    QElapsedTimer t;
    for (int r = 0; r < offlineRounds; ++r) {
        t.restart();
        const quint8 commandByte =
            ReplyCommandByte(w.State.ScriptEngine->Eval(QStringLiteral("GetCmd(\"CMD_REPLYCONFIG\");")));
        const TParamReplyCheck check = CheckParamReply(reply, commandByte, int(w.State.CmdPrefix.size()));
        if (check.fault)
            return Fail("the captured reply does not check");
        const auto show = Parts(w).ParamLists->ParamValueShower();
        SplitParamEntries(check.entries, [&show](quint16 id, const QByteArray &value) { show(id, value); });
        offline.push_back(Ms(t));
    }

    // Write: a batch over 50 rows, then the bare exchange per row.
    Parts(w).Page1->ListView1->clear();
    if (!WriteFile(dir.filePath("write.txt"), DefinitionText(Rows(kWriteRows))))
        return Fail("cannot write the definition file");
    Parts(w).ParamFile->LoadParamFile(dir.filePath("write.txt"));
    sim->ClearRequests();
    t.restart();
    Parts(w).N4->trigger();
    const double batch = Ms(t);
    if (sim->Requests().size() != kWriteRows)
        return Fail("the batch did not write every row");
    double bareWrite = 0;
    const int bareWrites = 10;
    for (int r = 0; r < bareWrites; ++r) {
        t.restart();
        Parts(w).Commands->SetParamRaw(quint16(0x100 + r), QByteArray("\x00\x01", 2));
        bareWrite += Ms(t);
    }
    bareWrite /= bareWrites;
    const double perRow = batch / kWriteRows;

    std::printf("read of %d parameters in one request (median of %d rounds):\n", kReadRows, rounds);
    std::printf("  whole \"读取\", click until painted          %8.1f ms\n", Median(fullRead));
    std::printf("  floor: bare exchange (frame, send, wait)  %8.1f ms  (%.1f ms beyond the %.0f ms silence)\n",
                Median(bareRead), Median(bareRead) - kSilenceMs, kSilenceMs);
    std::printf("  added by the program per reply            %8.1f ms\n", Median(fullRead) - Median(bareRead));
    std::printf("  of which checks, index, split, %d displays (no wait, median of %d) %.2f ms\n", kReadRows,
                offlineRounds, Median(offline));
    std::printf("batch write of %d rows:\n", kWriteRows);
    std::printf("  whole batch                               %8.1f ms  (%.1f ms per row)\n", batch, perRow);
    std::printf("  bare exchange per row                     %8.1f ms  (%.1f ms beyond the silence)\n", bareWrite,
                bareWrite - kSilenceMs);
    std::printf("  added by the program per row              %8.1f ms\n", perRow - bareWrite);
    return dialogs.calls.isEmpty() || Fail("a dialog was shown");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;
    return Run(rounds) ? 0 : 1;
}
