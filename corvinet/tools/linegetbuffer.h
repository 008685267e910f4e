#pragma once
// Receive buffer of the transparent transmission test: the bytes the input
// poll took off the data channel and the test page has not shown yet. The
// poll appends each chunk and has the page show it at once
// (TTransparentPage::ShowReceived), so each chunk read in one poll becomes one
// receive line.
#include <QByteArray>

class TLineGet
{
public:
    QByteArray RecvBuffer; // bytes received and not yet shown

    void Clear() { RecvBuffer.clear(); }
    void Append(const QByteArray &bytes) { RecvBuffer += bytes; }
};
