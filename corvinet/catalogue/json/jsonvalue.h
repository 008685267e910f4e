#pragma once
// JSON document model of the parameter definition files.
//
// Reading is lenient: besides standard JSON it accepts // and /* */ comments,
// strings and member names in single quotes, member names without quotes and
// a bare word as a text value. The whole text must be one value; only white
// space and comments may follow it (ParseFirstValue reads the first value and
// ignores whatever follows it).
//
// Writing produces the fixed form of the definition files: objects one member
// a line, indented by one blank per level; arrays on one line; only the double
// quote, the backslash, the slash and the character 0 escaped; members ordered
// by Hash32 (descending, equal hashes by ascending name); CR LF after every
// line, the last one included.
//
// A document is a tree of nodes owned by its root. Every node lives at a fixed
// address until its parent replaces it (SetText on its own name) or the root
// is destroyed, so pointers to children (such as the root's "Params") stay
// valid while other members are set.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

// The text is not one JSON value. Line and column (1-based, the column in
// UTF-16 code units) of the place where reading stopped.
class TJsonParseError : public std::runtime_error
{
public:
    TJsonParseError(const QString &reason, int line, int column);
    int Line() const { return line_; }
    int Column() const { return column_; }

private:
    int line_;
    int column_;
};

class TJsonValue
{
public:
    enum class Type { Null, Bool, Integer, Number, String, Array, Object };
    // Containers nested deeper than this make a text unreadable.
    static constexpr int kMaxDepth = 512;

    // Reads a text as one value; throws TJsonParseError when it is not one.
    static std::shared_ptr<TJsonValue> Parse(const QString &text);
    // The same without exception: nullptr when the text is not one value, with
    // the reason (including line and column) in *error when it is given.
    static std::shared_ptr<TJsonValue> TryParse(const QString &text, QString *error = nullptr);
    // Reads the first value of a text (after white space and comments) and
    // ignores the text after it; throws TJsonParseError when the text does not
    // begin with one value.
    static std::shared_ptr<TJsonValue> ParseFirstValue(const QString &text);

    // The 32-bit hash that orders members: h := h * 129 + c + 0x9E370001 for
    // every UTF-16 code unit c, starting at 0, modulo 2^32.
    static quint32 Hash32(QStringView name);

    // Nodes of the kinds a caller may need to build; a new node is null.
    TJsonValue() = default;
    static std::unique_ptr<TJsonValue> MakeText(const QString &text);
    TJsonValue(const TJsonValue &) = delete;
    TJsonValue &operator=(const TJsonValue &) = delete;
    ~TJsonValue();

    Type GetType() const { return type_; }
    bool IsNull() const { return type_ == Type::Null; }
    bool IsBool() const { return type_ == Type::Bool; }
    bool IsInteger() const { return type_ == Type::Integer; }
    // Integer or other number.
    bool IsNumber() const { return type_ == Type::Integer || type_ == Type::Number; }
    bool IsString() const { return type_ == Type::String; }
    bool IsArray() const { return type_ == Type::Array; }
    bool IsObject() const { return type_ == Type::Object; }

    // Member of an object by exact name; for an array, a decimal name without
    // leading zeros gives the element with that index. nullptr when there is
    // no such member or element, and for any other kind of value.
    TJsonValue *Find(QStringView name);
    const TJsonValue *Find(QStringView name) const;
    // Member as text (see AsText); empty when absent or null (the null
    // member stays in the document and is written as it was).
    QString Text(QStringView name) const;
    // Member as integer (see AsInt); 0 when absent or null.
    qint64 Int(QStringView name) const;

    // The text of a text value; the compact JSON text of any other value.
    QString AsText() const;
    // Integer value; other numbers truncated toward zero (saturating); true 1;
    // a text holding a decimal integer gives that integer; anything else 0.
    qint64 AsInt() const;
    bool AsBool() const { return type_ == Type::Bool && bool_; }
    // Compact JSON text: no white space, members in the written order.
    QString Compact() const;

    // Elements of an array or members of an object; 0 for other values.
    int Count() const;
    // Element i of an array, or the value of member i (written order) of an
    // object; nullptr out of range and for other values.
    TJsonValue *At(int i);
    const TJsonValue *At(int i) const;
    // At(i) as text (see AsText); empty when absent or null, as Text(name).
    QString TextAt(int i) const;
    // Members of an object in the written order (empty for other values).
    std::vector<std::pair<QString, TJsonValue *>> Members();
    std::vector<std::pair<QString, const TJsonValue *>> Members() const;

    // Sets member `name` of an object to a text value. An existing member of
    // that name is replaced in place (the node keeps its address but becomes a
    // text; whatever it held is released). Throws std::runtime_error when this
    // value is not an object.
    void SetText(const QString &name, const QString &value);

    // The document in the written form, every line ending in CR LF.
    QString WriteText() const;
    // WriteText converted to the ANSI code page (ToAnsi).
    QByteArray WriteAnsi() const;

private:
    struct Member
    {
        quint32 hash;
        QString name;
        std::unique_ptr<TJsonValue> value;
    };
    friend class TJsonReader;

    static bool MemberBefore(quint32 hashA, QStringView nameA, quint32 hashB, QStringView nameB);
    std::vector<Member>::const_iterator LowerBound(quint32 hash, QStringView name) const;
    void SortMembers();
    void Clear();
    void WriteValue(QString &out, int level) const;
    void WriteCompact(QString &out) const;

    Type type_ = Type::Null;
    bool bool_ = false;
    qint64 int_ = 0;
    QString text_; // content of a text; source text of a non-integer number
    std::vector<std::unique_ptr<TJsonValue>> elements_;
    std::vector<Member> members_; // always in the written order
};
