#pragma once
// The dialog lines of the test tools and the bytes a send takes from the
// input, as pure functions. The transparent test page writes both lines; the
// file send test and the socket data panel write the send line too.
//
//   send line:    T + " 发送数据：" + H + D [+ "[" + repeat count + "次]"]
//   receive line: T + " 收到数据：" + H + D'   (D' is D with 00 shown as 01)
//
// T is the time of day, H is empty in text mode and "{41 42 }" in HEX mode
// (two uppercase hex digits and one blank per byte), D the bytes shown as
// characters of the ANSI code page.
#include <QByteArray>
#include <QString>
#include <QTime>
#include <optional>

// The time of day in the system's long time format, without a time zone
// (hours, minutes and seconds, as the platform's time text has them).
QString TestLineTime(const QTime &time);

// The send line of data. Without a repeat-count text the line ends after D
// (the file send test's form).
QString SendLine(const QString &time, const QByteArray &data, bool hexMode,
                 const std::optional<QString> &repeatText = std::nullopt);

// The receive line of data: zero bytes are shown as 01 in the text part; H
// shows the bytes as they came.
QString ReceiveLine(const QString &time, const QByteArray &data, bool hexMode);

// The bytes a send takes from the input memo's text. Line breaks count as
// CR LF. Text mode: the text in the ANSI code page. HEX mode: blanks are
// removed, the rest is cut into pairs from its start, each pair read by
// HexToInt (low 8 bits); a last single character is dropped. No other
// character is removed or tested.
QByteArray SendInputBytes(const QString &inputText, bool hexMode);

// The input memo's text with its line breaks as CR LF.
QString WithCrLf(const QString &text);

// A line for a plain-text memo: CR LF and a lone CR become line breaks, as a
// memo's line list splits them.
QString MemoLine(const QString &line);
