// Times one tick of the reply poll (read the waiting reply, decode it, add the
// value line to the data memo and the log, bring DataLog.txt up to date) with
// 100, 10000 and 100000 lines already in the data memo. A second column times
// the same tick when the memo was edited before it, which forces the whole
// record to be rewritten.
#include "plessard/datarecord.h"
#include "tests/support/windowparts.h"
#include "tests/plessard/ptypair.h"
#include "plessard/unit1.h"
#include "plessard/switchtimer.h"
#include "plessard/xcomm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
const QByteArray kReply = QByteArray::fromHex("01030A3FC0000001680017000155A0");

struct Figures
{
    double median = 0, mean = 0, max = 0; // microseconds
};

Figures Summarise(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    Figures f;
    f.median = us[us.size() / 2];
    double sum = 0;
    for (double v : us)
        sum += v;
    f.mean = sum / double(us.size());
    f.max = us.back();
    return f;
}

bool WaitForReply(TForm1 &form, const PtyPair &pty)
{
    if (!pty.Write(kReply))
        return false;
    QElapsedTimer t;
    t.start();
    while (Parts(form).XComm1->BytesWaiting() < kReply.size()) {
        if (t.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// ticks: how many ticks to time; edit: a user edit before each tick.
Figures Run(int lines, int ticks, bool edit, bool *consistent)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    PtyPair pty;
    TForm1 form;
    Parts(form).Timer1->SetEnabled(false);
    form.show();
    Parts(form).Edit1->setText(pty.SlavePath());
    form.Button6Click();
    form.Button1Click(); // the request the replies answer

    QStringList prefill;
    prefill.reserve(lines);
    for (int i = 0; i < lines; ++i)
        prefill << QStringLiteral("[2024/1/5 13:04:05] 01号变送器  液位/压力数值= 1.50 电池电压= 3.60V "
                                  "信号质量CSQ=23 压力报警！ #%1")
                       .arg(i);
    Parts(form).Memo2->setPlainText(prefill.join(QLatin1Char('\n')));
    // One tick to write the record as it stands (a whole rewrite).
    WaitForReply(form, pty);
    form.Timer1Timer();

    std::vector<double> us;
    for (int i = 0; i < ticks; ++i) {
        if (edit) {
            QTextCursor c(Parts(form).Memo2->document());
            c.insertText(QStringLiteral("x"));
        }
        if (!WaitForReply(form, pty))
            break;
        QElapsedTimer t;
        t.start();
        form.Timer1Timer();
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    QFile f(QStringLiteral("DataLog.txt"));
    *consistent = f.open(QIODevice::ReadOnly) && f.readAll() == Parts(form).DataRecord->WholeText();
    QDir::setCurrent(QDir::tempPath());
    return us.empty() ? Figures{} : Summarise(us);
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("%-8s %-8s %12s %12s %12s  %s\n", "lines", "save", "median_us", "mean_us", "max_us", "file==memo");
    for (int lines : {100, 10000, 100000}) {
        for (bool edit : {false, true}) {
            const int ticks = edit && lines == 100000 ? 20 : 200;
            bool consistent = false;
            const Figures f = Run(lines, ticks, edit, &consistent);
            std::printf("%-8d %-8s %12.1f %12.1f %12.1f  %s\n", lines, edit ? "rewrite" : "append", f.median,
                        f.mean, f.max, consistent ? "yes" : "NO");
            std::fflush(stdout);
        }
    }
    return 0;
}
