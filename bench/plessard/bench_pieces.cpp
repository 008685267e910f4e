// Times a reply from its last byte on the line to its value line in the data
// memo, with the window's 200 ms poll running as in use: the reply (15 bytes,
// value, battery, CSQ and flags) handed over in one piece, and in 8-byte
// pieces 16 ms apart the way a USB serial adapter hands it over. Each reply
// starts at a random moment against the poll. Beside the delay: the time the
// bytes took on the line (first to last piece, and what 15 bytes take at
// 9600 baud 8N1), and how many replies gave their value line.
#include "tests/support/windowparts.h"
#include "tests/plessard/ptypair.h"
#include "plessard/switchtimer.h"
#include "plessard/unit1.h"
#include "plessard/xcomm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

const QByteArray kReply = QByteArray::fromHex("01030A3FC0000001680017000155A0");
constexpr double kLineMs = 15 * 10 * 1000.0 / 9600; // 15 bytes of 10 bits at 9600 baud

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures
{
    int replies = 0;
    int shown = 0;
    double lineMs = 0; // first to last piece, the mean
    std::vector<double> delayMs;
};

// pieceBytes 0: the reply in one piece.
Figures Run(int replies, int pieceBytes, int pieceGapMs)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    PtyPair pty;
    TForm1 form;
    form.show();
    Parts(form).Edit1->setText(pty.SlavePath());
    form.Button6Click();
    Parts(form).exinfo->setChecked(true);

    Figures f;
    f.replies = replies;
    // The moment the value line comes into the (emptied) data memo.
    QTextDocument *memo = Parts(form).Memo2->document();
    bool shown = false;
    Clock::time_point shownAt;
    QObject::connect(memo, &QTextDocument::contentsChanged, &form, [&] {
        if (!shown && !memo->isEmpty()) {
            shown = true;
            shownAt = Clock::now();
        }
    });
    std::mt19937 random(11);
    double lineSum = 0;
    for (int i = 0; i < replies; ++i) {
        shown = false;
        form.Button1Click();
        if (pty.Read(8).size() != 8)
            break;
        const int startUs = int(random() % (TForm1::kPollMs * 1000));
        std::atomic<bool> written{false};
        Clock::time_point first;
        Clock::time_point last;
        std::thread device([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(startUs));
            const int step = pieceBytes > 0 ? pieceBytes : int(kReply.size());
            for (qsizetype at = 0; at < kReply.size(); at += step) {
                if (at > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(pieceGapMs));
                const Clock::time_point now = Clock::now();
                pty.Write(kReply.mid(at, step));
                if (at == 0)
                    first = now;
                last = now;
            }
            written = true;
        });
        QElapsedTimer waited;
        waited.start();
        while ((!written || !shown) && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        device.join();
        // Let whatever else the reply gives (lines cut short) come as well.
        for (QElapsedTimer t; !t.isValid() || t.elapsed() < 50;) {
            if (!t.isValid())
                t.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        lineSum += Ms(last - first);
        if (shown) {
            ++f.shown;
            f.delayMs.push_back(Ms(shownAt - last));
        }
        // The record's saves stay small: each reply into an empty memo.
        Parts(form).Memo2->clear();
        shown = false;
        while (Parts(form).XComm1->BytesWaiting() > 0 && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    f.lineMs = replies > 0 ? lineSum / replies : 0;
    QDir::setCurrent(QDir::tempPath());
    return f;
}

void Print(const char *what, Figures f)
{
    std::sort(f.delayMs.begin(), f.delayMs.end());
    const auto at = [&f](double q) {
        return f.delayMs.empty() ? 0.0 : f.delayMs[std::min(f.delayMs.size() - 1, size_t(q * f.delayMs.size()))];
    };
    double sum = 0;
    for (double d : f.delayMs)
        sum += d;
    std::printf("%-26s %5d/%-5d %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f\n", what, f.shown, f.replies,
                f.delayMs.empty() ? 0.0 : f.delayMs.front(), at(0.5), f.delayMs.empty() ? 0.0 : sum / double(f.delayMs.size()),
                f.delayMs.empty() ? 0.0 : f.delayMs.back(), f.lineMs, kLineMs);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int replies = argc > 1 ? std::max(1, atoi(argv[1])) : 40;
    std::printf("last byte on the line to the value line, ms; the poll runs every %d ms\n", TForm1::kPollMs);
    std::printf("%-26s %11s %10s %10s %10s %10s %10s %10s\n", "reply", "shown", "min", "median", "mean", "max",
                "pieces_ms", "9600_ms");
    Print("one piece", Run(replies, 0, 0));
    Print("8-byte pieces 16 ms apart", Run(replies, 8, 16));
    return 0;
}
