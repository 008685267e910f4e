#pragma once
// Receive buffer of the transparent transmission test: the input poll appends
// what arrives and lets the test page show it.
#include <QByteArray>
#include <functional>

class TLineGet
{
public:
    QByteArray RecvBuffer;
    // Shows what the buffer holds on the test page and empties it; set by the page.
    std::function<void(TLineGet &)> Show;

    void Clear() { RecvBuffer.clear(); }
    void Append(const QByteArray &bytes) { RecvBuffer += bytes; }
    void ShowReceived()
    {
        if (Show)
            Show(*this);
    }
};
