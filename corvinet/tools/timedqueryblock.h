#pragma once
// The pure parts of the timed-query panel, as functions over texts and byte
// strings: the settings block, the input checks, the command bytes, the info
// lines, the memo limit and the reply check of "读取". Nothing here touches a
// window, a port or the script engine.
#include "link/frame.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Length of the command field and of the whole block.
inline constexpr int kTimedQueryCommandRoom = 250;
inline constexpr int kTimedQueryBlockSize = 254;
// Largest period in seconds.
inline constexpr int kTimedQueryMaxPeriod = 6500;

// TTimedQueryBlock: the enable flag (5A when enabled, else 00), the period
// high byte first (period div 256, period mod 256; the caller passes 0 to
// 65535), the command length (low 8 bits), the command bytes, then FF bytes
// up to 254 bytes (none when the block is already that long).
QByteArray BuildTimedQueryBlock(bool enabled, int period, const QByteArray &command);

// The checks of an enabled query, in order: the period text (trimmed) empty;
// the period not an integer (conversion error, thrown as TAppError); above
// 6500; below 0 (possible only by pasting); 0; the command text (trimmed)
// empty. `error` is the info line of the first failure, empty when all pass.
struct TTimedQueryCheck
{
    int period = 0;
    QString error;
};
TTimedQueryCheck CheckTimedQueryInput(const QString &periodText, const QString &commandText);

// The command bytes from the memo's text (line breaks as CR LF, as the memo
// holds them): text mode the ANSI text; HEX mode one byte per pair of
// characters read by HexToInt, an odd last character dropped.
QByteArray TimedQueryCommand(const QString &memoText, bool hexMode);

// How long a memo text counts against the command limit: text mode the
// bytes of the ANSI text with CR LF line breaks (at most 250 keep the command
// within its field), HEX mode the characters (at most 500).
int TimedQueryMemoLength(const QString &memoText, bool hexMode);
int TimedQueryMemoLimit(bool hexMode);
// The longest start of a text within the limit of its mode.
QString CutToTimedQueryLimit(const QString &memoText, bool hexMode);

// The info lines of "设置": the state and period line, the command line and
// an empty line.
QStringList TimedQueryInfoLines(bool enabled, int period, const QString &memoText, bool hexMode,
                                const QByteArray &command);

// The numbers read by "读取": 0049 to 004F, each high byte first.
QByteArray TimedQueryParamIds();

// The reply checks of "读取", in order; the first that fails decides:
// no bytes: NoReply; a first byte that is not AA: BadHeader; a lone AA, cut
// short: NoReply; bytes 0 and 1 not AA 55 (no search for a later header):
// BadHeader; fewer than 6 bytes, so no reply word to test: NoReply; bytes 4
// and 5 not `replyWord` (both compared): BadWord; the sum of bytes 2 to n - 3
// not equal to the last two bytes read high byte first: BadChecksum. A reply
// taken gives the entry bytes as the read of all parameters cuts them: the
// L - 4 - P bytes from offset 6 + P, fewer when fewer arrived, none when
// L - 4 - P is 0 or less.
struct TTimedQueryReplyCheck
{
    std::optional<TReplyFault> fault;
    QByteArray entries;
};
TTimedQueryReplyCheck CheckTimedQueryReply(const QByteArray &reply, quint16 replyWord, int prefixLength);
