/*
 * A lenient JSON reader and writer. TJsonReader walks the text once with a position index and
 * builds a tree of TJsonValue nodes, each owning its children through unique_ptr. Besides standard
 * JSON it accepts comments, single-quoted texts, unquoted member names and other bare words, which
 * it takes as texts. Object members are kept sorted by a 32-bit name hash and then by name, with
 * duplicate names reduced to the last one read, so Find and SetText use binary search. Output
 * comes in an indented form with CR LF breaks, or in a compact form that AsText uses for values
 * that are not texts.
 */
#include "catalogue/json/jsonvalue.h"

#include "common/codepage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

// Views the UTF-16 units without copying, so tokens can be compared with u"" literals and ordered
// by code unit.
std::u16string_view Units(QStringView s)
{
    return std::u16string_view(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
}

bool IsSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Characters that end a bare word (besides white space and comments).
bool IsDelimiter(char16_t c)
{
    switch (c) {
    case u'{': case u'}': case u'[': case u']': case u',': case u':': case u'"': case u'\'':
        return true;
    default:
        return false;
    }
}

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Number grammar of standard JSON. *integral tells whether it has neither a
// fraction nor an exponent.
bool IsJsonNumber(std::u16string_view t, bool *integral)
{
    size_t i = 0;
    const size_t n = t.size();
    if (i < n && t[i] == u'-')
        ++i;
    if (i >= n)
        return false;
    // A leading zero stands alone: in "012" the scan stops after the 0, the end check below fails,
    // and the token becomes a bare text.
    if (t[i] == u'0') {
        ++i;
    } else if (t[i] >= u'1' && t[i] <= u'9') {
        while (i < n && IsDigit(t[i]))
            ++i;
    } else {
        return false;
    }
    *integral = true;
    if (i < n && t[i] == u'.') {
        ++i;
        // A dot must be followed by at least one digit, so "1." is not a number.
        if (i >= n || !IsDigit(t[i]))
            return false;
        while (i < n && IsDigit(t[i]))
            ++i;
        *integral = false;
    }
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        if (i >= n || !IsDigit(t[i]))
            return false;
        while (i < n && IsDigit(t[i]))
            ++i;
        *integral = false;
    }
    // Any leftover character, as in "12abc", rejects the whole token, and ReadValue then keeps it
    // as a text.
    return i == n;
}

// An integral number token into 64 bits; false when it does not fit.
bool ToInt64(std::u16string_view t, qint64 *value)
{
    bool negative = false;
    size_t i = 0;
    if (!t.empty() && t[0] == u'-') {
        negative = true;
        i = 1;
    }
    // The negative side allows one more: -9223372036854775808 fits, but 9223372036854775808 does
    // not and is stored as a Number.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 v = 0;
    for (; i < t.size(); ++i) {
        const quint64 d = t[i] - u'0';
        // This checks, before multiplying, that v * 10 + d stays within limit. The rounded-down
        // quotient is the exact bound, because v is whole.
        if (v > (limit - d) / 10)
            return false;
        v = v * 10 + d;
    }
    *value = negative ? qint64(0 - v) : qint64(v);
    return true;
}

// A decimal array index without sign and without leading zeros.
bool ToIndex(QStringView name, qsizetype *index)
{
    // Eighteen digits at most, so v * 10 cannot overflow. Empty names, "01" and anything holding a
    // sign are not indexes.
    if (name.isEmpty() || name.size() > 18 || (name.size() > 1 && name[0] == u'0'))
        return false;
    qsizetype v = 0;
    for (QChar c : name) {
        if (!IsDigit(c.unicode()))
            return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    *index = v;
    return true;
}

// Writes a text in double quotes with only the four escapes of the written
// form. With `breaks`, every CR, LF or CR LF becomes CR LF.
void WriteString(QString &out, QStringView s, bool breaks)
{
    // Plain characters are copied in runs, one append per run, and a run ends only at a character
    // that needs replacing.
    out += u'"';
    const QChar *p = s.data();
    const qsizetype n = s.size();
    qsizetype run = 0; // start of the characters not yet copied
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        const char *replacement = nullptr;
        bool skipNext = false;
        switch (c) {
        case u'"': replacement = "\\\""; break;
        case u'\\': replacement = "\\\\"; break;
        case u'/': replacement = "\\/"; break;
        case 0: replacement = "\\u0000"; break;
        case u'\r':
            if (!breaks)
                continue;
            replacement = "\r\n";
            // For a CR LF pair the LF is skipped, so the pair becomes one CR LF and not two.
            skipNext = i + 1 < n && p[i + 1].unicode() == u'\n';
            break;
        case u'\n':
            if (!breaks)
                continue;
            replacement = "\r\n";
            break;
        default:
            continue;
        }
        out.append(p + run, i - run);
        out += QLatin1StringView(replacement);
        if (skipNext)
            ++i;
        // The next run starts after the replaced character, and after the skipped LF when there
        // was one.
        run = i + 1;
    }
    out.append(p + run, n - run);
    out += u'"';
}

} // namespace

// Line and column are 1-based, as Fail counts them.
TJsonParseError::TJsonParseError(const QString &reason, int line, int column)
    : std::runtime_error(QStringLiteral("JSON syntax error at line %1, column %2: %3")
                             .arg(line)
                             .arg(column)
                             .arg(reason)
                             .toStdString()),
      line_(line), column_(column)
{
}

// Recursive descent over the text; depth-limited so that no text can exhaust
// the stack, and every access is bounds-checked.
class TJsonReader
{
public:
    // The reader keeps a raw pointer into text, so it must not outlive that string. Parse and its
    // siblings keep it local to the call.
    explicit TJsonReader(const QString &text) : p_(text.constData()), n_(text.size()) {}

    // With wholeText only white space and comments may follow the value;
    // without it the text after the value is not looked at.
    std::unique_ptr<TJsonValue> ReadDocument(bool wholeText = true)
    {
        SkipSpace();
        auto value = ReadValue(0);
        if (!wholeText)
            return value;
        SkipSpace();
        if (pos_ < n_)
            Fail(QStringLiteral("unexpected text after the value"));
        return value;
    }

private:
    // The character at pos_ + k, or -1 past the end.
    int Peek(qsizetype k = 0) const { return pos_ + k < n_ ? int(p_[pos_ + k].unicode()) : -1; }

    [[noreturn]] void Fail(const QString &reason) const
    {
        int line = 1;
        int column = 1;
        for (qsizetype i = 0; i < pos_ && i < n_; ++i) {
            const char16_t c = p_[i].unicode();
            if (c == u'\r' && i + 1 < pos_ && p_[i + 1].unicode() == u'\n')
                continue; // counted with the LF
            if (c == u'\r' || c == u'\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw TJsonParseError(reason, line, column);
    }

    void SkipSpace()
    {
        while (pos_ < n_) {
            const char16_t c = p_[pos_].unicode();
            if (IsSpace(c)) {
                ++pos_;
            } else if (c == u'/' && Peek(1) == '/') {
                pos_ += 2;
                while (pos_ < n_ && p_[pos_] != u'\n' && p_[pos_] != u'\r')
                    ++pos_;
            } else if (c == u'/' && Peek(1) == '*') {
                const qsizetype start = pos_;
                pos_ += 2;
                while (pos_ < n_ && !(p_[pos_] == u'*' && Peek(1) == '/'))
                    ++pos_;
                // pos_ goes back to the comment's start, so the error points where the comment
                // opened.
                if (pos_ >= n_) {
                    pos_ = start;
                    Fail(QStringLiteral("unterminated comment"));
                }
                pos_ += 2;
            } else {
                return;
            }
        }
    }

    // A run of characters up to white space, a delimiter, a comment or the end.
    std::u16string_view ReadBare()
    {
        const qsizetype start = pos_;
        while (pos_ < n_) {
            const char16_t c = p_[pos_].unicode();
            if (IsSpace(c) || IsDelimiter(c))
                break;
            // A word also ends where a comment starts, so "abc//x" reads as abc.
            if (c == u'/' && (Peek(1) == '/' || Peek(1) == '*'))
                break;
            ++pos_;
        }
        return Units(QStringView(p_ + start, pos_ - start));
    }

    QString ReadString()
    {
        // The opening quote, double or single, is also the only closing one, so the other kind of
        // quote inside is a plain character.
        const QChar quote = p_[pos_];
        const qsizetype start = pos_;
        ++pos_;
        // Most texts hold no escape: one exact-size copy.
        qsizetype end = pos_;
        // The fast path scans to the first quote or backslash. When that is the closing quote, the
        // text is copied once with no escape handling.
        while (end < n_ && p_[end] != quote && p_[end] != u'\\')
            ++end;
        if (end < n_ && p_[end] == quote) {
            QString s(p_ + pos_, end - pos_);
            pos_ = end + 1;
            return s;
        }
        QString s;
        qsizetype run = pos_;
        for (;;) {
            if (pos_ >= n_) {
                // pos_ goes back to the opening quote, so the error points where the text began.
                pos_ = start;
                Fail(QStringLiteral("unterminated text"));
            }
            const QChar c = p_[pos_];
            if (c == quote) {
                s.append(p_ + run, pos_ - run);
                ++pos_;
                return s;
            }
            if (c != u'\\') {
                ++pos_;
                continue;
            }
            s.append(p_ + run, pos_ - run);
            ++pos_;
            if (pos_ >= n_) {
                pos_ = start;
                Fail(QStringLiteral("unterminated text"));
            }
            const char16_t e = p_[pos_].unicode();
            ++pos_;
            switch (e) {
            case u'b': s += QChar(u'\b'); break;
            case u'f': s += QChar(u'\f'); break;
            case u'n': s += QChar(u'\n'); break;
            case u'r': s += QChar(u'\r'); break;
            case u't': s += QChar(u'\t'); break;
            case u'u': {
                char16_t code = 0;
                for (int k = 0; k < 4; ++k) {
                    const int d = pos_ < n_ ? HexDigit(p_[pos_].unicode()) : -1;
                    if (d < 0)
                        Fail(QStringLiteral("four hex digits expected after \\u"));
                    code = char16_t(code * 16 + d);
                    ++pos_;
                }
                s += QChar(code);
                break;
            }
            default:
                // Any other escaped character stands for itself (\" \' \\ \/ ...).
                s += QChar(e);
                break;
            }
            run = pos_;
        }
    }

    std::unique_ptr<TJsonValue> ReadValue(int depth)
    {
        const int c = Peek();
        if (c == '{' || c == '[') {
            // Depth counts the open containers and is checked before a new one is entered, so at
            // most kMaxDepth levels nest.
            if (depth >= TJsonValue::kMaxDepth)
                Fail(QStringLiteral("nesting deeper than %1 levels").arg(TJsonValue::kMaxDepth));
            return c == '{' ? ReadObject(depth + 1) : ReadArray(depth + 1);
        }
        auto value = std::make_unique<TJsonValue>();
        if (c == '"' || c == '\'') {
            value->type_ = TJsonValue::Type::String;
            value->text_ = ReadString();
            return value;
        }
        const qsizetype start = pos_;
        const std::u16string_view word = ReadBare();
        // An empty word here means the value position holds a delimiter, as in "[1,]" or ": }", or
        // holds the end of the text.
        if (word.empty())
            Fail(QStringLiteral("value expected"));
        bool integral = false;
        if (IsJsonNumber(word, &integral)) {
            // Integral tokens that fit in 64 bits become Integer. Fractions, exponents and
            // integers that are too large keep their source text as Number, so writing them back
            // reproduces that text exactly.
            if (integral && ToInt64(word, &value->int_)) {
                value->type_ = TJsonValue::Type::Integer;
            } else {
                value->type_ = TJsonValue::Type::Number;
                value->text_ = QString(p_ + start, pos_ - start);
            }
        } else if (word == u"true" || word == u"false") {
            value->type_ = TJsonValue::Type::Bool;
            value->bool_ = word == u"true";
        } else if (word == u"null") {
            value->type_ = TJsonValue::Type::Null;
        } else {
            value->type_ = TJsonValue::Type::String;
            value->text_ = QString(p_ + start, pos_ - start);
        }
        return value;
    }

    std::unique_ptr<TJsonValue> ReadObject(int depth)
    {
        auto object = std::make_unique<TJsonValue>();
        object->type_ = TJsonValue::Type::Object;
        ++pos_; // {
        SkipSpace();
        if (Peek() == '}') {
            ++pos_;
            return object;
        }
        for (;;) {
            QString name;
            const int c = Peek();
            if (c == '"' || c == '\'') {
                name = ReadString();
            } else {
                const qsizetype start = pos_;
                // A bare name runs to the first blank, delimiter or comment, so a name cannot be
                // empty unless it is quoted.
                if (ReadBare().empty())
                    Fail(QStringLiteral("member name expected"));
                name = QString(p_ + start, pos_ - start);
            }
            SkipSpace();
            if (Peek() != ':')
                Fail(QStringLiteral("':' expected"));
            ++pos_;
            SkipSpace();
            // Members pass the same depth on; it was already raised when this object was entered.
            auto value = ReadValue(depth);
            // The hash is computed once per member and stored with it, so the sort and every
            // lookup compare hashes first.
            const quint32 hash = TJsonValue::Hash32(name);
            object->members_.push_back({hash, std::move(name), std::move(value)});
            SkipSpace();
            if (Peek() == ',') {
                ++pos_;
                SkipSpace();
                continue;
            }
            if (Peek() == '}') {
                ++pos_;
                break;
            }
            // A comma before '}' is refused too: the loop then expects a name and fails with
            // "member name expected".
            Fail(QStringLiteral("',' or '}' expected"));
        }
        // Sorting happens once, after all members are read, and this also drops the duplicate
        // names.
        object->SortMembers();
        return object;
    }

    std::unique_ptr<TJsonValue> ReadArray(int depth)
    {
        auto array = std::make_unique<TJsonValue>();
        array->type_ = TJsonValue::Type::Array;
        ++pos_; // [
        SkipSpace();
        if (Peek() == ']') {
            ++pos_;
            return array;
        }
        for (;;) {
            array->elements_.push_back(ReadValue(depth));
            SkipSpace();
            if (Peek() == ',') {
                ++pos_;
                SkipSpace();
                continue;
            }
            if (Peek() == ']') {
                ++pos_;
                break;
            }
            Fail(QStringLiteral("',' or ']' expected"));
        }
        return array;
    }

    const QChar *p_;
    qsizetype n_;
    qsizetype pos_ = 0;
};

std::shared_ptr<TJsonValue> TJsonValue::Parse(const QString &text)
{
    TJsonReader reader(text);
    // ReadDocument throws at the first error, so Parse returns either a whole tree or nothing.
    return std::shared_ptr<TJsonValue>(reader.ReadDocument());
}

std::shared_ptr<TJsonValue> TJsonValue::ParseFirstValue(const QString &text)
{
    TJsonReader reader(text);
    // Leading space is skipped and one value is read; whatever follows is ignored, so "1 2" gives
    // 1.
    return std::shared_ptr<TJsonValue>(reader.ReadDocument(false));
}

std::shared_ptr<TJsonValue> TJsonValue::TryParse(const QString &text, QString *error)
{
    // Only syntax errors become a null result, with the message in *error. Any other exception
    // passes through.
    try {
        return Parse(text);
    } catch (const TJsonParseError &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return nullptr;
    }
}

quint32 TJsonValue::Hash32(QStringView name)
{
    quint32 h = 0;
    for (QChar c : name)
        h = h * 129u + c.unicode() + 0x9E370001u;
    return h;
}

std::unique_ptr<TJsonValue> TJsonValue::MakeText(const QString &text)
{
    auto value = std::make_unique<TJsonValue>();
    value->type_ = Type::String;
    value->text_ = text;
    return value;
}

TJsonValue::~TJsonValue() = default;

bool TJsonValue::MemberBefore(quint32 hashA, QStringView nameA, quint32 hashB, QStringView nameB)
{
    // Higher hashes come first, and equal hashes fall back to code-unit order. This order is
    // unrelated to alphabetical order, and At(i) and Members() follow it.
    if (hashA != hashB)
        return hashA > hashB;
    return Units(nameA) < Units(nameB);
}

std::vector<TJsonValue::Member>::const_iterator TJsonValue::LowerBound(quint32 hash, QStringView name) const
{
    // Finds the first member not ordered before the key; the key is present only if that member
    // has the same hash and name.
    return std::lower_bound(members_.begin(), members_.end(), std::pair(hash, name),
                            [](const Member &m, const std::pair<quint32, QStringView> &key) {
                                return MemberBefore(m.hash, m.name, key.first, key.second);
                            });
}

void TJsonValue::SortMembers()
{
    // Stable, so that of several members with one name the last one read is
    // the last of its run and is the one kept.
    std::stable_sort(members_.begin(), members_.end(), [](const Member &a, const Member &b) {
        return MemberBefore(a.hash, a.name, b.hash, b.name);
    });
    auto out = members_.begin();
    for (auto it = members_.begin(); it != members_.end(); ++it) {
        auto next = it + 1;
        // Within a run of equal names only the last one moves forward. For example a=1, b=2, a=3
        // keeps a=3 and b=2, and the skipped members are overwritten or erased.
        if (next != members_.end() && next->hash == it->hash && next->name == it->name)
            continue;
        // The check avoids moving a member onto itself while nothing has been dropped yet.
        if (out != it)
            *out = std::move(*it);
        ++out;
    }
    members_.erase(out, members_.end());
}

void TJsonValue::Clear()
{
    // Every field is reset, so the node can safely take another type without keeping old children
    // or text.
    type_ = Type::Null;
    bool_ = false;
    int_ = 0;
    text_.clear();
    elements_.clear();
    members_.clear();
}

TJsonValue *TJsonValue::Find(QStringView name)
{
    // The non-const lookup reuses the const one; the const_cast only restores the constness this
    // object already has.
    return const_cast<TJsonValue *>(std::as_const(*this).Find(name));
}

const TJsonValue *TJsonValue::Find(QStringView name) const
{
    if (type_ == Type::Object) {
        const quint32 hash = Hash32(name);
        const auto it = LowerBound(hash, name);
        // Both hash and name are compared, because different names can share a hash.
        if (it != members_.end() && it->hash == hash && it->name == name)
            return it->value.get();
        return nullptr;
    }
    if (type_ == Type::Array) {
        qsizetype index = 0;
        // For an array the name is read as an index: on [a,b,c], "2" gives c, while "02", "-1" and
        // "3" give null.
        if (ToIndex(name, &index) && index < qsizetype(elements_.size()))
            return elements_[size_t(index)].get();
    }
    return nullptr;
}

QString TJsonValue::Text(QStringView name) const
{
    // A member that holds null reads as an absent one.
    const TJsonValue *member = Find(name);
    return member && !member->IsNull() ? member->AsText() : QString();
}

qint64 TJsonValue::Int(QStringView name) const
{
    const TJsonValue *member = Find(name);
    // An absent member gives 0, and a null member also gives 0 through AsInt.
    return member ? member->AsInt() : 0;
}

QString TJsonValue::AsText() const
{
    // Non-text values read as their compact form: true gives "true", 1.5 gives "1.5", and an
    // object gives its braces and members on one line.
    return type_ == Type::String ? text_ : Compact();
}

qint64 TJsonValue::AsInt() const
{
    switch (type_) {
    case Type::Integer:
        return int_;
    case Type::Bool:
        return bool_ ? 1 : 0;
    case Type::Number: {
        // The text is parsed as a double, truncated toward zero and clamped: "-2.7" gives -2, and
        // "1e30" gives the qint64 maximum.
        const double d = std::trunc(text_.toDouble());
        if (std::isnan(d))
            return 0;
        if (d >= 9223372036854775807.0)
            return std::numeric_limits<qint64>::max();
        if (d <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    case Type::String: {
        bool ok = false;
        // A text is read as a decimal integer after trimming its blanks. Anything else, such as
        // "12abc" or "0x10", gives 0.
        const qint64 v = QStringView(text_).trimmed().toLongLong(&ok, 10);
        return ok ? v : 0;
    }
    default:
        return 0;
    }
}

int TJsonValue::Count() const
{
    if (type_ == Type::Array)
        return int(elements_.size());
    if (type_ == Type::Object)
        return int(members_.size());
    return 0;
}

TJsonValue *TJsonValue::At(int i)
{
    return const_cast<TJsonValue *>(std::as_const(*this).At(i));
}

const TJsonValue *TJsonValue::At(int i) const
{
    if (i < 0 || i >= Count())
        return nullptr;
    // For an object, i counts members in hash order, not in the order they were written.
    return type_ == Type::Array ? elements_[size_t(i)].get() : members_[size_t(i)].value.get();
}

QString TJsonValue::TextAt(int i) const
{
    const TJsonValue *element = At(i);
    return element && !element->IsNull() ? element->AsText() : QString();
}

std::vector<std::pair<QString, TJsonValue *>> TJsonValue::Members()
{
    std::vector<std::pair<QString, TJsonValue *>> result;
    result.reserve(members_.size());
    // Names are copied, but the pointers do not own their values; they stay valid only while this
    // object keeps those members.
    for (const Member &m : members_)
        result.emplace_back(m.name, m.value.get());
    return result;
}

std::vector<std::pair<QString, const TJsonValue *>> TJsonValue::Members() const
{
    std::vector<std::pair<QString, const TJsonValue *>> result;
    result.reserve(members_.size());
    for (const Member &m : members_)
        result.emplace_back(m.name, m.value.get());
    return result;
}

void TJsonValue::SetText(const QString &name, const QString &value)
{
    // Only objects accept members; any other type throws, so a caller cannot turn a text into an
    // object by setting a member.
    if (type_ != Type::Object)
        throw std::runtime_error("JSON value is not an object: cannot set member \"" + name.toStdString() + "\"");
    const quint32 hash = Hash32(name);
    const auto it = LowerBound(hash, name);
    if (it != members_.end() && it->hash == hash && it->name == name) {
        TJsonValue &member = *it->value;
        // Take the text first: the value may come from the member's own tree.
        QString text = value;
        // Clear drops any children, so an array or object member becomes a plain text.
        member.Clear();
        member.type_ = Type::String;
        member.text_ = std::move(text);
        return;
    }
    // A new member goes in at the lower-bound position, which keeps the members in order without
    // sorting again.
    members_.insert(members_.begin() + (it - members_.cbegin()), Member{hash, name, MakeText(value)});
}

// In the indented form an object puts each member on its own line, indented one blank per level.
// An array puts all its elements on one line after a break, so [1,2] at level 0 writes "[", CR LF,
// " 1,2]".
void TJsonValue::WriteValue(QString &out, int level) const
{
    switch (type_) {
    case Type::Null:
        out += u"null";
        break;
    case Type::Bool:
        out += bool_ ? QLatin1StringView("true") : QLatin1StringView("false");
        break;
    case Type::Integer:
        out += QString::number(int_);
        break;
    case Type::Number:
        out += text_;
        break;
    case Type::String:
        // Texts keep their line breaks inside the quotes, with CR, LF and CR LF all written as CR
        // LF.
        WriteString(out, text_, true);
        break;
    case Type::Array:
        if (elements_.empty()) {
            out += u"[]";
            break;
        }
        out += u"[\r\n";
        out += QString(level + 1, u' ');
        for (size_t i = 0; i < elements_.size(); ++i) {
            if (i > 0)
                out += u',';
            elements_[i]->WriteValue(out, level + 1);
        }
        out += u']';
        break;
    case Type::Object:
        if (members_.empty()) {
            out += u"{}";
            break;
        }
        out += u'{';
        for (size_t i = 0; i < members_.size(); ++i) {
            if (i > 0)
                out += u',';
            out += u"\r\n";
            out += QString(level + 1, u' ');
            WriteString(out, members_[i].name, true);
            out += u": ";
            members_[i].value->WriteValue(out, level + 1);
        }
        out += u"\r\n";
        out += QString(level, u' ');
        out += u'}';
        break;
    }
}

void TJsonValue::WriteCompact(QString &out) const
{
    switch (type_) {
    case Type::String:
        // The compact form copies CR and LF unchanged, so the result stays on one logical line
        // only when the text holds no breaks.
        WriteString(out, text_, false);
        break;
    case Type::Array:
        out += u'[';
        for (size_t i = 0; i < elements_.size(); ++i) {
            if (i > 0)
                out += u',';
            elements_[i]->WriteCompact(out);
        }
        out += u']';
        break;
    case Type::Object:
        out += u'{';
        for (size_t i = 0; i < members_.size(); ++i) {
            if (i > 0)
                out += u',';
            WriteString(out, members_[i].name, false);
            out += u':';
            members_[i].value->WriteCompact(out);
        }
        out += u'}';
        break;
    default:
        // Null, Bool, Integer and Number are written the same way in both forms.
        WriteValue(out, 0);
        break;
    }
}

QString TJsonValue::Compact() const
{
    QString out;
    WriteCompact(out);
    return out;
}

QString TJsonValue::WriteText() const
{
    QString out;
    WriteValue(out, 0);
    // The indented text always ends with one CR LF after the value.
    out += u"\r\n";
    return out;
}

QByteArray TJsonValue::WriteAnsi() const
{
    return ToAnsi(WriteText());
}
