#pragma once
// The command buttons of the script command window, as pure functions: what
// a button's ONCLICK result asks to send, and the bytes that go out for it.
// No window, port or script engine is touched here.
//
// An ONCLICK result is a small JSON object (read leniently, text after the
// first value ignored) with the members, read as text and compared exactly:
//   "TYPE": "PACKET" a command frame, "HEX" raw bytes given in hex, "ASCII" a
//           text; any other value, or none, sends the result text itself;
//   "CMD":  PACKET: the command word as 4 hex digits; ASCII: the text;
//   "DATA": PACKET and HEX: the bytes as hex digits, two per byte.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct TScriptButtonAction
{
    QString Type;
    QString Cmd;
    QString Data;
};

// Reads the first JSON value of an ONCLICK result. A missing member, and
// every member of a value that is not an object, reads as the empty text.
// Throws TJsonParseError when the result does not begin with a JSON value at
// all (the empty result included).
TScriptButtonAction ReadButtonAction(const QString &onClickResult);

enum class TButtonSendKind { Packet, Hex, Ascii, Raw };

struct TButtonSend
{
    TButtonSendKind Kind = TButtonSendKind::Raw;
    // Packet: the command word (characters 1-2 of CMD the high byte, 3-4 the
    // low byte, each read by HexToInt) and the DATA bytes as the payload; the
    // caller builds the frame. Other kinds: the bytes written as they are.
    quint16 Word = 0;
    QByteArray Bytes;
    // The line for the main window's log before the send: "下行HEX：" + DATA
    // or "下行ASCII：" + CMD; empty for Packet (the frame builder logs) and
    // Raw (nothing is logged).
    QString LogLine;
};

// What goes out for an action: texts in the ANSI code page; hex digits in
// pairs through HexToInt, an odd last digit dropped.
TButtonSend PlanButtonSend(const TScriptButtonAction &action, const QString &onClickResult);
