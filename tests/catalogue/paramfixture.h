#pragma once
#include "tests/support/ptymaster.h"
// What the reading and writing tests and the benchmark share: definition
// files written in the ANSI code page, the example rows and the values the
// simulated DTU holds for them, and a scripted device on a pseudo-terminal
// that answers each request with the next canned reply.
#include "common/codepage.h"
#include "link/frame.h"
#include "common/hextext.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QQueue>
#include <QString>
#include <QTimer>


namespace paramtest {

struct DefRow
{
    QString cmdId, name, value, note, onList, onGet, onSet;
};

// A definition document: the rows as the "Params" array, and any further
// root members. Written indented, so every entry takes several lines and
// the loader's line-count bound covers all entries.
inline QByteArray DefinitionText(const QList<DefRow> &rows, const QJsonObject &root = {})
{
    QJsonArray params;
    for (const DefRow &r : rows)
        params.append(QJsonObject{{"CMDID", r.cmdId}, {"PNAME", r.name}, {"PVALUE", r.value},
                                  {"PNOTE", r.note}, {"ONLIST", r.onList}, {"ONGET", r.onGet},
                                  {"ONSET", r.onSet}});
    QJsonObject doc = root;
    doc.insert("Params", params);
    return ToAnsi(QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Indented)));
}

inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The main list of the tests: a group header, a label-list row, a text row,
// an address row, a number row and the protected parameter.
inline QList<DefRow> MainRows()
{
    return {
        {"", "基本设置", "", "", "", "", ""},
        {"0040", "连接方式", "HEX:00", "", R"([["TCP客户端","UDP客户端"],["00","01"]])", "", ""},
        {"0041", "设备编号", "HEX:3132", "", "Length=11;Mask='0123456789ABCD';", "GetStr()", "SetStr()"},
        {"0042", "中心IP地址", "HEX:C0A80164", "", "Length=15;Mask='0123456789.';", "GetIp()", "SetIp()"},
        {"0043", "中心端口", "HEX:1F90", "", "Length=5;Mask='0123456789';", "GetInt()", "SetInt(2)"},
        {"0091", "保护参数", "HEX:05", "", "", "GetInt()", "SetInt(1)"},
    };
}

// The device's values for MainRows, and what the rows show after a read.
inline const char *MainDeviceParams()
{
    return "0040=01\n0041=41424344\n0042=0A000001\n0043=0BB8\n0091=07\n";
}
inline QStringList MainShownAfterRead()
{
    return {"", "UDP客户端", "ABCD", "10.0.0.1", "3000", "7"};
}

// A reply frame as the device sends it, prefix after the word.
inline QByteArray ReplyFrame(quint16 word, const QByteArray &prefix, const QByteArray &payload)
{
    QByteArray r("\xAA\x55", 2);
    r += WordToBytes(uint32_t(4 + prefix.size() + payload.size()));
    r += WordToBytes(word);
    r += prefix + payload;
    r += WordToBytes(FrameSum(r, 2, int(r.size() - 2)));
    return r;
}

inline QByteArray Entry(quint16 id, const QByteArray &value)
{
    return WordToBytes(uint32_t(value.size() + 2)) + WordToBytes(id) + value;
}

// A device on a pty that answers every complete request frame with the next
// canned reply (nothing once they run out), from the main thread's event
// loop, which the program's reply waits keep running.
class CannedPty : public PtyMaster
{
public:
    CannedPty() : PtyMaster([this] { OnReadable(); }) {}

    QString Path() const { return SlavePath(); }
    QQueue<QByteArray> replies;
    QList<QByteArray> requests;
    // After the first reply the device closes its end of the line.
    bool closeAfterReply = false;

private:
    void OnReadable()
    {
        input_ += ReadAll();
        // Whole frames only: AA 55 and L + 4 bytes.
        for (;;) {
            const qsizetype start = input_.indexOf(QByteArray("\xAA\x55", 2));
            if (start < 0 || input_.size() - start < 4)
                break;
            const int length = (quint8(input_[start + 2]) << 8) | quint8(input_[start + 3]);
            if (input_.size() - start < length + 4)
                break;
            requests << input_.mid(start, length + 4);
            input_.remove(0, start + length + 4);
            if (!replies.isEmpty())
                Write(replies.dequeue());
            if (closeAfterReply) {
                // Not from inside the notifier's own signal.
                QTimer::singleShot(0, [this] { Close(); });
                return;
            }
        }
    }

    QByteArray input_;
};

} // namespace paramtest
