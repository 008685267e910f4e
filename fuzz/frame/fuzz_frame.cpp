// Feeds arbitrary bytes to every reply check. The reply wraps the fuzzer's
// own exact-size buffer (no copy, no terminator), so a read past its end is a
// heap overflow under ASan; QT_FORCE_ASSERTS also turns on the index asserts
// of QByteArray.
#include "link/frame.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const int ack = CheckAck(reply);
    const TStatusCheck state = CheckByteReply(reply, FrameWord::kState);
    const TStatusCheck signal = CheckByteReply(reply, FrameWord::kSignal);
    const QByteArray payload = CheckDataReply(reply);
    const TSockDataCheck sock = CheckSockDataReply(reply);

    // Results stay inside their documented ranges.
    if (ack < -4 || ack > 0)
        __builtin_trap();
    for (const TStatusCheck &c : {state, signal})
        if (c.result < -4 || c.result > 255 || (c.wrongWord && c.result != DeviceResult::kBadHeader))
            __builtin_trap();
    if (payload.size() > reply.size() || sock.data.size() > reply.size() || (sock.fault && !sock.data.isEmpty()))
        __builtin_trap();
    return 0;
}
