// The script command window's button actions on arbitrary ONCLICK results,
// decoded from the code page and as UTF-8: the first JSON value is read
// (ParseFirstValue) and turned into what goes out. The reader gets an
// exact-size copy of the text without a terminator, so a read past its end
// is a heap overflow under ASan.
#include "tools/iocfg/buttonaction.h"
#include "common/codepage.h"
#include "catalogue/json/jsonvalue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void Fail(int line)
{
    std::fprintf(stderr, "fuzz_buttonaction: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) ((ok) ? void() : Fail(__LINE__))

// The text in a buffer of its own exact size.
class ExactText
{
public:
    explicit ExactText(const QString &text)
        : copy_(new QChar[size_t(std::max<qsizetype>(text.size(), 1))]),
          text_(QString::fromRawData(copy_.get(), text.size()))
    {
        std::copy(text.constData(), text.constData() + text.size(), copy_.get());
    }
    const QString &Text() const { return text_; }

private:
    std::unique_ptr<QChar[]> copy_;
    QString text_;
};

std::shared_ptr<TJsonValue> FirstValue(const QString &text)
{
    const ExactText exact(text);
    try {
        return TJsonValue::ParseFirstValue(exact.Text());
    } catch (const TJsonParseError &) {
        return nullptr;
    }
}

void Run(const QString &text)
{
    const auto first = FirstValue(text);

    // A text that is one value is also read as its first value.
    if (const auto whole = TJsonValue::TryParse(ExactText(text).Text()))
        Check(first && first->Compact() == whole->Compact());

    // An object or array ends at its closing bracket: what follows it does
    // not change it.
    if (first && (first->IsObject() || first->IsArray())) {
        for (const char *tail : {"}", "]", "x", "/*", "//", "\"", ",{\"TYPE\":\"HEX\"}"}) {
            const auto longer = FirstValue(text + QLatin1String(tail));
            Check(longer && longer->Compact() == first->Compact());
        }
    }

    TScriptButtonAction action;
    try {
        action = ReadButtonAction(ExactText(text).Text());
        Check(first != nullptr);
    } catch (const TJsonParseError &) {
        Check(first == nullptr);
        return; // the window's error box
    }
    if (!first->IsObject())
        Check(action.Type.isEmpty() && action.Cmd.isEmpty() && action.Data.isEmpty());

    const TButtonSend send = PlanButtonSend(action, text);
    switch (send.Kind) {
    case TButtonSendKind::Packet:
        Check(action.Type == QLatin1String("PACKET"));
        Check(send.LogLine.isEmpty());
        Check(send.Bytes.size() == action.Data.size() / 2);
        break;
    case TButtonSendKind::Hex:
        Check(action.Type == QLatin1String("HEX"));
        Check(send.LogLine.endsWith(action.Data));
        Check(send.Bytes.size() == action.Data.size() / 2);
        break;
    case TButtonSendKind::Ascii:
        Check(action.Type == QLatin1String("ASCII"));
        Check(send.LogLine.endsWith(action.Cmd));
        Check(send.Bytes == ToAnsi(action.Cmd));
        break;
    case TButtonSendKind::Raw:
        Check(send.LogLine.isEmpty());
        Check(send.Bytes == ToAnsi(text));
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    Run(FromAnsi(bytes));
    Run(QString::fromUtf8(bytes));
    return 0;
}
