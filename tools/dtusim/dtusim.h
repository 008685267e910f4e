#pragma once
// The simulated DTU with its links: a pseudo-terminal pair, a real serial
// port and/or a TCP listener, all served on one I/O thread of its own. Tests
// run it in-process: the product's waits poll in the test's main thread
// while this thread answers. Every member is thread-safe; the destructor
// stops the thread and closes every link.
//
// Links:
// - Pty: the simulator keeps the master side and also holds the slave open
//   (so the master never sees a hang-up between two users of the slave); the
//   slave is put into raw mode at once, so a plain open() of its path works.
//   What the simulator sends while nobody has the slave open waits in the
//   pty for the next reader (up to the pty's own buffer, then our queue).
// - TCP: each connection must first send the six-digit access code. The
//   first six bytes are compared with it; on a mismatch the connection is
//   closed at once and nothing after the code is served. Bytes after a good
//   code (also in the same segment) go to the device.
// Replies go back on the link their request came in on; the flood fault
// writes to every link.
//
// Memory stays bounded whatever the peer does: a link's input holds at most
// one incomplete frame (DtuDevice::kMaxFrameBytes) plus one read chunk; output
// that the peer does not take is queued up to kMaxOutputQueue bytes per link
// and dropped beyond (counted in IoStats::droppedOutput); delayed and pieced
// replies wait in a schedule of at most kMaxScheduled bytes per link.
#include "tools/dtusim/dtudevice.h"
#include <QHostAddress>
#include <QMutex>
#include <QString>
#include <memory>

class SimThread;

class DtuSim
{
public:
    static constexpr qsizetype kReadChunk = 4096;
    static constexpr qsizetype kMaxInputBuffer = DtuDevice::kMaxFrameBytes + kReadChunk;
    static constexpr qsizetype kMaxOutputQueue = 65536;
    static constexpr qsizetype kMaxScheduled = 262144;
    static constexpr int kQuietFlushMs = 300; // an incomplete frame is given up after this silence
    static constexpr int kFloodIntervalMs = 5;
    static constexpr int kFloodChunk = 256;

    DtuSim();  // starts the I/O thread, with no link yet
    ~DtuSim(); // closes every link and stops the thread
    DtuSim(const DtuSim &) = delete;
    DtuSim &operator=(const DtuSim &) = delete;

    // A simulator serving a new pty pair; nullptr when no pty can be made.
    static std::unique_ptr<DtuSim> StartPty(QString *error = nullptr);

    bool OpenPty(QString *error = nullptr);
    QString SlavePath() const; // "/dev/pts/N", empty before OpenPty
    bool OpenSerial(const QString &device, qint32 baudRate, QString *error = nullptr);
    void SetAccessCode(const QByteArray &code); // default "807394"
    bool StartTcp(const QHostAddress &address, quint16 port = 8888, QString *error = nullptr);
    quint16 TcpPort() const; // the port listened on (useful with port 0)

    DtuDevice &Device();
    const DtuDevice &Device() const;
    void SetFaults(const DtuFaults &faults); // device faults and the flood switch
    DtuFaults Faults() const;

    // Shortcuts to the device's request log.
    QByteArray LastRequest() const;
    QList<QByteArray> Requests() const;
    void ClearRequests();

    struct IoStats
    {
        qsizetype inputBuffer = 0; // largest input buffer of any link now
        qsizetype inputPeak = 0;   // largest ever
        qsizetype outputQueue = 0; // largest output queue (incl. schedule) now
        qsizetype outputPeak = 0;  // largest ever
        qint64 droppedOutput = 0;  // bytes not sent because a queue was full
        qint64 floodBytes = 0;     // filler bytes written by the flood fault
        int tcpConnections = 0;    // connections open now
        int tcpAccepted = 0;       // connections that sent the right code
        int tcpRejected = 0;       // connections closed for a wrong code
    };
    IoStats Stats() const;

private:
    DtuDevice device_;
    mutable QMutex pathMutex_;
    QString slavePath_;
    std::unique_ptr<SimThread> thread_;
};
