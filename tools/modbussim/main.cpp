// modbussim: a Modbus RTU transmitter on a pseudo-terminal. Prints the path
// to open as the serial port, then serves until it is killed (or gets
// SIGINT/SIGTERM).
#include "tools/modbussim/modbussim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {
// Set by OnSignal and read by main's loop. A volatile sig_atomic_t makes this single write from a
// handler well-defined.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

void Usage(FILE *out)
{
    std::fprintf(out,
                 "usage: modbussim [--address N] [--value F] [--battery VOLTS] [--csq N] [--flags N]\n"
                 "  --address N      slave address, 1 to 247 (default 1)\n"
                 "  --value F        measured value, registers 0016-0017 (default 1.5)\n"
                 "  --battery VOLTS  battery voltage, register 0018 in 0.01 V (default 3.60)\n"
                 "  --csq N          signal quality, register 0019 (default 23)\n"
                 "  --flags N        alarm flags, register 001A: 1 pressure, 2 battery low (default 1)\n"
                 "Prints the pseudo-terminal path, then serves until killed.\n");
}

// strtod must consume the whole text, so "" and "1.5x" both end the program with status 2.
double Number(const char *option, const char *text)
{
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    if (!*text || *end) {
        std::fprintf(stderr, "modbussim: %s needs a number, not '%s'\n", option, text);
        std::exit(2);
    }
    return v;
}

// Accepts only a whole number from 0 to 65535; "1.5", "-1" and "70000" all fail.
uint16_t Word(const char *option, const char *text)
{
    const double v = Number(option, text);
    if (v < 0 || v > 65535 || v != static_cast<long>(v)) {
        std::fprintf(stderr, "modbussim: %s needs a whole number 0 to 65535\n", option);
        std::exit(2);
    }
    return static_cast<uint16_t>(v);
}
} // namespace

int main(int argc, char **argv)
{
    int address = 1;
    float value = 1.5f;
    uint16_t battery = 360, csq = 23, flags = 1;
    // Every option except help takes exactly one value. A trailing option with no value, or an
    // unknown option, prints the usage to stderr and returns 2.
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "-h" || opt == "--help") {
            Usage(stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            Usage(stderr);
            return 2;
        }
        const char *arg = argv[++i];
        if (opt == "--address") {
            const uint16_t a = Word("--address", arg);
            if (a < 1 || a > 247) {
                std::fprintf(stderr, "modbussim: --address must be 1 to 247\n");
                return 2;
            }
            address = a;
        } else if (opt == "--value") {
            value = static_cast<float>(Number("--value", arg));
        } else if (opt == "--battery") {
            const double volts = Number("--battery", arg);
            if (volts < 0 || volts > 655.35) {
                std::fprintf(stderr, "modbussim: --battery must be 0 to 655.35\n");
                return 2;
            }
            // Volts become rounded hundredths: 3.6 gives 360.5, which truncates to 360, while
            // 0.004 gives 0.9, which truncates to 0.
            battery = static_cast<uint16_t>(volts * 100 + 0.5);
        } else if (opt == "--csq") {
            csq = Word("--csq", arg);
        } else if (opt == "--flags") {
            flags = Word("--flags", arg);
        } else {
            Usage(stderr);
            return 2;
        }
    }

    // The constructor throws std::runtime_error when openpty or libmodbus set-up fails; the catch
    // below prints it and returns 1.
    try {
        ModbusSim sim(address);
        sim.SetValue(value);
        sim.SetBattery(battery);
        sim.SetCsq(csq);
        sim.SetFlags(flags);

        // With sa_flags left at 0 there is no SA_RESTART, so pause() returns after each handled
        // signal and the loop checks g_stop again.
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);

        // The path is printed alone and flushed, so a reader can open it as soon as it sees the
        // line.
        std::printf("%s\n", sim.SlavePath().c_str());
        std::fflush(stdout);
        // Serving happens on the simulator's own thread while main just sleeps. Leaving the try
        // block destroys sim, which stops that thread.
        while (!g_stop)
            pause();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
