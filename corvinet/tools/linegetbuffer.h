#pragma once
// Receive buffer of the transparent transmission test. The input poll appends
// what arrives on the data channel and calls ShowReceived at once, so each
// chunk read in one poll becomes one receive line on the test page.
#include <QByteArray>
#include <cstdint>

class QCheckBox;
class LogMemo;

class TLineGet
{
public:
    QByteArray RecvBuffer; // bytes received and not yet shown

    void Clear() { RecvBuffer.clear(); }
    void Append(const QByteArray &bytes) { RecvBuffer += bytes; }

    // Adds the receive line of the buffer to Memo2 (HEX mode read from the
    // check box now), adds the buffer's length to the received-byte counter
    // and empties the buffer. Before Attach only the count and the emptying
    // happen.
    void ShowReceived();

    // Where ShowReceived writes: the dialog memo of the test page, its HEX
    // switch and the received-byte counter. The test page attaches itself.
    void Attach(LogMemo *memo2, const QCheckBox *hexMode, int64_t *rxByteCount);

private:
    LogMemo *memo2_ = nullptr;
    const QCheckBox *hexMode_ = nullptr;
    int64_t *rxByteCount_ = nullptr;
};
