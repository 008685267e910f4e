// Reads arbitrary bytes as a definition document, decoded from the code page
// and as UTF-8. The reader gets an exact-size copy of the text without a
// terminator, so a read past its end is a heap overflow under ASan. Whatever
// parses must survive write -> read -> write unchanged, in the written form
// and in the compact form, and in the code page once the characters that it
// cannot hold have been replaced.
#include "common/codepage.h"
#include "catalogue/json/jsonvalue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::shared_ptr<TJsonValue> ParseExact(const QString &text)
{
    const qsizetype n = text.size();
    std::unique_ptr<QChar[]> copy(new QChar[size_t(n > 0 ? n : 1)]);
    std::copy(text.constData(), text.constData() + n, copy.get());
    const QString exact = QString::fromRawData(copy.get(), n);
    auto doc = TJsonValue::TryParse(exact);
    return doc; // the document holds copies; `copy` may go
}

void Fail(int line)
{
    fprintf(stderr, "fuzz_json: check at line %d failed\n", line);
    abort();
}
#define Check(ok) ((ok) ? void() : Fail(__LINE__))

bool HasLoneBreak(const QString &name)
{
    return name.count(u'\r') != name.count(u"\r\n") || name.count(u'\n') != name.count(u"\r\n");
}

bool NamesHaveLoneBreaks(const TJsonValue &v)
{
    for (const auto &[name, member] : v.Members())
        if (HasLoneBreak(name))
            return true;
    for (int i = 0; i < v.Count(); ++i)
        if (NamesHaveLoneBreaks(*v.At(i)))
            return true;
    return false;
}

void RoundTrip(const QString &text)
{
    const auto doc = ParseExact(text);
    if (!doc)
        return;

    // The written form turns every line break into CR LF, in member names too;
    // a name with another line break can thus change its place. Identical when
    // no name has one, and stable after the first write in any case.
    const QString written = doc->WriteText();
    Check(written.endsWith(u"\r\n"));
    const auto again = ParseExact(written);
    Check(again != nullptr);
    const QString rewritten0 = again->WriteText();
    if (!NamesHaveLoneBreaks(*doc))
        Check(rewritten0 == written);
    const auto again2 = ParseExact(rewritten0);
    Check(again2 != nullptr);
    Check(again2->WriteText() == rewritten0);

    const QString compact = doc->Compact();
    const auto fromCompact = ParseExact(compact);
    Check(fromCompact != nullptr);
    Check(fromCompact->Compact() == compact);

    // A character that the code page cannot hold is replaced when written,
    // which can change a member's name and so the member order (or merge two
    // names). After that first conversion the bytes must be stable.
    const auto fromAnsi = ParseExact(FromAnsi(doc->WriteAnsi()));
    Check(fromAnsi != nullptr);
    const QByteArray ansi = fromAnsi->WriteAnsi();
    const auto fromAnsi2 = ParseExact(FromAnsi(ansi));
    Check(fromAnsi2 != nullptr);
    Check(fromAnsi2->WriteAnsi() == ansi);

    // The caller-side operations on every member; then set a text member on
    // every object found and check the round trip once more.
    std::vector<TJsonValue *> stack = {again.get()};
    while (!stack.empty()) {
        TJsonValue *v = stack.back();
        stack.pop_back();
        for (int i = 0; i < v->Count(); ++i)
            stack.push_back(v->At(i));
        for (const auto &[name, member] : v->Members()) {
            Check(v->Find(name) == member);
            // A null member reads as an absent one.
            Check(v->Text(name) == (member->IsNull() ? QString() : member->AsText()));
            (void)v->Int(name);
        }
        (void)v->Find(u"0");
        if (v->IsObject()) {
            const int before = v->Count();
            v->SetText(QStringLiteral("PVALUE"), QStringLiteral("HEX:01/\r"));
            Check(v->Count() <= before + 1);
            Check(v->Text(u"PVALUE") == QStringLiteral("HEX:01/\r"));
        }
    }
    const QString rewritten = again->WriteText();
    const auto third = ParseExact(rewritten);
    Check(third != nullptr);
    Check(third->WriteText() == rewritten);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    RoundTrip(FromAnsi(bytes));
    RoundTrip(QString::fromUtf8(bytes));
    return 0;
}
