// dtusim: a simulated DTU for trying the configuration program without a
// device. With --pty it prints "PTY /dev/pts/N" as its first line; with
// --tcp it then prints "TCP address:port". It serves until SIGINT or SIGTERM.
#include "tools/dtusim/dtusim.h"
#include "link/frame.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The self-pipe that carries SIGINT and SIGTERM into the Qt event loop: OnSignal writes to end 1,
// and the QSocketNotifier in main watches end 0. Both ends stay -1 until main creates the pipe.
int signalPipe[2] = {-1, -1};

// Only write() is called here because it is async-signal-safe. The byte's value is never read; its
// arrival alone wakes the notifier. A failed write is ignored.
void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// Reports a bad option or a failed set-up on stderr and ends the process with status 2 without
// returning to the caller. std::exit does not run the destructors of main's locals, so a DtuSim
// already built is not torn down on this path.
[[noreturn]] void Fail(const QString &message)
{
    std::fprintf(stderr, "dtusim: %s\n", qPrintable(message));
    std::exit(2);
}

// "all" -> -1, else a count of 0 or more.
int CountOption(const QCommandLineParser &p, const QString &name)
{
    // An option that is left out means no refusal and gives 0. For example "--refuse-mode all"
    // gives -1, "--refuse-mode 3" gives 3, and "-1" or "x" fails.
    if (!p.isSet(name))
        return 0;
    const QString v = p.value(name);
    if (v == QLatin1String("all"))
        return -1;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok || n < 0)
        Fail(QStringLiteral("--%1 takes a count or \"all\"").arg(name));
    return n;
}

// Returns fallback when the option is absent; otherwise the value must parse as an int from 0 to
// max inclusive, or the program fails. For example "--port 70000" with max 65535 fails.
int NumberOption(const QCommandLineParser &p, const QString &name, int fallback, int max)
{
    if (!p.isSet(name))
        return fallback;
    bool ok = false;
    const int n = p.value(name).toInt(&ok);
    if (!ok || n < 0 || n > max)
        Fail(QStringLiteral("--%1 takes a number from 0 to %2").arg(name).arg(max));
    return n;
}

// Spaces are removed first, so "AA 55" and "AA55" give the same two bytes. An absent option yields
// an empty string, which passes both checks. An odd count such as "ABC" fails.
QByteArray HexOption(const QCommandLineParser &p, const QString &name)
{
    QString v = p.value(name);
    v.remove(QLatin1Char(' '));
    for (QChar c : v)
        if (!c.isDigit() && !(c.toUpper() >= QChar('A') && c.toUpper() <= QChar('F')))
            Fail(QStringLiteral("--%1 takes hex digits").arg(name));
    if (v.size() % 2 != 0)
        Fail(QStringLiteral("--%1 takes an even number of hex digits").arg(name));
    return HexTextToBytes(v);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dtusim"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulated DTU for the configuration program."));
    p.addHelpOption();
    p.addOptions({
        {QStringLiteral("pty"), QStringLiteral("Serve on a new pseudo-terminal; prints its path.")},
        {QStringLiteral("serial"), QStringLiteral("Serve on a serial port."), QStringLiteral("DEV")},
        {QStringLiteral("baud"), QStringLiteral("Baud rate of --serial (57600)."), QStringLiteral("N")},
        {QStringLiteral("tcp"), QStringLiteral("Listen for the maintenance link on this address."), QStringLiteral("ADDR")},
        {QStringLiteral("port"), QStringLiteral("TCP port (8888)."), QStringLiteral("N")},
        {QStringLiteral("access-code"), QStringLiteral("Six-digit access code of the TCP link (807394)."), QStringLiteral("CODE")},
        {QStringLiteral("params"), QStringLiteral("Parameter file: CMDID=HEX lines, optional [ex] section."), QStringLiteral("FILE")},
        {QStringLiteral("script-words"), QStringLiteral("Command words: NAME=HEX lines or a user script; PREFIX=HEX."), QStringLiteral("FILE")},
        {QStringLiteral("answer-hex"), QStringLiteral("Answer unframed bytes in work mode 0 with these bytes instead of an echo."), QStringLiteral("HEX")},
        {QStringLiteral("silent"), QStringLiteral("Fault: answer nothing.")},
        {QStringLiteral("refuse-mode"), QStringLiteral("Fault: refuse the first K mode switches, or all."), QStringLiteral("K|all")},
        {QStringLiteral("refuse-writes"), QStringLiteral("Fault: refuse the first K parameter writes, or all."), QStringLiteral("K|all")},
        {QStringLiteral("corrupt-checksum"), QStringLiteral("Fault: send replies with a wrong checksum.")},
        {QStringLiteral("stray"), QStringLiteral("Fault: send these bytes before every reply."), QStringLiteral("HEX")},
        {QStringLiteral("piece-size"), QStringLiteral("Fault: send replies in pieces of N bytes."), QStringLiteral("N")},
        {QStringLiteral("piece-gap"), QStringLiteral("Fault: pause between pieces, ms."), QStringLiteral("MS")},
        {QStringLiteral("delay"), QStringLiteral("Fault: pause before every reply, ms."), QStringLiteral("MS")},
        {QStringLiteral("flood"), QStringLiteral("Fault: keep sending filler bytes.")},
    });
    // process() handles --help and unknown options itself and exits before any of the set-up
    // below.
    p.process(app);

    // Set up before anything is printed, so a caller may stop us as soon as
    // it has read the first line.
    if (::pipe(signalPipe) != 0)
        Fail(QStringLiteral("pipe failed"));
    // Both signals go to OnSignal, which only queues a byte. The actual quit happens later, on the
    // event loop.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // When the byte arrives, quit() ends app.exec(), main returns, and the destructor of sim
    // closes every link.
    QSocketNotifier quit(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    // At least one link is required; any combination of them may be given.
    if (!p.isSet(QStringLiteral("pty")) && !p.isSet(QStringLiteral("serial")) && !p.isSet(QStringLiteral("tcp")))
        Fail(QStringLiteral("give --pty, --serial DEV and/or --tcp ADDR"));

    // The device gets its params, words and faults before any link is opened, so even the first
    // request sees them.
    DtuSim sim;
    QString error;
    if (p.isSet(QStringLiteral("params")) && !sim.Device().LoadParamsFile(p.value(QStringLiteral("params")), &error))
        Fail(error);
    // The file is read whole as UTF-8; an open or parse error is reported with the file name in
    // front.
    if (p.isSet(QStringLiteral("script-words"))) {
        QFile file(p.value(QStringLiteral("script-words")));
        if (!file.open(QIODevice::ReadOnly))
            Fail(file.fileName() + QStringLiteral(": ") + file.errorString());
        DtuWords words;
        if (!ParseWordsText(QString::fromUtf8(file.readAll()), &words, &error))
            Fail(file.fileName() + QStringLiteral(": ") + error);
        sim.Device().SetWords(words);
    }
    if (p.isSet(QStringLiteral("answer-hex")))
        sim.Device().SetTransparentAnswer(HexOption(p, QStringLiteral("answer-hex")));

    // An absent option yields 0, false or an empty byte array, which switches that fault off. A
    // CountOption result of -1 means refuse every time.
    DtuFaults faults;
    faults.silent = p.isSet(QStringLiteral("silent"));
    faults.refuseModeSwitches = CountOption(p, QStringLiteral("refuse-mode"));
    faults.refuseWrites = CountOption(p, QStringLiteral("refuse-writes"));
    faults.corruptChecksum = p.isSet(QStringLiteral("corrupt-checksum"));
    faults.strayBytes = HexOption(p, QStringLiteral("stray"));
    // Upper bounds: a piece size of at most 65535 bytes, and a gap or delay of at most 600000 ms.
    faults.pieceSize = NumberOption(p, QStringLiteral("piece-size"), 0, 65535);
    faults.pieceGapMs = NumberOption(p, QStringLiteral("piece-gap"), 0, 600000);
    faults.replyDelayMs = NumberOption(p, QStringLiteral("delay"), 0, 600000);
    faults.flood = p.isSet(QStringLiteral("flood"));
    sim.SetFaults(faults);

    // The code must be exactly six ASCII digits; "80739" and "80739x" both fail.
    if (p.isSet(QStringLiteral("access-code"))) {
        const QByteArray code = p.value(QStringLiteral("access-code")).toLatin1();
        bool digits = code.size() == 6;
        for (char c : code)
            digits = digits && c >= '0' && c <= '9';
        if (!digits)
            Fail(QStringLiteral("--access-code takes six digits"));
        sim.SetAccessCode(code);
    }

    if (p.isSet(QStringLiteral("pty"))) {
        if (!sim.OpenPty(&error))
            Fail(error);
        // Printed and flushed at once, so a caller reading the first line can open the slave while
        // the other links are still being set up.
        std::printf("PTY %s\n", qPrintable(sim.SlavePath()));
        std::fflush(stdout);
    }
    if (p.isSet(QStringLiteral("serial"))) {
        // --baud is read only together with --serial; the default is 57600 and the maximum
        // 4000000.
        const int baud = NumberOption(p, QStringLiteral("baud"), 57600, 4000000);
        if (!sim.OpenSerial(p.value(QStringLiteral("serial")), baud, &error))
            Fail(error);
    }
    if (p.isSet(QStringLiteral("tcp"))) {
        // A host name instead of a numeric address gives a null QHostAddress and fails.
        const QHostAddress address(p.value(QStringLiteral("tcp")));
        if (address.isNull())
            Fail(QStringLiteral("--tcp takes an IP address"));
        // Port 0 is accepted; the line below then prints the port that was actually bound, taken
        // from TcpPort().
        const quint16 port = quint16(NumberOption(p, QStringLiteral("port"), 8888, 65535));
        if (!sim.StartTcp(address, port, &error))
            Fail(error);
        std::printf("TCP %s:%u\n", qPrintable(address.toString()), unsigned(sim.TcpPort()));
        std::fflush(stdout);
    }

    return app.exec();
}
