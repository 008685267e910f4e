#include "link/xcomm.h"
#include "common/dialogs.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace {
// Longest step of a wait for a full line.
constexpr qint64 kSendStepMs = 10;
} // namespace

TXComm::TXComm(QObject *parent) : QObject(parent)
{
    // A port whose other end has gone away reports a read error over and over;
    // close it on the first one.
    connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if ((e == QSerialPort::ReadError || e == QSerialPort::ResourceError) && port_.isOpen()) {
            port_.close();
            emit LineLost();
        }
    });
}

TXComm::~TXComm() = default;

void TXComm::Open()
{
    if (port_.isOpen())
        port_.close();
    port_.setPortName(DeviceName);
    port_.setBaudRate(BaudRate);
    port_.setDataBits(DataBits);
    port_.setParity(Parity);
    port_.setStopBits(StopBits);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    port_.setReadBufferSize(kInputBufferBytes);
    if (!port_.open(QIODevice::ReadWrite))
        throw TAppError(QStringLiteral("Cannot open %1: %2").arg(DeviceName, port_.errorString()));
    port_.clearError();
}

void TXComm::Close()
{
    if (port_.isOpen())
        port_.close();
}

bool TXComm::IsOpen() const
{
    return port_.isOpen();
}

qint64 TXComm::Send(const QByteArray &bytes)
{
    if (!port_.isOpen())
        throw TAppError(QString::fromLatin1(kDeviceNotOpened));
    const QDeadlineTimer deadline(kSendTimeLimitMs);
    qint64 handed = 0;
    for (;;) {
        // Top the queue up from the bytes not handed over yet.
        const qint64 room = kOutputQueueBytes - port_.bytesToWrite();
        const qint64 part = std::min(room, bytes.size() - handed);
        if (part > 0) {
            if (port_.write(bytes.constData() + handed, part) < 0)
                throw TAppError(port_.errorString());
            handed += part;
        }
        // Push out now what the line takes now.
        for (qint64 queued = port_.bytesToWrite(); queued > 0;) {
            if (!port_.waitForBytesWritten(0) || !port_.isOpen())
                break;
            const qint64 left = port_.bytesToWrite();
            if (left >= queued)
                break;
            queued = left;
        }
        if (!port_.isOpen() || (handed == bytes.size() && port_.bytesToWrite() == 0))
            break;
        if (port_.bytesToWrite() < kOutputQueueBytes && handed < bytes.size())
            continue;
        if (deadline.hasExpired())
            break;
        WaitForLine(deadline);
    }
    return handed;
}

void TXComm::WaitForLine(const QDeadlineTimer &deadline)
{
    // The line is full: wait for it to take bytes, a short step at a time,
    // with window messages running, as every wait of the program does.
    QEventLoop loop;
    QTimer step;
    step.setSingleShot(true);
    connect(&step, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&port_, &QSerialPort::bytesWritten, &loop, &QEventLoop::quit);
    connect(&port_, &QSerialPort::aboutToClose, &loop, &QEventLoop::quit);
    step.start(int(std::clamp<qint64>(deadline.remainingTime(), 0, kSendStepMs)));
    loop.exec();
}

qint64 TXComm::LineTimeMs(qint64 bytes) const
{
    const qint64 baud = port_.baudRate();
    if (!port_.isOpen() || baud <= 0)
        return 0;
    // Counted in half bits, for one and a half stop bits.
    const qint64 parity = port_.parity() == QSerialPort::NoParity ? 0 : 2;
    const qint64 stop = port_.stopBits() == QSerialPort::TwoStop ? 4
                        : port_.stopBits() == QSerialPort::OneAndHalfStop ? 3 : 2;
    const qint64 halfBits = 2 + 2 * qint64(port_.dataBits()) + parity + stop;
    const qint64 perSecond = 2 * baud;
    return (bytes * halfBits * 1000 + perSecond - 1) / perSecond;
}

QByteArray TXComm::Read()
{
    return Read(kInputBufferBytes);
}

QByteArray TXComm::Read(qint64 maxBytes)
{
    if (!port_.isOpen())
        throw TAppError(QString::fromLatin1(kDeviceNotOpened));
    // Move what the driver holds into the port's buffer now, as far as it
    // has room.
    port_.waitForReadyRead(0);
    if (!port_.isOpen())
        return QByteArray();
    // No more than the port holds: a read of maxBytes would first make room
    // for all of them, a megabyte for every poll of an idle line.
    return port_.read(std::min(maxBytes, port_.bytesAvailable()));
}
