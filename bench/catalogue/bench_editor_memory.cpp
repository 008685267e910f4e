// bench_editor_memory [keys=6000]
//
// The memory that typing into one value editor takes: a shown main window,
// one row without a length limit (ONLIST "Length=0;", SetStr()), and
// characters typed key by key into GEdit as key events. Prints the heap in
// use (glibc's mallinfo2) that the typing has added after 1000, 3000 and
// 6000 keys (or up to the number given), beside what the text itself takes.
// The line edit's own undo history (one small record per key) is part of the
// figure; the floor is a bare QLineEdit on a window of its own typed the same
// way.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "catalogue/paramlists.h"
#include "catalogue/parampage.h"
#include "catalogue/sharedstate.h"
#include "catalogue/tform1.h"
#include "catalogue/valueeditors.h"
#include "tests/support/testdialogs.h"
#include "tests/support/windowparts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Bytes of the heap in use; -1 where the C library does not tell.
long long HeapInUse()
{
#if defined(__GLIBC__)
    return static_cast<long long>(mallinfo2().uordblks);
#else
    return -1;
#endif
}

void TypeKey(QLineEdit *edit, char c)
{
    const QString text(QLatin1Char{c});
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (c - 'a'), Qt::NoModifier, text);
    QApplication::sendEvent(edit, &release);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int keys = argc > 1 ? std::max(1, atoi(argv[1])) : 6000;

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QFile::copy(CORV_SOURCE_DIR "/examples/script.js", dir.filePath("script.js"));
    TestDialogs dialogs;
    auto window = std::make_unique<TForm1>();
    Parts(window).Timer3->stop();
    window->State.MainChannel = 1;
    window->State.CurChannel = 1;
    window->show();
    QCoreApplication::processEvents();
    Parts(window).ParamLists->AddParamRow("0001", "参数", "HEX:", QString(), "Length=0;", "GetStr()", "SetStr()");
    QTreeWidget *list = Parts(window).Page1->ListView1;
    list->setCurrentItem(list->topLevelItem(0));
    QLineEdit *edit = Parts(window).Editors->GEdit;
    if (edit->isHidden() || !edit->text().isEmpty()) {
        std::fprintf(stderr, "bench_editor_memory: the row shows no empty text editor\n");
        return 1;
    }
    edit->setFocus();
    QCoreApplication::processEvents();

    std::vector<int> marks;
    for (int mark : {1000, 3000, 6000, keys})
        if (mark <= keys && (marks.empty() || mark > marks.back()))
            marks.push_back(mark);
    // The heap in use that typing into `target` has added at each mark;
    // empty when the text does not grow key by key.
    const auto measure = [&marks](QLineEdit *target) {
        std::vector<long long> added;
        const long long start = HeapInUse();
        int typed = 0;
        for (int mark : marks) {
            for (; typed < mark; ++typed)
                TypeKey(target, char('a' + typed % 26));
            QCoreApplication::processEvents();
            if (target->text().size() != typed) {
                std::fprintf(stderr, "bench_editor_memory: %lld characters in the editor after %d keys\n",
                             static_cast<long long>(target->text().size()), typed);
                return std::vector<long long>();
            }
            added.push_back(HeapInUse() - start);
        }
        return added;
    };
    const std::vector<long long> added = measure(edit);
    QLineEdit bare;
    bare.show();
    bare.setFocus();
    QCoreApplication::processEvents();
    const std::vector<long long> floor = measure(&bare);
    if (added.empty() || floor.empty())
        return 1;
    std::printf("typing into one value editor without a length limit, heap in use added:\n");
    if (HeapInUse() < 0) {
        std::printf("not measured (no mallinfo2)\n");
        return 0;
    }
    for (size_t i = 0; i < marks.size(); ++i)
        std::printf("%5d keys: %8.2f MB; floor: a bare line edit %6.2f MB (the text itself %.3f MB)\n", marks[i],
                    double(added[i]) / 1e6, double(floor[i]) / 1e6, double(marks[i]) * 2 / 1e6);
    if (!dialogs.Errors().isEmpty()) {
        std::fprintf(stderr, "bench_editor_memory: error box: %s\n", qPrintable(dialogs.Errors().first()));
        return 1;
    }
    return 0;
}
