// The read-parameters reply check and the entry split on arbitrary bytes.
// Input: the prefix length, the expected command byte, the entry after which
// the show callback throws (255: none), then the reply as it arrived. The
// reply wraps the fuzzer's own exact-size buffer, so a read past its end is a
// heap overflow under ASan. The same bytes, read as a list of entries, also
// make a well-formed reply that must come back entry by entry.
#include "link/frame.h"
#include "common/hextext.h"
#include "catalogue/paramreply.h"

#include <utility>
#include <vector>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Fail(int line)
{
    std::fprintf(stderr, "fuzz_paramreply: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) ((ok) ? void() : Fail(__LINE__))

bool SameCheck(const TParamReplyCheck &a, const TParamReplyCheck &b)
{
    return a.fault == b.fault && a.entries == b.entries;
}

struct Stop
{
};

void Split(const QByteArray &entries, int throwAt)
{
    int calls = 0;
    qsizetype valueBytes = 0;
    const int shown = SplitParamEntries(entries, [&](quint16, const QByteArray &value) {
        ++calls;
        // A value never holds more than the entry list after its 4 bytes of
        // length and id; all values together no more than the list.
        Check(value.size() <= entries.size() - 4);
        valueBytes += value.size();
        Check(valueBytes <= entries.size());
        if (calls - 1 == throwAt)
            throw Stop();
    });
    // Each entry takes at least 2 bytes, and at least 4 must remain for one.
    Check(calls <= (entries.size() >= 4 ? (entries.size() - 4) / 2 + 1 : 0));
    if (throwAt >= 0 && calls > throwAt) {
        // The first exception ends the split: no entry after it is shown.
        Check(calls == throwAt + 1);
        Check(shown == throwAt);
    } else {
        Check(shown == calls);
    }
}

using Entry = std::pair<quint16, QByteArray>;

// Entries from arbitrary bytes: 2 bytes id, 1 byte value length, the value
// (cut short at the end), as long as the list fits a reply's length field.
std::vector<Entry> EntriesFrom(const QByteArray &bytes, int prefixLength)
{
    std::vector<Entry> entries;
    qsizetype room = 0xFFFF - 4 - prefixLength;
    for (qsizetype pos = 0; pos + 3 <= bytes.size();) {
        const auto id = quint16(quint8(bytes[pos]) << 8 | quint8(bytes[pos + 1]));
        const QByteArray value = bytes.mid(pos + 3, quint8(bytes[pos + 2]));
        pos += 3 + value.size();
        room -= 4 + value.size();
        if (room < 0)
            break;
        entries.emplace_back(id, value);
    }
    return entries;
}

// A reply built as the device builds it, with the prefix after the word,
// is taken whole and split back into the entries it was made of.
void RoundTrip(const std::vector<Entry> &entries, quint8 commandByte, int prefixLength)
{
    QByteArray list;
    for (const auto &[id, value] : entries)
        list += WordToBytes(quint32(value.size() + 2)) + WordToBytes(id) + value;
    const QByteArray reply =
        BuildFrameBytes({}, quint16(commandByte << 8 | 0x5A), QByteArray(prefixLength, char(0xA5)) + list);
    const TParamReplyCheck check = CheckParamReply(reply, commandByte, prefixLength);
    Check(!check.fault);
    Check(check.entries == list);
    std::vector<Entry> shown;
    Check(SplitParamEntries(check.entries, [&](quint16 id, const QByteArray &value) { shown.emplace_back(id, value); })
          == int(entries.size()));
    Check(shown == entries);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const int prefixLength = data[0];
    const quint8 commandByte = data[1];
    const int throwAt = data[2] == 255 ? -1 : data[2];
    const QByteArray reply = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));

    const TParamReplyCheck check = CheckParamReply(reply, commandByte, prefixLength);
    if (check.fault) {
        Check(*check.fault >= TReplyFault::NoReply && *check.fault <= TReplyFault::BadChecksum);
        Check(check.entries.isEmpty());
        Check(*check.fault != TReplyFault::NoReply || !reply.startsWith("\xAA\x55") || reply.size() < 5);
    } else {
        // Taken: a header and a checksum came, and the entries lie inside
        // the reply, after the header, length, word and prefix.
        Check(reply.size() >= 5);
        Check(check.entries.size() <= reply.size() - 6 - prefixLength || check.entries.isEmpty());
        Check(check.entries.isEmpty() || reply.contains(check.entries));
    }

    // Bytes before the header are dropped: leading bytes without AA 55 in
    // them change nothing for a reply that begins with its header.
    if (reply.startsWith("\xAA\x55")) {
        for (const QByteArray &lead : {QByteArray(1, '\0'), QByteArray("\x55\xAA\xAA", 3)})
            Check(SameCheck(CheckParamReply(lead + reply, commandByte, prefixLength), check));
    }

    Split(check.entries, throwAt);
    // The split also meets lists that no check has cut.
    Split(reply, throwAt);

    RoundTrip(EntriesFrom(reply, prefixLength), commandByte, prefixLength);
    return 0;
}
