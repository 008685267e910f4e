/*
 * Attach sets the memo, the HEX switch and the byte counter; any of them may be null. ShowReceived
 * writes the buffer as one receive line, adds its size to the counter and always empties the
 * buffer.
 */
#include "tools/linegetbuffer.h"

#include "tools/testlines.h"

#include <QCheckBox>
#include "tools/logmemo.h"

void TLineGet::Attach(LogMemo *memo2, const QCheckBox *hexMode, int64_t *rxByteCount)
{
    memo2_ = memo2;
    hexMode_ = hexMode;
    rxByteCount_ = rxByteCount;
}

void TLineGet::ShowReceived()
{
    if (memo2_) {
        const bool hex = hexMode_ && hexMode_->isChecked();
        memo2_->appendPlainText(MemoLine(ReceiveLine(TestLineTime(QTime::currentTime()), RecvBuffer, hex)));
    }
    if (rxByteCount_)
        *rxByteCount_ += RecvBuffer.size();
    RecvBuffer.clear();
}
