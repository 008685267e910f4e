#include "link/xcomm.h"
#include "common/dialogs.h"

#include <QDeadlineTimer>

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
    port_.setReadBufferSize(0);
    if (!port_.open(QIODevice::ReadWrite))
        throw AppError(QStringLiteral("Cannot open %1: %2").arg(DeviceName, port_.errorString()));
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

void TXComm::Send(const QByteArray &bytes)
{
    if (!port_.isOpen())
        throw AppError(QString::fromLatin1(kDeviceNotOpened));
    if (port_.write(bytes) < 0)
        throw AppError(port_.errorString());
    // Push the bytes out now. A line that stays blocked for 5 s stops the
    // send there: the rest is dropped, and nothing is reported.
    QDeadlineTimer deadline(5000);
    while (port_.isOpen() && port_.bytesToWrite() > 0 && !deadline.hasExpired())
        port_.waitForBytesWritten(int(std::min<qint64>(deadline.remainingTime(), 100)));
    if (port_.isOpen() && port_.bytesToWrite() > 0)
        port_.clear(QSerialPort::Output);
}

QByteArray TXComm::Read()
{
    if (!port_.isOpen())
        throw AppError(QString::fromLatin1(kDeviceNotOpened));
    // Let the port's notifier move what the driver holds into its buffer.
    port_.waitForReadyRead(0);
    if (!port_.isOpen())
        return QByteArray();
    return port_.readAll();
}
