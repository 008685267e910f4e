// bench_catalogue [rounds=5]
//
// Loading and saving a generated definition file of 2000 and 20000 entries
// through the menu commands of a shown main window, as the user waits for
// them. Every entry has a label list or an ONGET snippet.
// - Load: "调入参数文件" (N5) with the open dialog answered at once, while
//   the list still holds the rows of the previous load (so the clearing is
//   timed too), until the command has returned and the window has painted.
//   Floor: reading the file and parsing the document alone, plus a bare
//   QTreeWidget on a shown window of its own cleared and filled with the
//   same texts and painted.
// - Save: "保存参数文件" (ba1) with the save dialog answered at once (the
//   values go into the document, the written form, the file). Floor: the
//   document's written form alone, plus writing those bytes to a file the
//   same safe way.
// The figures and their floors are taken in the same rounds; medians.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "common/codepage.h"
#include "catalogue/json/jsonvalue.h"
#include "catalogue/paramfile.h"
#include "catalogue/parampage.h"
#include "catalogue/sharedstate.h"
#include "tests/support/windowparts.h"
#include "tests/support/testdialogs.h"
#include "catalogue/tform1.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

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
    return TJsonValue::Parse(text)->WriteAnsi();
}

double Ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Lets the window handle what the command left queued, its repaint included.
void Paint()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool Run(int n, int rounds)
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QFile::copy(CORV_SOURCE_DIR "/examples/script.js", dir.filePath("script.js"));
    const QString path = dir.filePath("bench.txt");
    const QString out = dir.filePath("out.txt");
    const QString floorOut = dir.filePath("floor.txt");
    WriteFileSafely(path, Definition(n));
    TestDialogs dialogs;

    auto window = std::make_unique<TForm1>();
    Parts(window).Timer3->stop();
    window->show();
    Paint();
    QTreeWidget *list = Parts(window).Page1->ListView1;

    // The bare list of the floor, with the texts the program shows.
    QTreeWidget bare;
    bare.setColumnCount(list->columnCount());
    bare.resize(list->size());
    bare.show();

    std::vector<double> load, loadCommand, readFile, parse, bareList, save, written, fileWrite;
    bool ok = true;
    for (int r = 0; r <= rounds; ++r) { // round 0 leaves the rows the first timed load clears
        dialogs.fileAnswers.enqueue(path);
        QElapsedTimer t;
        t.start();
        Parts(window).N5->trigger();
        const double command = Ms(t);
        Paint();
        const double painted = Ms(t);
        if (list->topLevelItemCount() != n) {
            std::fprintf(stderr, "bench_catalogue: %d of %d entries became rows\n", list->topLevelItemCount(), n);
            ok = false;
            break;
        }

        std::vector<QStringList> texts;
        texts.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            QStringList row;
            for (int c = 0; c < list->columnCount(); ++c)
                row << list->topLevelItem(i)->text(c);
            texts.push_back(row);
        }
        if (r == 0) { // the bare list then holds rows to clear as well
            for (const QStringList &row : texts)
                bare.addTopLevelItem(new QTreeWidgetItem(row));
            continue;
        }
        load.push_back(painted);
        loadCommand.push_back(command);

        t.restart();
        const QString fileText = ReadAnsiFile(path);
        readFile.push_back(Ms(t));
        const std::shared_ptr<TJsonValue> document = TJsonValue::Parse(fileText);
        parse.push_back(Ms(t));
        t.restart();
        bare.clear();
        for (const QStringList &row : texts)
            bare.addTopLevelItem(new QTreeWidgetItem(row));
        Paint();
        bareList.push_back(Ms(t));

        dialogs.fileAnswers.enqueue(out);
        t.restart();
        Parts(window).ba1->trigger();
        save.push_back(Ms(t));
        t.restart();
        const QByteArray bytes = window->State.ParamRoot->WriteAnsi();
        written.push_back(Ms(t));
        t.restart();
        WriteFileSafely(floorOut, bytes);
        fileWrite.push_back(Ms(t));
        if (ReadFileBytes(out) != bytes) {
            std::fprintf(stderr, "bench_catalogue: the saved file is not the written form\n");
            ok = false;
            break;
        }
    }
    if (ok && !dialogs.Errors().isEmpty()) {
        std::fprintf(stderr, "bench_catalogue: error box: %s\n", qPrintable(dialogs.Errors().first()));
        ok = false;
    }
    if (ok) {
        const double loadFloor = Median(parse) + Median(bareList);
        const double saveFloor = Median(written) + Median(fileWrite);
        std::printf("%5d entries, load  \"调入参数文件\" incl. clearing %d rows, until painted %7.1f ms "
                    "(command alone %7.1f ms); floor: read+parse %6.1f ms (read %.1f) + bare list clear/fill/paint "
                    "%6.1f ms = %7.1f ms; ratio %.2f\n",
                    n, n, Median(load), Median(loadCommand), Median(parse), Median(readFile), Median(bareList),
                    loadFloor,
                    Median(load) / loadFloor);
        std::printf("%5d entries, save  \"保存参数文件\" %7.1f ms; floor: written form %6.1f ms + safe file write "
                    "%6.1f ms = %6.1f ms; ratio %.2f\n",
                    n, Median(save), Median(written), Median(fileWrite), saveFloor, Median(save) / saveFloor);
    }
    window.reset();
    QDir::setCurrent(old);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::printf("definition file through the menu commands of a shown main window, median of %d rounds:\n",
                rounds);
    bool ok = true;
    for (int n : {2000, 20000})
        ok = Run(n, rounds) && ok;
    return ok ? 0 : 1;
}
