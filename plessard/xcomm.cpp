#include "plessard/xcomm.h"

#include "common/eventpause.h"

#include <stdexcept>

namespace {
const char kNotOpened[] = "Device not opened.";
} // namespace

TXComm::TXComm(QObject *parent) : QObject(parent)
{
    gapTimer_.setSingleShot(true);
    gapTimer_.setTimerType(Qt::PreciseTimer);
    connect(&gapTimer_, &QTimer::timeout, this, &TXComm::OnGapTimer);
    connect(&port_, &QSerialPort::readyRead, this, &TXComm::TakeIn);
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
    Forget();
    replies_.SetGap(InterFrameGapUs(baud_.rate, BitsPerCharacter(format_)));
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
    Forget();
}

void TXComm::Forget()
{
    gapTimer_.stop();
    replies_.Clear();
}

void TXComm::SendString(const QByteArray &bytes, const std::optional<TRequestKey> &reply)
{
    if (!port_.isOpen())
        throw std::runtime_error(kNotOpened);
    // What came before the request is no reply to it.
    Look();
    replies_.SetTag(++sendCount_, reply);
    port_.write(bytes);
    port_.flush(); // hand the bytes to the system now, without waiting
}

qint64 TXComm::NowUs() const
{
    return TWaitClock::Current().NowNs() / 1000;
}

void TXComm::TakeIn()
{
    if (!port_.isOpen())
        return;
    const qint64 room = kInputBufferSize - replies_.Held();
    if (room <= 0)
        return; // full: the rest waits in the port until replies are handed out
    const QByteArray bytes = port_.read(room);
    if (bytes.isEmpty())
        return;
    taken_ += quint64(bytes.size());
    replies_.Take(bytes, NowUs());
    ArmGapTimer(replies_.Wait());
}

void TXComm::Look()
{
    if (!port_.isOpen())
        return;
    // Take in what the system holds for us without waiting (a few chunks at
    // most, up to the input buffer's size); each chunk comes through TakeIn.
    for (int i = 0; i < 8 && replies_.Held() < kInputBufferSize; ++i)
        if (!port_.waitForReadyRead(0))
            break;
    TakeIn();
    if (port_.error() == QSerialPort::TimeoutError)
        port_.clearError();
}

void TXComm::ArmGapTimer(qint64 us)
{
    if (!replies_.Pending()) {
        gapTimer_.stop();
        return;
    }
    gapTimer_.start(int((us + 999) / 1000));
}

void TXComm::OnGapTimer()
{
    if (!port_.isOpen())
        return;
    const quint64 before = taken_;
    Look();
    if (taken_ != before)
        return; // bytes came: the line was not quiet (TakeIn armed the timer anew)
    if (port_.bytesAvailable() > 0)
        return; // bytes wait that the full buffer could not take: not quiet either
    ArmGapTimer(replies_.Quiet(NowUs()));
}

QList<TReceivedFrame> TXComm::ReadFrames()
{
    if (!port_.isOpen())
        return {};
    const quint64 before = taken_;
    Look();
    if (taken_ == before && port_.bytesAvailable() == 0)
        replies_.Quiet(NowUs());
    return replies_.TakeFinished();
}

QByteArray TXComm::ReadString()
{
    if (!port_.isOpen())
        return {};
    Look();
    gapTimer_.stop();
    return replies_.TakeAll() + port_.readAll();
}

qint64 TXComm::BytesWaiting() const
{
    return port_.isOpen() ? replies_.Held() + port_.bytesAvailable() : 0;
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
                Forget();
                emit LineLost();
            }
        },
        Qt::QueuedConnection);
}
