/*
 * Tests TJsonValue, a lenient JSON document that reads comments, single quotes, unquoted names and
 * bare words, and writes a fixed form with CR LF line breaks. The tests cover the member order
 * (set by a hash of the name, not by the order of insertion), lookup by name in objects and by
 * index name in arrays, the Text and Int readings, escapes, null members, error positions, the
 * depth limit and ANSI output. They also round-trip the fixture files. The helpers in the unnamed
 * namespace build object texts and recover member names, both from the enumeration and from the
 * written text.
 */
#include "common/codepage.h"
#include "catalogue/json/jsonvalue.h"

#include <QDir>
#include <QtTest>

namespace {

// Parse throws TJsonParseError on text it refuses, as lenientSyntax checks, so a test using P
// fails through that exception rather than through a null pointer.
std::shared_ptr<TJsonValue> P(const QString &text)
{
    return TJsonValue::Parse(text);
}

// The names in the order Members() gives them; for an array Members() is empty (see enumeration),
// so the list comes back empty.
QStringList Names(const TJsonValue &object)
{
    QStringList names;
    for (const auto &[name, value] : object.Members())
        names << name;
    return names;
}

// Names of the members of the root in the order they appear in the written
// text (one member per line at indentation 1).
QStringList WrittenNames(const QString &written)
{
    // Only lines that start with exactly one space and a quoted name match, so these are the
    // root's members; nested members are indented two or more spaces and are skipped. WriteText
    // ends every line with CR LF, which is why the split is on CR LF.
    QStringList names;
    const QStringList lines = written.split(QStringLiteral("\r\n"));
    static const QRegularExpression member(QStringLiteral("^ \"([^\"]*)\": "));
    for (const QString &line : lines) {
        const auto m = member.match(line);
        if (m.hasMatch())
            names << m.captured(1);
    }
    return names;
}

// Every member holds 1, e.g. {"a", "b"} gives {"a": 1,"b": 1}. Names go in unescaped, so the given
// names must not contain a quote or a backslash.
QString Quoted(const QStringList &names)
{
    QStringList parts;
    for (const QString &n : names)
        parts << '"' + n + QStringLiteral("\": 1");
    return '{' + parts.join(',') + '}';
}

} // namespace

class TestJsonValue : public QObject
{
    Q_OBJECT
private slots:
    void hash()
    {
        QCOMPARE(TJsonValue::Hash32(u""), 0u);
        QCOMPARE(TJsonValue::Hash32(u"0"), 0x9E370031u);
        // (0x9E370031 * 129 + 0x30 + 0x9E370001) mod 2^32
        QCOMPARE(TJsonValue::Hash32(u"00"), quint32(0x9E370031ull * 129 + 0x30 + 0x9E370001ull));
        // From the "0" and "00" cases, each character adds its code and 0x9E370001 to 129 times
        // the previous hash. The same constant is added on both sides, so the two names tie:
        // 0x41*129 + 0xC2 = 8579 = 0x42*129 + 0x41. The "tie" row of memberOrder relies on this.
        QCOMPARE(TJsonValue::Hash32(u"A\u00C2"), TJsonValue::Hash32(u"BA"));
    }

    // The written order is what both parsing and SetText must produce, whatever the given order.
    // The "0..10" row shows the order is neither numeric nor alphabetical.
    void memberOrder_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("root") << QStringList{"Title", "Comport", "Params"}
                              << QStringList{"Comport", "Params", "Title"};
        QStringList numbers;
        for (int i = 0; i <= 10; ++i)
            numbers << QString::number(i);
        QTest::newRow("0..10") << numbers
                               << QStringList{"9", "8", "7", "6", "5", "4", "3", "2", "1", "0", "10"};
        QTest::newRow("entry") << QStringList{"CMDID", "PNAME", "PVALUE", "PNOTE", "ONLIST", "ONGET", "ONSET"}
                               << QStringList{"PNOTE", "PNAME", "ONSET", "ONGET", "ONLIST", "PVALUE", "CMDID"};
        QTest::newRow("button") << QStringList{"BNAME", "ONCLICK", "ONREPLY"}
                                << QStringList{"ONCLICK", "ONREPLY", "BNAME"};
        // Equal hashes: ascending by UTF-16 code unit.
        QTest::newRow("tie") << QStringList{"BA", QString::fromUtf8("A\u00C2")}
                             << QStringList{QString::fromUtf8("A\u00C2"), "BA"};
    }

    void memberOrder()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, written);
        // Parsed, and built by SetText in the given order: same order.
        const auto parsed = P(Quoted(given));
        QCOMPARE(Names(*parsed), written);
        QCOMPARE(WrittenNames(parsed->WriteText()), written);
        // Each member's value equals its name, so comparing At(i)->AsText() with the expected name
        // also shows that At indexes in the same order Members() enumerates.
        const auto built = P("{}");
        for (const QString &n : given)
            built->SetText(n, n);
        QCOMPARE(Names(*built), written);
        for (int i = 0; i < written.size(); ++i)
            QCOMPARE(built->At(i)->AsText(), written[i]);
    }

    // On an object, Find matches the name exactly: "01" is a member of its own and "2" is absent.
    // On an array the name counts as an index only when it is plain decimal digits, with no sign
    // and no leading zero, below the element count. A "pname" of "" means the entry exists but
    // Text finds no PNAME in it.
    void paramsAsObjectOrArray_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pname"); // "-" when there is no such entry
        const QString object = "{\"Params\": {\"0\": {\"PNAME\": \"a\"}, \"1\": {\"PNAME\": \"b\"}, \"3\": {\"PNAME\": \"d\"},"
                            " \"01\": {\"PNAME\": \"x\"}, \"a\": {\"PNAME\": \"y\"}}}";
        const QString array = "{\"Params\": [{\"PNAME\": \"a\"}, {\"PNAME\": \"b\"}, \"c\", {\"PNAME\": \"d\"}]}";
        QTest::newRow("object 0") << object << "0" << "a";
        QTest::newRow("object 3") << object << "3" << "d";
        QTest::newRow("object 2") << object << "2" << "-";
        QTest::newRow("object 01") << object << "01" << "x";
        QTest::newRow("array 0") << array << "0" << "a";
        QTest::newRow("array 3") << array << "3" << "d";
        // Element 2 is the string "c": Find returns it, but Text on a non-object gives an empty
        // string.
        QTest::newRow("array 2 not object") << array << "2" << "";
        QTest::newRow("array past end") << array << "4" << "-";
        QTest::newRow("array leading zero") << array << "03" << "-";
        QTest::newRow("array sign") << array << "+1" << "-";
        QTest::newRow("array name") << array << "a" << "-";
        QTest::newRow("array empty") << array << "" << "-";
        // An index too large for any integer type finds nothing.
        QTest::newRow("array huge") << array << "99999999999999999999999" << "-";
    }

    void paramsAsObjectOrArray()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, pname);
        const auto root = P(text);
        const TJsonValue *params = root->Find(u"Params");
        QVERIFY(params);
        const TJsonValue *entry = params->Find(name);
        if (pname == "-") {
            QVERIFY(!entry);
        } else {
            QVERIFY(entry);
            QCOMPARE(entry->Text(u"PNAME"), pname);
        }
    }

    // Find, Text, Count and At on a string or number give null, empty or zero rather than
    // throwing. The root has two members, so At(2) is one past the end and At(-1) is before the
    // start.
    void lookupOnOtherValues()
    {
        const auto root = P("{\"s\": \"text\", \"n\": 5}");
        QVERIFY(!root->Find(u"s")->Find(u"0"));
        QVERIFY(!root->Find(u"n")->Find(u"x"));
        QCOMPARE(root->Find(u"s")->Text(u"x"), QString());
        QCOMPARE(root->Find(u"s")->Count(), 0);
        QVERIFY(!root->Find(u"s")->At(0));
        QVERIFY(!root->At(-1));
        QVERIFY(!root->At(2));
    }

    // Each value equals its own name, so the loop checks that Members pairs every name with its
    // own value after the reordering. The values come in the same order as the "0..10" row of
    // memberOrder.
    void enumeration()
    {
        const auto root = P("{\"Params\": {\"0\": 0, \"1\": 1, \"2\": 2, \"3\": 3, \"4\": 4, \"5\": 5, \"6\": 6,"
                            " \"7\": 7, \"8\": 8, \"9\": 9, \"10\": 10}, \"List\": [3, 1, 2]}");
        const TJsonValue *params = root->Find(u"Params");
        QCOMPARE(params->Count(), 11);
        QList<qint64> values;
        for (const auto &[name, value] : params->Members()) {
            QCOMPARE(QString::number(value->AsInt()), name);
            values << value->AsInt();
        }
        QCOMPARE(values, (QList<qint64>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10}));
        const TJsonValue *list = root->Find(u"List");
        QCOMPARE(list->Count(), 3);
        QCOMPARE(list->At(0)->AsInt(), 3);
        QCOMPARE(list->At(2)->AsInt(), 2);
        // An array is walked through Count and At; Members lists object members only.
        QVERIFY(list->Members().empty());
    }

    // When written, only slash, double quote, backslash and code 0 are escaped. Tab, code 1 and
    // non-ASCII characters are written raw. Every line break form is written as CR LF.
    void writtenEscapes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("slash") << "return a/b;" << "\"return a\\/b;\"";
        QTest::newRow("code 0") << QString("a") + QChar(0) + "b" << "\"a\\u0000b\"";
        QTest::newRow("quote and backslash") << "say \"C:\\x\"" << "\"say \\\"C:\\\\x\\\"\"";
        QTest::newRow("others unchanged") << QString::fromUtf8("\t'é中\u0001") << QString::fromUtf8("\"\t'é中\u0001\"");
        QTest::newRow("LF") << "a\nb" << "\"a\r\nb\"";
        QTest::newRow("CR") << "a\rb" << "\"a\r\nb\"";
        QTest::newRow("CR LF") << "a\r\nb" << "\"a\r\nb\"";
        // LF followed by CR counts as two breaks, so it becomes two CR LF pairs.
        QTest::newRow("LF CR") << "a\n\rb" << "\"a\r\n\r\nb\"";
    }

    void writtenEscapes()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        const auto root = P("{}");
        root->SetText("v", value);
        const QString text = root->WriteText();
        // A one-member object is written as "{", a line break, one space of indentation, the name,
        // ": ", the value, a line break, then "}" and a final CR LF.
        QCOMPARE(text, "{\r\n \"v\": " + written + "\r\n}\r\n");
        // Reads back: the same text, except that every line break is CR LF.
        QString expected = value;
        // The order of the replacements matters. CR LF collapses to LF first, then a lone CR
        // becomes LF, then every LF becomes CR LF: "a\r\nb" goes to "a\nb" and then back to
        // "a\r\nb". Replacing CR first would turn one CR LF into two breaks.
        expected.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
        const auto back = P(text);
        QCOMPARE(back->Text(u"v"), expected);
        // Writing the value read back yields the same text, so the written form is stable under a
        // second round trip.
        QCOMPARE(back->WriteText(), text);
        // Member names are written the same way.
        const auto named = P("{}");
        named->SetText(value, "x");
        QCOMPARE(named->WriteText(), "{\r\n " + written + ": \"x\"\r\n}\r\n");
    }

    void readEscapes_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("value");
        QTest::newRow("standard") << "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"" << "\"\\/\b\f\n\r\t";
        QTest::newRow("unicode") << "\"\\u0041\\u4e2D\"" << QString::fromUtf8("A中");
        QTest::newRow("surrogate pair") << "\"\\uD83D\\uDE00\"" << QString::fromUtf8("\U0001F600");
        QTest::newRow("code 0") << "\"a\\u0000\"" << QString("a") + QChar(0);
        QTest::newRow("single quote") << "'it\\'s \"x\"'" << "it's \"x\"";
        QTest::newRow("other escaped character") << "\"\\q\"" << "q";
        QTest::newRow("raw line breaks") << "\"a\r\nb\nc\"" << "a\r\nb\nc";
    }

    void readEscapes()
    {
        QFETCH(QString, source);
        QFETCH(QString, value);
        const auto v = P(source);
        QVERIFY(v->IsString());
        QCOMPARE(v->AsText(), value);
    }

    // Array elements share one line with no spaces after the commas. A nested container opens a
    // new line one space deeper, and closing brackets follow the last element directly. Objects in
    // an array are joined as "},{". Empty containers stay as {} and [], and 3.50 keeps its
    // trailing zero.
    void writtenForm()
    {
        const auto root = P("{\"Title\": \"t\", \"Params\": [{\"PNAME\": \"x\", \"CMDID\": \"0001\"}, {\"PNAME\": \"y\"}],"
                            " \"E\": {}, \"A\": [], \"N\": [1, -2, 3.50, true, false, null, [[]]]}");
        // Member order by hash: N, E, A, Params, Title.
        const QString expected = "{\r\n"
                                 " \"N\": [\r\n"
                                 "  1,-2,3.50,true,false,null,[\r\n"
                                 "   []]],\r\n"
                                 " \"E\": {},\r\n"
                                 " \"A\": [],\r\n"
                                 " \"Params\": [\r\n"
                                 "  {\r\n"
                                 "   \"PNAME\": \"x\",\r\n"
                                 "   \"CMDID\": \"0001\"\r\n"
                                 "  },{\r\n"
                                 "   \"PNAME\": \"y\"\r\n"
                                 "  }],\r\n"
                                 " \"Title\": \"t\"\r\n"
                                 "}\r\n";
        QCOMPARE(root->WriteText(), expected);
        QVERIFY(root->WriteText().endsWith("}\r\n"));
        QCOMPARE(P("{}")->WriteText(), QString("{}\r\n"));
        QCOMPARE(P("[]")->WriteText(), QString("[]\r\n"));
        // A scalar root is written too, single quotes becoming double quotes, with the same final
        // CR LF.
        QCOMPARE(P("'x'")->WriteText(), QString("\"x\"\r\n"));
    }

    // Text returns a string member's contents unquoted and any other member in compact form. The
    // compact form drops white space, escapes slash, orders object members by the same hash order,
    // keeps numbers as spelled, and reads a bare word as a string.
    void compactText_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << "\"a b\"" << "a b";
        QTest::newRow("integer") << "-17" << "-17";
        QTest::newRow("number") << "1.50e3" << "1.50e3";
        QTest::newRow("big integer") << "123456789012345678901234" << "123456789012345678901234";
        QTest::newRow("true") << "true" << "true";
        QTest::newRow("label list") << " [ [\"关\", \"开/x\"] , [\"00\",\"01\"] ] " << QString::fromUtf8("[[\"关\",\"开\\/x\"],[\"00\",\"01\"]]");
        QTest::newRow("object") << "{\"a\": 1, \"b\": {}, \"o\": []}" << "{\"o\":[],\"b\":{},\"a\":1}";
        QTest::newRow("empty array") << "[]" << "[]";
        QTest::newRow("bare word") << "8N1" << "8N1";
    }

    void compactText()
    {
        QFETCH(QString, member);
        QFETCH(QString, text);
        const auto root = P("{\"m\": " + member + "}");
        QCOMPARE(root->Text(u"m"), text);
        QCOMPARE(root->Text(u"absent"), QString());
        // A compact text reads back as the same value.
        if (!root->Find(u"m")->IsString())
            QCOMPARE(P(text)->Compact(), text);
    }

    // A member holding null reads as an absent one; the document keeps it,
    // and writes it as it was.
    void nullMemberReadsAsAbsent()
    {
        // Text gives an empty string and Int gives 0 for a null member, yet Find still returns the
        // null value itself, so the member stays in the document.
        const auto root = P("{\"Title\": null, \"ExParamFile\": null, \"ExParamChannel\": null, \"Params\": [null]}");
        QCOMPARE(root->Text(u"Title"), QString());
        QCOMPARE(root->Text(u"ExParamFile"), QString());
        QCOMPARE(root->Int(u"ExParamChannel"), qint64(0));
        QVERIFY(root->Find(u"Title") && root->Find(u"Title")->IsNull());
        QCOMPARE(root->Find(u"Title")->Compact(), QString("null"));
        // An element that is null is still written as null inside an array.
        QCOMPARE(root->Find(u"Params")->AsText(), QString("[null]"));
        const QString written = root->WriteText();
        QVERIFY2(written.contains("\"Title\": null"), qPrintable(written));
        QVERIFY2(written.contains("\"ExParamFile\": null"), qPrintable(written));
        QCOMPARE(P(written)->WriteText(), written);
    }

    // Int drops the fraction (2.9 gives 2), applies an exponent, and reads a text holding a number
    // after trimming spaces. Text that is no number, null and arrays give 0, and true gives 1. The
    // whole qint64 range is read exactly.
    void intRead_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<qint64>("value");
        QTest::newRow("integer") << "3" << qint64(3);
        QTest::newRow("negative") << "-2" << qint64(-2);
        QTest::newRow("64 bit") << "9223372036854775807" << std::numeric_limits<qint64>::max();
        QTest::newRow("64 bit min") << "-9223372036854775808" << std::numeric_limits<qint64>::min();
        QTest::newRow("fraction") << "2.9" << qint64(2);
        QTest::newRow("exponent") << "1e3" << qint64(1000);
        QTest::newRow("text number") << "\" 7 \"" << qint64(7);
        QTest::newRow("text") << "\"abc\"" << qint64(0);
        QTest::newRow("true") << "true" << qint64(1);
        QTest::newRow("null") << "null" << qint64(0);
        QTest::newRow("array") << "[1]" << qint64(0);
    }

    void intRead()
    {
        QFETCH(QString, member);
        QFETCH(qint64, value);
        const auto root = P("{\"ExParamChannel\": " + member + "}");
        QCOMPARE(root->Int(u"ExParamChannel"), value);
        QCOMPARE(root->Int(u"Absent"), qint64(0));
    }

    // Replacing a member's value keeps the same TJsonValue node, so pointers got from Find stay
    // valid. This holds even after 200 insertions move the root's member storage, and even when an
    // object member is replaced by text (old becomes a string).
    void setTextReplaces()
    {
        const auto root = P("{\"Comport\": \"COM1\", \"Params\": {\"0\": {\"PVALUE\": \"HEX:01\", \"CMDID\": \"0001\"}},"
                            " \"Old\": {\"deep\": [1, 2]}}");
        TJsonValue *params = root->Find(u"Params");
        TJsonValue *entry = params->Find(u"0");
        const TJsonValue *old = root->Find(u"Old");
        entry->SetText("PVALUE", "HEX:02");
        root->SetText("Comport", "COM7");
        root->SetText("Old", "now text");
        // Enough new members to move the root's member storage.
        for (int i = 0; i < 200; ++i)
            root->SetText("New" + QString::number(i), QString::number(i));
        // 3 original members plus the 200 added gives 203.
        QCOMPARE(root->Count(), 203);
        QCOMPARE(root->Find(u"Params"), params);
        QCOMPARE(params->Find(u"0"), entry);
        QCOMPARE(root->Find(u"Old"), old);
        QVERIFY(old->IsString());
        QCOMPARE(root->Text(u"Old"), QString("now text"));
        QCOMPARE(root->Text(u"Comport"), QString("COM7"));
        QCOMPARE(entry->Text(u"PVALUE"), QString("HEX:02"));
        // SetText on an existing name replaces its value, so the entry still has 2 members.
        QCOMPARE(entry->Count(), 2);
        const auto back = P(root->WriteText());
        QCOMPARE(back->Find(u"Params")->Find(u"0")->Text(u"PVALUE"), QString("HEX:02"));
        QCOMPARE(back->Text(u"New150"), QString("150"));
        QCOMPARE(back->WriteText(), root->WriteText());
        // Only objects have members to set.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, root->Find(u"Comport")->SetText("x", "y"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, P("[1]")->SetText("0", "y"));
    }

    // An empty "compact" marks text that must be refused. Accepted are comments anywhere, single
    // quotes, unquoted names and bare words; literals are lowercase only, so True is a bare word.
    // Refused are text after the value, trailing commas, missing punctuation, unterminated
    // constructs and bad escapes.
    void lenientSyntax_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("compact"); // empty: not one value
        QTest::newRow("standard") << "{\"a\": [1, \"x\"]}" << "{\"a\":[1,\"x\"]}";
        QTest::newRow("line comment before") << "// head\n{\"a\":1}" << "{\"a\":1}";
        QTest::newRow("comments everywhere") << "/*0*/{/*1*/\"a\"/*2*/:/*3*/1/*4*/,//5\r\"b\":2}" << "{\"b\":2,\"a\":1}";
        QTest::newRow("comment after value") << "{\"a\":1} // end" << "{\"a\":1}";
        QTest::newRow("block comment after value") << "{\"a\":1} /* end */ \r\n" << "{\"a\":1}";
        QTest::newRow("single quotes") << "{'a': 'b \"c\"'}" << "{\"a\":\"b \\\"c\\\"\"}";
        QTest::newRow("unquoted names") << "{Title: 1, ExParamFile:\"x\"}" << "{\"Title\":1,\"ExParamFile\":\"x\"}";
        // Bare words may hold slash, dot, dash or leading zeros and stay strings, so 0002 is not
        // read as a number.
        QTest::newRow("bare words") << "{a: COM3, b: 8N1, c: 0002, d: -, e: ext.txt, f: a/b}"
                                    << "{\"f\":\"a\\/b\",\"e\":\"ext.txt\",\"d\":\"-\",\"c\":\"0002\",\"b\":\"8N1\",\"a\":\"COM3\"}";
        QTest::newRow("bare word ends at comment") << "[abc//x\n,d/*y*/]" << "[\"abc\",\"d\"]";
        QTest::newRow("chinese bare word") << QString::fromUtf8("{名称: 端口}") << QString::fromUtf8("{\"名称\":\"端口\"}");
        QTest::newRow("literals") << "[true,false,null,True]" << "[true,false,null,\"True\"]";
        QTest::newRow("raw line break in text") << "{\"a\":\"x\ny\"}" << "{\"a\":\"x\ny\"}";
        // The later value replaces the earlier one; only one member is kept.
        QTest::newRow("duplicate name, last wins") << "{\"a\":1,\"a\":2}" << "{\"a\":2}";
        QTest::newRow("bare word value") << "hello" << "\"hello\"";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("white space only") << " \r\n\t" << "";
        QTest::newRow("comment only") << "// nothing" << "";
        QTest::newRow("trailing garbage") << "{\"a\":1} x" << "";
        QTest::newRow("second value") << "{\"a\":1}{}" << "";
        QTest::newRow("extra brace") << "{\"a\":1}}" << "";
        QTest::newRow("two words") << "{\"a\": hello world}" << "";
        QTest::newRow("unterminated comment after") << "{\"a\":1} /* end" << "";
        QTest::newRow("unterminated comment inside") << "{/*" << "";
        QTest::newRow("trailing comma") << "{\"a\":1,}" << "";
        QTest::newRow("trailing comma in array") << "[1,]" << "";
        QTest::newRow("missing comma") << "[1 2]" << "";
        QTest::newRow("missing colon") << "{\"a\" 1}" << "";
        QTest::newRow("missing value") << "{\"a\":}" << "";
        QTest::newRow("missing name") << "{:1}" << "";
        QTest::newRow("unterminated object") << "{\"a\":1" << "";
        QTest::newRow("unterminated array") << "[1,2" << "";
        QTest::newRow("unterminated text") << "{\"a\":\"x" << "";
        QTest::newRow("escape at end") << "\"x\\" << "";
        QTest::newRow("bad unicode escape") << "\"\\u12G4\"" << "";
        QTest::newRow("short unicode escape") << "\"\\u12" << "";
        QTest::newRow("lone colon") << ":" << "";
    }

    void lenientSyntax()
    {
        QFETCH(QString, text);
        QFETCH(QString, compact);
        QString error;
        // A refused text makes TryParse return null with a message naming the line, while Parse
        // throws TJsonParseError for the same text.
        const auto v = TJsonValue::TryParse(text, &error);
        if (compact.isEmpty()) {
            QVERIFY(!v);
            QVERIFY(error.contains("line"));
            QVERIFY_THROWS_EXCEPTION(TJsonParseError, TJsonValue::Parse(text));
        } else {
            QVERIFY2(v, qPrintable(error));
            QCOMPARE(v->Compact(), compact);
        }
    }

    // ParseFirstValue reads one value and ignores whatever follows, even another value, a stray
    // brace or an unterminated comment. It throws only when no value starts the text or the first
    // value itself is broken.
    void firstValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("compact"); // empty: the text does not begin with a value
        QTest::newRow("whole text") << "{\"TYPE\":\"HEX\"}" << "{\"TYPE\":\"HEX\"}";
        QTest::newRow("text after the object") << "{\"TYPE\":\"HEX\",\"DATA\":\"0102\"} rest" << "{\"TYPE\":\"HEX\",\"DATA\":\"0102\"}";
        QTest::newRow("second value") << "{\"a\":1}{\"b\":2}" << "{\"a\":1}";
        QTest::newRow("extra brace") << "{\"a\":1}}" << "{\"a\":1}";
        QTest::newRow("unterminated comment after") << "[1] /* end" << "[1]";
        QTest::newRow("comment and space before") << " /*x*/ // y\n[1]" << "[1]";
        // A bare word ends at white space, so only "hello" is read.
        QTest::newRow("two words") << "hello world" << "\"hello\"";
        QTest::newRow("word before a brace") << "AT}" << "\"AT\"";
        QTest::newRow("number then text") << "12 34" << "12";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("comment only") << "// nothing" << "";
        QTest::newRow("closing brace") << "}{" << "";
        QTest::newRow("unterminated object") << "{\"TYPE\":\"HEX\"" << "";
        // The break lies inside the first value, so the text after it cannot save the parse.
        QTest::newRow("broken inside the value") << "{\"a\" 1} {}" << "";
    }

    void firstValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, compact);
        if (compact.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(TJsonParseError, TJsonValue::ParseFirstValue(text));
        } else {
            const auto v = TJsonValue::ParseFirstValue(text);
            QVERIFY(v);
            QCOMPARE(v->Compact(), compact);
        }
    }

    // A number without a fraction or exponent is an Integer, and -0 is written as 0. 1.0 stays a
    // Number, and so does 99999999999999999999, which is beyond qint64.
    void numbers()
    {
        const auto root = P("[0, -0, 12, 1.0, 1E400, -2.5e-3, 99999999999999999999]");
        QCOMPARE(root->At(0)->GetType(), TJsonValue::Type::Integer);
        QCOMPARE(root->At(1)->GetType(), TJsonValue::Type::Integer);
        QCOMPARE(root->At(3)->GetType(), TJsonValue::Type::Number);
        QCOMPARE(root->At(6)->GetType(), TJsonValue::Type::Number);
        // Non-integer numbers are written back as they were read.
        QCOMPARE(root->Compact(), QString("[0,0,12,1.0,1E400,-2.5e-3,99999999999999999999]"));
        // 1E400 is beyond any integer, and AsInt clamps it to the qint64 maximum.
        QCOMPARE(root->At(4)->AsInt(), std::numeric_limits<qint64>::max());
    }

    void errorPosition_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::newRow("CR LF lines") << "{\r\n \"a\": 1\r\n x}" << 3 << 2;
        QTest::newRow("LF and CR lines") << "{\n\r\"a\" 1}" << 3 << 5;
        QTest::newRow("first character") << "]" << 1 << 1;
        QTest::newRow("unterminated text at its start") << "[1,\n  'abc" << 2 << 3;
    }

    void errorPosition()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(int, column);
        try {
            TJsonValue::Parse(text);
            QFAIL("parsed");
        } catch (const TJsonParseError &e) {
            QCOMPARE(e.Line(), line);
            QCOMPARE(e.Column(), column);
            // what() carries the same position in the text "line L, column C".
            QVERIFY(QString::fromUtf8(e.what()).contains(QString("line %1, column %2").arg(line).arg(column)));
        }
    }

    void deepNesting_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("close");
        QTest::newRow("arrays") << "[" << "]";
        QTest::newRow("objects") << "{a:" << "}";
    }

    // Exactly kMaxDepth levels parse and survive a written round trip, while one level more is
    // refused. The object rows use the unquoted name a. A very deep unterminated opening is also
    // refused by TryParse.
    void deepNesting()
    {
        QFETCH(QString, open);
        QFETCH(QString, close);
        const int max = TJsonValue::kMaxDepth;
        const auto deepest = P(open.repeated(max) + "1" + close.repeated(max));
        const auto again = P(deepest->WriteText());
        QCOMPARE(again->WriteText(), deepest->WriteText());
        QVERIFY(!TJsonValue::TryParse(open.repeated(max + 1) + "1" + close.repeated(max + 1)));
        QVERIFY(!TJsonValue::TryParse(open.repeated(200000)));
    }

    void gbkOutput()
    {
        const auto root = P("{}");
        root->SetText("PNAME", QString::fromUtf8("参数读取完毕"));
        // WriteAnsi encodes the written text through the ANSI code page of the codepage helpers;
        // the expected bytes are given in hex.
        QCOMPARE(root->WriteAnsi(),
                 "{\r\n \"PNAME\": \"" + QByteArray::fromHex("B2CECAFDB6C1C8A1CDEAB1CF") + "\"\r\n}\r\n");
    }

    // written.txt is already in the written form, so parsing it and writing it out must reproduce
    // its bytes exactly. Its PNOTE keeps a CR LF line break inside the text.
    void writtenFixtureIsReproduced()
    {
        const QByteArray bytes = ReadFileBytes(JSON_FIXTURES "/written.txt");
        const auto root = P(FromAnsi(bytes));
        QCOMPARE(root->WriteAnsi(), bytes);
        QCOMPARE(root->Find(u"Params")->Find(u"1")->Text(u"PNOTE"),
                 QString::fromUtf8("端口范围 1-65535\r\n第二行说明"));
        QCOMPARE(root->Find(u"Params")->Find(u"1")->Text(u"ONGET"), QString("return (v / 10).toString();"));
        QCOMPARE(root->Find(u"Buttons")->Find(u"0")->Text(u"BNAME"), QString::fromUtf8("读版本"));
    }

    void lenientFixture()
    {
        // The lenient fixture reads its Params array through Find by index name. Its PNOTE keeps a
        // bare LF because raw breaks are read unchanged.
        const auto root = P(ReadAnsiFile(JSON_FIXTURES "/lenient.txt"));
        QCOMPARE(root->Text(u"Title"), QString::fromUtf8("测试设备"));
        QCOMPARE(root->Text(u"Comport"), QString("COM3"));
        QCOMPARE(root->Text(u"Baudrate"), QString("115200"));
        QCOMPARE(root->Int(u"ExParamChannel"), qint64(2));
        const TJsonValue *params = root->Find(u"Params");
        QVERIFY(params->IsArray());
        QCOMPARE(params->Find(u"0")->Text(u"ONLIST"), QString("[[\"A\",\"B\"],[\"00\",\"01\"]]"));
        QCOMPARE(params->Find(u"1")->Text(u"CMDID"), QString("0002"));
        QCOMPARE(params->Find(u"1")->Text(u"PNAME"), QString::fromUtf8("端口"));
        QCOMPARE(params->Find(u"1")->Text(u"PNOTE"), QString("line one\nline two"));
        QCOMPARE(params->Find(u"1")->Text(u"ONGET"), QString("return v/2;"));
    }

    void roundTripFixtures_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(JSON_FIXTURES);
        // The files are sorted by name so the data rows keep the same order from run to run; at
        // least four fixtures must exist.
        const QStringList files = dir.entryList({"*.txt"}, QDir::Files, QDir::Name);
        QVERIFY(files.size() >= 4);
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << dir.filePath(f);
    }

    void roundTripFixtures()
    {
        QFETCH(QString, path);
        const auto first = P(ReadAnsiFile(path));
        const QByteArray written = first->WriteAnsi();
        QVERIFY(written.endsWith("\r\n"));
        // After writing, every break is CR LF, so neither a doubled CR nor a doubled LF can
        // appear, even where a fixture had mixed breaks.
        QVERIFY(!written.contains("\r\r") && !written.contains("\n\n"));
        const auto second = P(FromAnsi(written));
        // A second parse and write must give the same bytes as the first write.
        QCOMPARE(second->WriteAnsi(), written);
    }
};

QTEST_GUILESS_MAIN(TestJsonValue)
#include "test_jsonvalue.moc"
