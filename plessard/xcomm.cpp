#include "plessard/xcomm.h"

#include <stdexcept>

namespace {
const char kNotOpened[] = "Device not opened.";
} // namespace

TXComm::TXComm(QObject *parent) : QObject(parent)
{
    connect(&port_, &QSerialPort::readyRead, this, &TXComm::DataArrived);
    connect(&port_, &QSerialPort::errorOccurred, this, &TXComm::OnError);
}

TXComm::~TXComm() = default;

bool TXComm::Opened() const
{
    return port_.isOpen();
}

bool TXComm::Open()
{
    if (port_.isOpen())
        return true;
    port_.setPortName(deviceName_);
    port_.setBaudRate(baud_.rate);
    port_.setDataBits(format_.dataBits);
    port_.setParity(format_.parity);
    port_.setStopBits(format_.stopBits);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    port_.setReadBufferSize(kInputBufferSize);
    if (!port_.open(QIODevice::ReadWrite)) {
        port_.clearError();
        return false;
    }
    ++openCount_;
    // Most systems raise DTR and RTS when a port opens; this program keeps
    // them down. A line without modem signals (a pseudo-terminal) refuses the
    // request, which is no reason to give up the port.
    port_.setDataTerminalReady(false);
    port_.setRequestToSend(false);
    port_.clearError();
    return true;
}

void TXComm::Close()
{
    if (!port_.isOpen())
        throw std::runtime_error(kNotOpened);
    port_.close();
    port_.clearError();
}

void TXComm::SendString(const QByteArray &bytes)
{
    if (!port_.isOpen())
        throw std::runtime_error(kNotOpened);
    port_.write(bytes);
    port_.flush(); // hand the bytes to the system now, without waiting
}

QByteArray TXComm::ReadString()
{
    if (!port_.isOpen())
        return {};
    // Take in what the system holds for us without waiting (a few chunks at
    // most, up to the input buffer's size), then hand out everything taken in.
    for (int i = 0; i < 8 && port_.bytesAvailable() < kInputBufferSize; ++i)
        if (!port_.waitForReadyRead(0))
            break;
    if (port_.error() == QSerialPort::TimeoutError)
        port_.clearError();
    return port_.readAll();
}

qint64 TXComm::BytesWaiting() const
{
    return port_.isOpen() ? port_.bytesAvailable() : 0;
}

void TXComm::OnError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    if (closeQueued_ || !port_.isOpen())
        return;
    // The failing read keeps being reported until the port is closed. Close it
    // once control is back in the event loop (not from inside the port's own
    // notification), and only if it is still the same opening.
    closeQueued_ = true;
    const quint64 opening = openCount_;
    QMetaObject::invokeMethod(
        this,
        [this, opening] {
            closeQueued_ = false;
            if (opening == openCount_ && port_.isOpen()) {
                port_.close();
                port_.clearError();
            }
        },
        Qt::QueuedConnection);
}
