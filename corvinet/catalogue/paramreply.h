#pragma once
// The read-parameters reply as pure functions over byte strings: the checks
// that decide whether a reply is taken, and the splitter of its entry list.
// Nothing here touches a port, a window or the script engine.
//
// Reply as it is taken (n bytes after the leading bytes before the first
// AA 55 were dropped, P the number of prefix bytes of the request just sent):
//   0      2   header AA 55
//   2      2   L, high byte first: 4 + P + entry bytes (not compared with n)
//   4      1   high byte of the reply word: must be the script's reply word
//   5      1   low byte of the reply word: not looked at
//   6      P   prefix bytes: skipped
//   6 + P  ..  the entry list (ParamEntryList), L - 4 - P bytes
//   n - 2  2   checksum: the 16-bit wrapping sum of bytes 2 to n - 3 of what
//              arrived (the sum runs over what arrived, not over L bytes)
//
// Entry list: entries back to back, no count, no terminator:
//   0  2  E, high byte first: 2 + value length
//   2  2  parameter id, high byte first
//   4  .. value, E - 2 bytes
// and the next entry begins E + 2 bytes after the start of this one.
#include "link/frame.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// The words of the read's result texts (R family): "[参数读取失败，...]".
inline constexpr char kParamReadWords[] = "参数读取";

// The command byte a reply must carry at offset 4: characters 1 and 2 of the
// script's word for "CMD_REPLYCONFIG" read by HexToInt, low 8 bits.
quint8 ReplyCommandByte(const QString &replyConfigWord);

// Result of the checks: a fault, or the entry bytes of a reply taken.
struct TParamReplyCheck
{
    std::optional<TReplyFault> fault;
    QByteArray entries;
};

// The checks in their order; the first that fails decides:
// 1. no bytes: NoReply;
// 2. bytes before the first AA 55 are dropped when it lies after the first
//    byte (a reply without AA 55 stays whole);
// 3. bytes 0 and 1 not AA 55: BadHeader (a lone AA counts as cut short);
// 4. fewer than 5 bytes, so no command byte to test: NoReply (a reply of the
//    wrong length, as the other reply checks count a truncated reply);
// 5. byte 4 not `commandByte`: BadWord;
// 6. the sum of bytes 2 to n - 3 not equal to the last two bytes read high
//    byte first: BadChecksum.
// A reply taken gives the L - 4 - P bytes from offset 6 + P, fewer when fewer
// arrived (so an L past the entries takes the checksum and whatever followed
// it), none when L - 4 - P is 0 or less.
TParamReplyCheck CheckParamReply(QByteArray reply, quint8 commandByte, int prefixLength);

// Calls `show` with the id and the value of every entry, in order, while at
// least 4 bytes remain: E of 0 to 2 gives an empty value (the next entry then
// begins 2 to 4 bytes later), a value that runs past the end is cut there and
// ends the split, and a remainder of 1 to 3 bytes is no entry. One guard
// encloses the whole loop: the first exception that `show` raises ends the
// split silently and the entries after it are not shown. Returns the number
// of entries whose `show` returned normally.
using ShowEntry = std::function<void(quint16 id, const QByteArray &value)>;
int SplitParamEntries(const QByteArray &entries, const ShowEntry &show);
