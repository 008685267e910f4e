/*
 * Runs a libmodbus RTU slave on the master end of a pseudo-terminal pair. The constructor opens
 * the pair, puts the slave end into raw mode, binds a libmodbus context to the master descriptor,
 * fills the register table and starts a thread that runs Serve. The destructor writes to a wake
 * pipe so Serve's poll returns, joins the thread, and only then calls Release to free the context,
 * the map and the descriptors. The register table and the request log are shared between that
 * thread and the setters and getters, all under one mutex.
 */
#include "tools/modbussim/modbussim.h"

#include <modbus.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>

// Every field starts at -1 or null until it is made, which lets Release free only what exists.
struct ModbusSim::Impl
{
    int master = -1;
    int slave = -1; // kept open so that the line stays up between openings
    // The destructor writes to end 1; Serve polls end 0.
    int wake[2] = {-1, -1};
    std::string slavePath;
    modbus_t *ctx = nullptr;
    modbus_mapping_t *map = nullptr;
    mutable std::mutex lock;
    std::vector<std::vector<uint8_t>> requests;
    std::thread thread;

    void Serve();
    void Release();
};

namespace {
[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error("modbussim: " + what + ": " + std::strerror(errno));
}
} // namespace

// Works on a partly built Impl: each resource is freed only if it is set, then reset, so a second
// call does nothing.
void ModbusSim::Impl::Release()
{
    if (ctx) {
        modbus_set_socket(ctx, -1); // the descriptors are ours to close
        modbus_free(ctx);
        ctx = nullptr;
    }
    if (map) {
        modbus_mapping_free(map);
        map = nullptr;
    }
    for (int *fd : {&master, &slave, &wake[0], &wake[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

ModbusSim::ModbusSim(int slaveAddress) : d(std::make_unique<Impl>())
{
    // openpty writes the slave's path into this buffer.
    char name[256] = {};
    if (::openpty(&d->master, &d->slave, name, nullptr, nullptr) != 0)
        Fail("openpty");
    d->slavePath = name;
    try {
        // Raw line on both ends: no echo, no line editing, every byte passes.
        termios tio{};
        if (::tcgetattr(d->slave, &tio) != 0)
            Fail("tcgetattr");
        ::cfmakeraw(&tio);
        if (::tcsetattr(d->slave, TCSANOW, &tio) != 0)
            Fail("tcsetattr");
        if (::pipe(d->wake) != 0)
            Fail("pipe");

        d->ctx = modbus_new_rtu(name, 9600, 'N', 8, 1);
        if (!d->ctx)
            Fail("modbus_new_rtu");
        // Not connected by path: libmodbus works on the master descriptor.
        modbus_set_socket(d->ctx, d->master);
        if (modbus_set_slave(d->ctx, slaveAddress) != 0)
            Fail("modbus_set_slave");
        // Only holding registers are mapped: kRegisterCount of them from address 0, with no coils,
        // discrete inputs or input registers.
        d->map = modbus_mapping_new_start_address(0, 0, 0, 0, 0, kRegisterCount, 0, 0);
        if (!d->map)
            Fail("modbus_mapping_new");
    } catch (...) {
        // Any failure above frees whatever was already made and rethrows; the thread has not
        // started yet.
        d->Release();
        throw;
    }
    // The same defaults as modbussim's main, set before the thread can answer a read.
    SetValue(1.5f);
    SetBattery(360);
    SetCsq(23);
    SetFlags(1);
    // The thread holds the raw Impl pointer; it stays valid because the destructor joins before d
    // is destroyed.
    d->thread = std::thread([impl = d.get()] { impl->Serve(); });
}

ModbusSim::~ModbusSim()
{
    const char stop = 1;
    [[maybe_unused]] ssize_t n = ::write(d->wake[1], &stop, 1);
    // The descriptors are closed only after the join, so Serve never polls a closed one.
    d->thread.join();
    d->Release();
}

void ModbusSim::Impl::Serve()
{
    uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        pollfd fds[2] = {{master, POLLIN, 0}, {wake[0], POLLIN, 0}};
        // Waits with no time-out. A signal interruption retries, and any other poll error ends the
        // thread.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any event on the wake pipe stops the loop before the master is handled.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        // rc is the request length for this slave or a broadcast, 0 for another address, and
        // negative on error.
        const int rc = modbus_receive(ctx, request);
        if (rc > 0) {
            // The reply is written and the request logged under one lock, so a setter cannot
            // change registers mid-reply and Requests() never shows a request before its reply.
            std::lock_guard<std::mutex> guard(lock);
            modbus_reply(ctx, request, rc, map);
            requests.emplace_back(request, request + rc);
        } else if (rc == 0) {
            // A frame for another slave: libmodbus now expects that slave's
            // reply and ignores the next frame within its response time-out.
            modbus_receive(ctx, request);
        } else {
            modbus_flush(ctx); // a bad frame: drop what is left of it
        }
    }
}

std::string ModbusSim::SlavePath() const
{
    return d->slavePath;
}

void ModbusSim::SetRegister(int reg, uint16_t value)
{
    // Valid registers are 0 to kRegisterCount-1; any other index throws before the lock is taken.
    if (reg < 0 || reg >= kRegisterCount)
        throw std::out_of_range("modbussim: no such register");
    std::lock_guard<std::mutex> guard(d->lock);
    d->map->tab_registers[reg] = value;
}

uint16_t ModbusSim::Register(int reg) const
{
    if (reg < 0 || reg >= kRegisterCount)
        throw std::out_of_range("modbussim: no such register");
    std::lock_guard<std::mutex> guard(d->lock);
    return d->map->tab_registers[reg];
}

void ModbusSim::SetValueBits(uint32_t bits)
{
    // The words are written directly: modbus_set_float_abcd of this libmodbus
    // swaps them.
    std::lock_guard<std::mutex> guard(d->lock);
    // The upper word comes first: 1.5f is 0x3FC00000, so register 0x16 gets 0x3FC0 and 0x17 gets
    // 0x0000.
    d->map->tab_registers[kValueRegister] = static_cast<uint16_t>(bits >> 16);
    d->map->tab_registers[kValueRegister + 1] = static_cast<uint16_t>(bits & 0xFFFF);
}

void ModbusSim::SetValue(float value)
{
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    // memcpy copies the float's bit pattern into an integer without breaking aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    SetValueBits(bits);
}

void ModbusSim::SetBattery(uint16_t hundredths)
{
    SetRegister(kBatteryRegister, hundredths);
}

void ModbusSim::SetCsq(uint16_t csq)
{
    SetRegister(kCsqRegister, csq);
}

void ModbusSim::SetFlags(uint16_t flags)
{
    SetRegister(kFlagsRegister, flags);
}

std::vector<std::vector<uint8_t>> ModbusSim::Requests() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    // Returns a copy, so the caller can read it without holding the lock.
    return d->requests;
}

size_t ModbusSim::RequestCount() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return d->requests.size();
}
