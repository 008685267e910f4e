#pragma once
// The command frame of the device protocol, as pure functions over byte
// strings: building request frames and their payloads, checking replies, and
// the bracketed result texts. Nothing here touches a port, a window or the
// script engine, so the device layer, the simulator and the tests share it.
//
// Frame layout (all 16-bit fields high byte first):
//   request: AA 55 | L | prefix (P bytes) | word | payload | sum
//   reply:   AA 55 | L | word | payload | sum
// L counts the bytes from the length field to the end of the payload, the
// length field included, so a frame is L + 4 bytes long. The sum is the
// 16-bit wrapping sum of the L bytes after the header.
//
// Short replies: every check reads only bytes that are there. A reply that
// ends before the field a check needs (fewer than 4 bytes for the length,
// fewer than 6 for the word, fewer than L + 4 for the checksum), and a frame
// whose length field is too small to hold its own fields (L < 4; L < 3 for
// the socket-data reply, whose command is one byte), counts as a reply of
// the wrong length: -2 for the code-returning checks, TReplyFault::NoReply
// for the socket-data check, the empty result for CheckDataReply. A reply of
// one byte that is not AA fails the header check (-3), since its header is
// already known to be wrong; a lone AA is a truncated reply (-2).
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// Guard sent after the mode byte of every work-mode switch; the device acts
// on a switch only when it carries exactly these 13 uppercase letters.
inline constexpr char kModeSwitchGuard[] = "CORVINETSWMOD";
static_assert(sizeof(kModeSwitchGuard) == 14, "13 letters and the terminator");

// Result codes of every framed device operation.
namespace DeviceResult {
inline constexpr int kAck = 0;          // acknowledged (00 F0), or done
inline constexpr int kRefused = -1;     // refused (00 F1)
inline constexpr int kNoReply = -2;     // no reply in time, or wrong length
inline constexpr int kBadHeader = -3;   // reply header not AA 55, bad reply
inline constexpr int kBadChecksum = -4; // reply checksum wrong
inline constexpr int kPortClosed = -5;  // serial port not open (mode switch)
} // namespace DeviceResult

// Fixed command words of the protocol.
namespace FrameWord {
inline constexpr quint16 kAck = 0x00F0;
inline constexpr quint16 kNak = 0x00F1;
inline constexpr quint16 kState = 0xE004;        // state reply
inline constexpr quint16 kSetClock = 0xE00D;
inline constexpr quint16 kGetClock = 0xE00E;
inline constexpr quint16 kWorkMode = 0xE022;
inline constexpr quint16 kSignal = 0xE023;       // request and reply
inline constexpr quint16 kSelectChannel = 0xE050;
inline constexpr quint16 kSockCreate = 0x0060;
inline constexpr quint16 kSockConnect = 0x0061;
inline constexpr quint16 kSockSend = 0x0062;
inline constexpr quint16 kSockReceive = 0x0063;
inline constexpr quint16 kSockDisconnect = 0x0064;
inline constexpr quint16 kSockClose = 0x0065;
} // namespace FrameWord

// Command byte of the socket-data reply, the one reply with a 1-byte command.
inline constexpr char kSockDataCommand = char(0xA2);

// The longest frame there can be: the largest length field (L = 65535) and
// the four bytes it does not count (header and checksum).
inline constexpr qsizetype kLongestFrameBytes = 0xFFFF + 4;

// ---- Building ---------------------------------------------------------------

// Frame prefix from the text of the script's "PrevCmd();": each pair of
// characters read by HexToInt, low 8 bits; an odd last character is ignored.
QByteArray ParsePrefix(const QString &prevCmdResult);

// Command word from the text of the script's GetCmd: characters 1-2 give the
// high byte, 3-4 the low byte (each read by HexToInt, low 8 bits); a missing
// pair reads as 0, characters after the fourth are ignored ("E0" -> E000).
quint16 CommandWordFromText(const QString &getCmdResult);

// Hex digits of a parameter value to bytes: pairs read by HexToInt, low 8
// bits; an odd last character is ignored; fewer than 2 characters give none.
QByteArray HexTextToBytes(const QString &hexText);

// 16-bit wrapping sum of count bytes from offset from. The range must lie
// inside bytes (the checks below make sure it does before they call it).
quint16 FrameSum(const QByteArray &bytes, int from, int count);

// The request frame: AA 55, L = n + P + 4, prefix, word, payload, checksum.
// With an empty prefix it is also the layout of a device reply. L must fit
// its 16 bits (TDeviceLink::BuildFrame refuses longer frames).
QByteArray BuildFrameBytes(const QByteArray &prefix, quint16 word, const QByteArray &payload);

// Work-mode switch payload: the mode byte (low 8 bits), then kModeSwitchGuard.
QByteArray ModeSwitchPayload(int mode);

// Device-side socket payloads. 16-bit fields take the low 16 bits of the
// integer, high byte first; the protocol takes the low 8 bits.
// Create: protocol, local port, remote port, address bytes as given (none
// gives a 5-byte payload).
QByteArray SockCreatePayload(int protocol, int localPort, int remotePort, const QByteArray &address);
// Connect, receive, disconnect and close: the socket number.
QByteArray SockNumberPayload(int socket);
// Send: the socket number, then the data unchanged.
QByteArray SockSendPayload(int socket, const QByteArray &data);

// ---- Checking replies ---------------------------------------------------------

// Acknowledgement check, in this order: empty -> -2; bytes before the first
// AA 55 are dropped when it lies after the first byte; header not AA 55 ->
// -3; checksum over the L bytes after the header wrong -> -4; L not 4 -> -2;
// word 00 F0 -> 0, 00 F1 -> -1. A frame that passes every check but carries
// another word is not an acknowledgement: -3 (a bad reply).
int CheckAck(QByteArray reply);

// State and signal reply check (no leading bytes dropped), in this order:
// empty -> -2; header not AA 55 -> -3; word not expectedWord -> wrongWord set
// and result -3 (the caller shows the wrong-word text of the R family first);
// checksum wrong -> -4; reply not exactly 9 bytes -> -2; else the result is
// byte 6 (0 to 255).
struct TStatusCheck
{
    int result;
    bool wrongWord;
};
TStatusCheck CheckByteReply(const QByteArray &reply, quint16 expectedWord);

// Data reply (version, clock): the L - 4 payload bytes from offset 6, or
// empty when the reply is empty, its header is not AA 55 (no leading bytes
// dropped), it is truncated or its checksum is wrong. The word is not looked
// at.
QByteArray CheckDataReply(const QByteArray &reply);

// Reply faults of the callers that check a reply themselves (R family).
enum class TReplyFault { NoReply, BadHeader, BadWord, BadChecksum };

// Socket-data reply check, in this order, no leading bytes dropped: empty ->
// NoReply; header not AA 55 -> BadHeader; byte 4 not A2 -> BadWord; checksum
// over the L bytes after the header wrong -> BadChecksum. On success data is
// the L - 3 bytes from offset 5 (the socket number, then the data); bytes
// after the checksum are ignored. On failure data is empty.
struct TSockDataCheck
{
    std::optional<TReplyFault> fault;
    QByteArray data;
};
TSockDataCheck CheckSockDataReply(const QByteArray &reply);

// ---- Result texts -------------------------------------------------------------

// A and B families: "[" + words + "成功]" for 0, "...失败]" for -1,
// "...失败，设备无响应！]" for -2, "...失败，非法的返回串！]" (A) or
// "...失败，参数错误！]" (B) for -3, "...失败，返回帧校验错误！]" for -4;
// any other code gives the empty text (the caller then shows nothing new).
enum class TResultFamily { A, B };
QString ResultText(TResultFamily family, const QString &words, int code);

// R family: "[" + words + "失败，设备无响应！]", "...返回数据包头非法！]",
// "...返回数据包命令字非法！]" or "...返回数据包校验错！]".
QString ReplyFaultText(const QString &words, TReplyFault fault);
