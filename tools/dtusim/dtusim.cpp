/*
 * Runs the simulated device's byte I/O on a thread of its own. SimThread starts a QThread whose
 * run() builds a SimWorker, which owns the links (a pty pair, serial ports, accepted TCP
 * connections) and the flood timer. Each SimLink gathers the bytes read from its peer, passes them
 * to the shared DtuDevice's Process, and sends the outputs either at once or through a
 * time-ordered schedule that applies the delay and piece faults, ending in the subclass's
 * WriteRaw. DtuSim calls that touch the worker go through SimThread::Call, which blocks until they
 * have run on the I/O thread. Calls that only touch the device go straight to DtuDevice, which
 * locks itself.
 */
#include "tools/dtusim/dtusim.h"
#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Counts every TcpLink, authorised or not; connections beyond this are aborted as soon as they are
// taken from the server.
constexpr int kMaxTcpConnections = 16;
// Each wakeup reads at most this many chunks of DtuSim::kReadChunk. The serial and TCP links pick
// up the rest with a zero-delay timer.
constexpr int kMaxChunksPerWakeup = 16; // so a flooding peer cannot starve the other links
} // namespace

class SimWorker;

// One byte path to the peer, with its own input buffer and output schedule.
class SimLink : public QObject
{
public:
    // The worker is the QObject parent, so a link is deleted with the worker or through
    // RemoveLink's deleteLater.
    explicit SimLink(SimWorker *worker);

    // Bytes read from the peer (at most DtuSim::kReadChunk at a time).
    void Received(const QByteArray &chunk);
    // Output of the device: framed replies get the delay and piece faults.
    void Send(const QByteArray &bytes, bool framed);
    // Filler of the flood fault; dropped when the peer does not keep up.
    void Flood(const QByteArray &filler);

    // The flood timer only feeds links that return true; TcpLink returns false until the access
    // code has been accepted.
    virtual bool Ready() const { return true; } // serving the device protocol
    qsizetype InputSize() const { return input_.size(); }
    // Counts bytes the system has not yet taken plus bytes still waiting in the schedule.
    qsizetype OutputSize() const { return qsizetype(Pending()) + scheduledBytes_; }

protected:
    // Bytes accepted for the peer and not yet handed to the system.
    virtual qint64 Pending() const = 0;
    // Hands bytes to the system or queues them; the caller checked room.
    virtual void WriteRaw(const QByteArray &bytes) = 0;

    SimWorker *worker_;

private:
    void Process(bool flushPartial);
    void Emit(const QByteArray &bytes);
    void Pump();

    // A piece of output waiting for its due time; pieces in schedule_ are in send order with due
    // times that never decrease.
    struct Scheduled
    {
        qint64 due; // microseconds on the worker's clock
        QByteArray bytes;
    };
    QByteArray input_;
    QTimer quiet_;
    QTimer pump_;
    std::deque<Scheduled> schedule_;
    // The sum of the bytes in schedule_, kept in step by Send and Pump and limited by
    // DtuSim::kMaxScheduled.
    qsizetype scheduledBytes_ = 0;
    // Due time of the last queued piece; a later output never gets an earlier due time, even when
    // it has no delay of its own.
    qint64 lastDue_ = 0;
};

class SimWorker : public QObject
{
public:
    // The filler is the text repeated and then cut to exactly DtuSim::kFloodChunk bytes, so every
    // flood write has the same size.
    explicit SimWorker(DtuDevice *device) : device_(device)
    {
        clock_.start();
        const QByteArray text = "FLOOD 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n";
        while (filler_.size() < DtuSim::kFloodChunk)
            filler_.append(text);
        filler_.truncate(DtuSim::kFloodChunk);
        flood_.setInterval(DtuSim::kFloodIntervalMs);
        connect(&flood_, &QTimer::timeout, this, [this] {
            for (SimLink *link : links_)
                if (link->Ready())
                    link->Flood(filler_);
        });
    }

    DtuDevice *Device() const { return device_; }
    // The time base for Scheduled::due and for the pump timer's wait.
    qint64 NowUs() const { return clock_.nsecsElapsed() / 1000; }

    void AddLink(SimLink *link) { links_.push_back(link); }
    // An unknown link is ignored, so a second removal of the same link does nothing; deleteLater
    // is needed because this is called from the link's own signal handlers.
    void RemoveLink(SimLink *link)
    {
        const auto it = std::find(links_.begin(), links_.end(), link);
        if (it == links_.end())
            return;
        links_.erase(it);
        link->deleteLater();
    }

    // Only peaks are kept here; they never shrink.
    void NoteSizes(const SimLink *link)
    {
        stats_.inputPeak = std::max(stats_.inputPeak, link->InputSize());
        stats_.outputPeak = std::max(stats_.outputPeak, link->OutputSize());
    }
    void NoteDropped(qsizetype bytes) { stats_.droppedOutput += bytes; }
    void NoteFlood(qsizetype bytes) { stats_.floodBytes += bytes; }

    // Starting only when inactive keeps a repeated SetFaults with flood on from restarting the
    // interval.
    void ApplyFlood(bool on)
    {
        if (on && !flood_.isActive())
            flood_.start();
        else if (!on)
            flood_.stop();
    }

    bool OpenPty(QString *path, QString *error);
    bool OpenSerial(const QString &device, qint32 baudRate, QString *error);
    bool StartTcp(const QHostAddress &address, quint16 port, QString *error);
    void SetAccessCode(const QByteArray &code) { accessCode_ = code; }
    QByteArray AccessCode() const { return accessCode_; }
    quint16 TcpPort() const { return server_ ? server_->serverPort() : 0; }

    void TcpAccepted() { ++stats_.tcpAccepted; }
    void TcpRejected() { ++stats_.tcpRejected; }

    // A copy of the counters plus, at this moment, the largest input buffer and the largest output
    // queue over all links (maxima, not sums).
    DtuSim::IoStats Stats() const
    {
        DtuSim::IoStats s = stats_;
        for (const SimLink *link : links_) {
            s.inputBuffer = std::max(s.inputBuffer, link->InputSize());
            s.outputQueue = std::max(s.outputQueue, link->OutputSize());
        }
        s.tcpConnections = tcpConnections();
        return s;
    }

private:
    int tcpConnections() const;

    DtuDevice *device_;
    QElapsedTimer clock_;
    // Raw pointers; the QObject parent owns the links, and RemoveLink erases one here before
    // deleting it later.
    std::vector<SimLink *> links_; // children of this object
    QTcpServer *server_ = nullptr;
    // The bytes each TCP peer must send first before its data reaches the device.
    QByteArray accessCode_ = "807394";
    QTimer flood_;
    QByteArray filler_;
    DtuSim::IoStats stats_;
};

// ---- SimLink -----------------------------------------------------------------

SimLink::SimLink(SimWorker *worker) : QObject(worker), worker_(worker)
{
    // When no new bytes arrive for DtuSim::kQuietFlushMs, Process(true) gives up the incomplete
    // frame so its bytes count as unframed.
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, [this] { Process(true); });
    pump_.setSingleShot(true);
    // A precise timer so reply delays and piece gaps of a few milliseconds are kept.
    pump_.setTimerType(Qt::PreciseTimer);
    connect(&pump_, &QTimer::timeout, this, [this] { Pump(); });
}

void SimLink::Received(const QByteArray &chunk)
{
    input_.append(chunk);
    worker_->NoteSizes(this);
    Process(false);
}

void SimLink::Process(bool flushPartial)
{
    // The device consumes complete frames and unframed bytes from the front of input_ in place;
    // outputs are sent in the order given.
    const QList<DtuDevice::Output> outputs = worker_->Device()->Process(input_, flushPartial);
    for (const DtuDevice::Output &o : outputs)
        Send(o.bytes, o.framed);
    // Restarted on every call that leaves bytes behind, so the flush comes only after a quiet gap;
    // an empty buffer needs no flush.
    if (input_.isEmpty())
        quiet_.stop();
    else
        quiet_.start(DtuSim::kQuietFlushMs);
}

void SimLink::Send(const QByteArray &bytes, bool framed)
{
    if (bytes.isEmpty())
        return;
    // Faults are read once, so all pieces of one output use the same settings.
    const DtuFaults faults = worker_->Device()->Faults();
    const int delay = framed ? std::max(0, faults.replyDelayMs) : 0;
    const int pieceSize = framed ? std::max(0, faults.pieceSize) : 0;
    // The direct path needs an empty schedule too, otherwise an undelayed echo would overtake a
    // reply that is still waiting.
    if (delay == 0 && pieceSize == 0 && schedule_.empty()) {
        Emit(bytes);
        return;
    }
    // The whole output is dropped, never a part of it, and counted as dropped output.
    if (scheduledBytes_ + bytes.size() > DtuSim::kMaxScheduled) {
        worker_->NoteDropped(bytes.size());
        return;
    }
    // Output keeps its order: nothing overtakes a reply that waits.
    qint64 due = std::max(worker_->NowUs() + qint64(delay) * 1000, lastDue_);
    // Without the piece fault the whole output is a single piece.
    const qsizetype step = pieceSize > 0 ? pieceSize : bytes.size();
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        schedule_.push_back({due, bytes.mid(at, step)});
        lastDue_ = due;
        due += qint64(std::max(0, faults.pieceGapMs)) * 1000;
    }
    scheduledBytes_ += bytes.size();
    worker_->NoteSizes(this);
    // Pieces already due, such as those of an output without delay queued behind nothing late, go
    // out right away.
    Pump();
}

void SimLink::Pump()
{
    const qint64 now = worker_->NowUs();
    // Pieces leave in queue order through Emit, which can still drop one when the system queue is
    // full.
    while (!schedule_.empty() && schedule_.front().due <= now) {
        const QByteArray bytes = schedule_.front().bytes;
        schedule_.pop_front();
        scheduledBytes_ -= bytes.size();
        Emit(bytes);
    }
    if (!schedule_.empty())
        pump_.start(int((schedule_.front().due - now + 999) / 1000)); // never early
}

void SimLink::Emit(const QByteArray &bytes)
{
    // The check is against the bytes the system has not yet taken; a piece that would push them
    // past DtuSim::kMaxOutputQueue is dropped whole.
    if (Pending() + bytes.size() > DtuSim::kMaxOutputQueue) {
        worker_->NoteDropped(bytes.size());
        return;
    }
    WriteRaw(bytes);
    worker_->NoteSizes(this);
}

void SimLink::Flood(const QByteArray &filler)
{
    // Same limit as Emit; only filler that was actually written counts as flood bytes.
    if (Pending() + filler.size() > DtuSim::kMaxOutputQueue) {
        worker_->NoteDropped(filler.size());
        return;
    }
    WriteRaw(filler);
    worker_->NoteFlood(filler.size());
    worker_->NoteSizes(this);
}

// ---- pty ---------------------------------------------------------------------

class PtyLink : public SimLink
{
public:
    // The link owns both descriptors and closes them in its destructor; the write notifier stays
    // off until a write cannot finish.
    PtyLink(SimWorker *worker, int master, int slave)
        : SimLink(worker), master_(master), slave_(slave),
          readable_(master, QSocketNotifier::Read), writable_(master, QSocketNotifier::Write)
    {
        writable_.setEnabled(false);
        connect(&readable_, &QSocketNotifier::activated, this, [this] { OnReadable(); });
        connect(&writable_, &QSocketNotifier::activated, this, [this] { OnWritable(); });
    }
    ~PtyLink() override
    {
        // The notifiers are disabled before the descriptors they watch are closed.
        readable_.setEnabled(false);
        writable_.setEnabled(false);
        ::close(master_);
        ::close(slave_);
    }

protected:
    qint64 Pending() const override { return out_.size(); }
    // Writes at once; whatever the pty does not take waits in out_ for the write notifier.
    void WriteRaw(const QByteArray &bytes) override
    {
        out_.append(bytes);
        OnWritable();
    }

private:
    void OnReadable()
    {
        char buffer[DtuSim::kReadChunk];
        // Reads until the pty has no more bytes, the pair is gone, or kMaxChunksPerWakeup chunks
        // have been taken.
        for (int i = 0; i < kMaxChunksPerWakeup; ++i) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                Received(QByteArray(buffer, qsizetype(n)));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // EOF or a real error turns the read notifier off for good; EAGAIN only ends this
            // wakeup.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                readable_.setEnabled(false); // the pair is gone: stop waking up for it
            return;
        }
    }
    void OnWritable()
    {
        while (!out_.isEmpty()) {
            // A partial write removes just the written prefix; the rest is tried again.
            const ssize_t n = ::write(master_, out_.constData(), size_t(out_.size()));
            if (n > 0) {
                out_.remove(0, qsizetype(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break; // full: wait until the peer takes some
        }
        // The notifier is on only while bytes remain, because an always-writable descriptor would
        // wake the loop constantly.
        writable_.setEnabled(!out_.isEmpty());
    }

    int master_;
    int slave_;
    QSocketNotifier readable_;
    QSocketNotifier writable_;
    QByteArray out_;
};

bool SimWorker::OpenPty(QString *path, QString *error)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    // openpty writes the slave's path into name, which becomes the path reported to the caller.
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        *error = QStringLiteral("openpty: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Raw from the start: no echo, no line editing, no CR/LF translation.
    termios tio {};
    // If the settings cannot be read, the slave keeps its default terminal settings and no error
    // is reported.
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    AddLink(new PtyLink(this, master, slave));
    *path = QString::fromLocal8Bit(name);
    return true;
}

// ---- serial port -------------------------------------------------------------

class SerialLink : public SimLink
{
public:
    SerialLink(SimWorker *worker, QSerialPort *port) : SimLink(worker), port_(port)
    {
        // The link becomes the port's parent, so deleting the link deletes the port.
        port_->setParent(this);
        connect(port_, &QSerialPort::readyRead, this, [this] { OnReadyRead(); });
        connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
            // A vanished device reports this in a tight loop: close at once.
            if (e == QSerialPort::ResourceError) {
                port_->close();
                worker_->RemoveLink(this);
            }
        });
    }

protected:
    qint64 Pending() const override { return port_->bytesToWrite(); }
    void WriteRaw(const QByteArray &bytes) override { port_->write(bytes); }

private:
    void OnReadyRead()
    {
        // At most kMaxChunksPerWakeup chunks per call; any remainder is read on a later turn of
        // the event loop so the other links get their turn.
        for (int i = 0; i < kMaxChunksPerWakeup && port_->bytesAvailable() > 0; ++i)
            Received(port_->read(DtuSim::kReadChunk));
        if (port_->bytesAvailable() > 0)
            QTimer::singleShot(0, this, [this] { OnReadyRead(); });
    }

    QSerialPort *port_;
};

bool SimWorker::OpenSerial(const QString &device, qint32 baudRate, QString *error)
{
    auto *port = new QSerialPort(device);
    // Limits Qt's read buffer to four chunks.
    port->setReadBufferSize(DtuSim::kReadChunk * 4);
    // The line settings are applied only after the port has opened; on failure the port is deleted
    // and the message names the device.
    if (!port->open(QIODevice::ReadWrite)) {
        *error = device + QStringLiteral(": ") + port->errorString();
        delete port;
        return false;
    }
    port->setBaudRate(baudRate);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    AddLink(new SerialLink(this, port));
    return true;
}

// ---- TCP ---------------------------------------------------------------------

class TcpLink : public SimLink
{
public:
    TcpLink(SimWorker *worker, QTcpSocket *socket) : SimLink(worker), socket_(socket)
    {
        // The link becomes the socket's parent, so deleting the link deletes the socket.
        socket_->setParent(this);
        socket_->setReadBufferSize(DtuSim::kReadChunk * 4);
        connect(socket_, &QTcpSocket::readyRead, this, [this] { OnReadyRead(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { worker_->RemoveLink(this); });
        // Bytes already buffered before readyRead was connected would otherwise wait for the next
        // readyRead.
        if (socket_->bytesAvailable() > 0)
            QTimer::singleShot(0, this, [this] { OnReadyRead(); });
    }
    bool Ready() const override { return authorised_; }

protected:
    qint64 Pending() const override { return socket_->bytesToWrite(); }
    // Hand the bytes to the system at once: waiting for the write notifier
    // lets a fast sender's echo pile up in the queue and be dropped.
    void WriteRaw(const QByteArray &bytes) override
    {
        socket_->write(bytes);
        socket_->flush();
    }

private:
    void OnReadyRead()
    {
        // Reads only as many bytes as the code still lacks, so data after the code stays in the
        // socket for the device. Example with "807394": "8073" and then "94AA55…" gives a read of
        // 4, then a read of 2, then the frame goes on to Received.
        if (!authorised_) {
            const QByteArray code = worker_->AccessCode();
            code_.append(socket_->read(code.size() - code_.size()));
            if (code_.size() < code.size())
                return;
            // A wrong code aborts the connection, counts a rejection and removes the link; the
            // peer gets no answer.
            if (code_ != code) {
                worker_->TcpRejected();
                socket_->abort();
                worker_->RemoveLink(this);
                return;
            }
            authorised_ = true;
            worker_->TcpAccepted();
        }
        for (int i = 0; i < kMaxChunksPerWakeup && socket_->bytesAvailable() > 0; ++i)
            Received(socket_->read(DtuSim::kReadChunk));
        if (socket_->bytesAvailable() > 0)
            QTimer::singleShot(0, this, [this] { OnReadyRead(); });
    }

    QTcpSocket *socket_;
    QByteArray code_;
    bool authorised_ = false;
};

int SimWorker::tcpConnections() const
{
    int n = 0;
    for (const SimLink *link : links_)
        if (dynamic_cast<const TcpLink *>(link))
            ++n;
    return n;
}

bool SimWorker::StartTcp(const QHostAddress &address, quint16 port, QString *error)
{
    // A worker listens on at most one server; a second call fails without touching the first.
    if (server_) {
        *error = QStringLiteral("already listening");
        return false;
    }
    auto *server = new QTcpServer(this);
    // Limits how many accepted connections Qt queues before nextPendingConnection takes them.
    server->setMaxPendingConnections(kMaxTcpConnections);
    if (!server->listen(address, port)) {
        *error = address.toString() + QLatin1Char(':') + QString::number(port) + QStringLiteral(": ") +
                 server->errorString();
        delete server;
        return false;
    }
    connect(server, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection; those over the limit are aborted and deleted later,
        // never wrapped in a link.
        while (QTcpSocket *socket = server_->nextPendingConnection()) {
            if (tcpConnections() >= kMaxTcpConnections) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            AddLink(new TcpLink(this, socket));
        }
    });
    server_ = server;
    return true;
}

// ---- thread ------------------------------------------------------------------

class SimThread : public QThread
{
public:
    // Blocks on the semaphore until run() has built the worker, so worker_ is set before any Call
    // can happen.
    explicit SimThread(DtuDevice *device) : device_(device)
    {
        setObjectName(QStringLiteral("dtusim"));
        start();
        ready_.acquire();
    }
    // quit ends exec(), and wait() makes sure the worker and its links are destroyed on the I/O
    // thread before this object goes.
    ~SimThread() override
    {
        quit();
        wait();
    }

    // Runs f on the I/O thread and waits for it.
    void Call(const std::function<void(SimWorker &)> &f) const
    {
        // The blocking connection runs f on the worker's thread and waits, so capturing f and the
        // caller's locals by reference stays valid; calling this from the I/O thread itself would
        // deadlock.
        QMetaObject::invokeMethod(worker_, [this, &f] { f(*worker_); }, Qt::BlockingQueuedConnection);
    }

protected:
    void run() override
    {
        // Lives on run()'s stack, so it and its child links are destroyed when exec() returns.
        SimWorker worker(device_); // made and destroyed on this thread
        worker_ = &worker;
        ready_.release();
        exec();
        worker_ = nullptr;
    }

private:
    DtuDevice *device_;
    SimWorker *worker_ = nullptr;
    QSemaphore ready_;
};

// ---- DtuSim ------------------------------------------------------------------

DtuSim::DtuSim() : thread_(std::make_unique<SimThread>(&device_)) {}

DtuSim::~DtuSim() = default;

std::unique_ptr<DtuSim> DtuSim::StartPty(QString *error)
{
    auto sim = std::make_unique<DtuSim>();
    // On failure the caller gets null, with the worker's message in error when error is given.
    if (!sim->OpenPty(error))
        return nullptr;
    return sim;
}

bool DtuSim::OpenPty(QString *error)
{
    bool ok = false;
    QString path;
    QString message;
    // The worker opens the pair on the I/O thread; the path is stored under pathMutex_ because
    // SlavePath can be called from any thread.
    thread_->Call([&](SimWorker &w) { ok = w.OpenPty(&path, &message); });
    if (!ok) {
        if (error)
            *error = message;
        return false;
    }
    QMutexLocker lock(&pathMutex_);
    slavePath_ = path;
    return true;
}

QString DtuSim::SlavePath() const
{
    QMutexLocker lock(&pathMutex_);
    return slavePath_;
}

bool DtuSim::OpenSerial(const QString &device, qint32 baudRate, QString *error)
{
    bool ok = false;
    QString message;
    thread_->Call([&](SimWorker &w) { ok = w.OpenSerial(device, baudRate, &message); });
    if (!ok && error)
        *error = message;
    return ok;
}

void DtuSim::SetAccessCode(const QByteArray &code)
{
    // Capturing code by reference is fine here because the call waits until the worker has copied
    // it.
    thread_->Call([&](SimWorker &w) { w.SetAccessCode(code); });
}

bool DtuSim::StartTcp(const QHostAddress &address, quint16 port, QString *error)
{
    bool ok = false;
    QString message;
    thread_->Call([&](SimWorker &w) { ok = w.StartTcp(address, port, &message); });
    if (!ok && error)
        *error = message;
    return ok;
}

quint16 DtuSim::TcpPort() const
{
    quint16 port = 0;
    // 0 when no server is listening.
    thread_->Call([&](SimWorker &w) { port = w.TcpPort(); });
    return port;
}

DtuDevice &DtuSim::Device()
{
    return device_;
}

const DtuDevice &DtuSim::Device() const
{
    return device_;
}

void DtuSim::SetFaults(const DtuFaults &faults)
{
    // The device part, including the restart of the refuse counts, is set first; the flood timer
    // is then switched on or off on the I/O thread.
    device_.SetFaults(faults);
    thread_->Call([&](SimWorker &w) { w.ApplyFlood(faults.flood); });
}

DtuFaults DtuSim::Faults() const
{
    return device_.Faults();
}

QByteArray DtuSim::LastRequest() const
{
    return device_.LastRequest();
}

QList<QByteArray> DtuSim::Requests() const
{
    return device_.Requests();
}

void DtuSim::ClearRequests()
{
    device_.ClearRequests();
}

DtuSim::IoStats DtuSim::Stats() const
{
    IoStats s;
    // The snapshot is taken on the I/O thread, where the link buffers change.
    thread_->Call([&](SimWorker &w) { s = w.Stats(); });
    return s;
}
