#pragma once
// The two parameter lists, ListView1 (main definition) and ListView2
// (extension file): their columns and look, the rows added by the loaders,
// and the display of values read from the device.
//
// A row (TParamRow) is one QTreeWidgetItem: column 0 holds the caption (the
// parameter number as 4 hex digits, empty for a group header), column k + 1
// holds sub-item k. Every reader takes the sub-items by position.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;
class ScriptEngine;
struct TSharedState;

namespace ParamRow {
// Sub-item positions of a row.
enum TSubItem { kName = 0, kHex = 1, kDisplay = 2, kOnList = 3, kOnGet = 4, kOnSet = 5, kNote = 6 };
constexpr int kSubItemCount = 7;

QString Caption(const QTreeWidgetItem *row);
QString Sub(const QTreeWidgetItem *row, int subItem);
void SetSub(QTreeWidgetItem *row, int subItem, const QString &text);
// The selected row of a list, or nullptr.
QTreeWidgetItem *Selected(const QTreeWidget *list);
// The first row whose caption equals `key` without regard to letter case,
// searching from the first row to the last; nullptr when there is none.
QTreeWidgetItem *FindCaption(const QTreeWidget *list, const QString &key);

// Rows by caption without regard to letter case, for many lookups in a list
// that does not change meanwhile: for each caption the first row found by a
// search that starts at row `start` and wraps round to the rows before it.
class TCaptionIndex
{
public:
    explicit TCaptionIndex(const QTreeWidget *list, int start = 0);
    QTreeWidgetItem *Find(const QString &key) const { return rows_.value(key.toCaseFolded()); }

private:
    QHash<QString, QTreeWidgetItem *> rows_;
};
} // namespace ParamRow

// A label list: an ONLIST text beginning with "[[", a JSON array whose
// element 0 is the array of labels and element 1 the array of values (hex
// digits without "HEX:"). Elements are read as text; null is absent, as
// everywhere in a definition: a null label reads as the empty text, and a
// label whose value is null has no value.
struct TLabelList
{
    QStringList labels;
    QList<std::optional<QString>> values; // may be shorter than labels; callers decide

    // Whether label i has a value and "HEX:" followed by it is hexColumn.
    bool Matches(qsizetype i, const QString &hexColumn) const;
};
bool IsLabelList(const QString &onList);
// Throws TAppError when the text is not a JSON array whose first two elements
// are arrays.
TLabelList ParseLabelList(const QString &text);

// The display forms that the program computes itself for the markers
// "GetStr()" and "GetFloat()", from the hex digits of a value (without
// "HEX:"). GetStr: one byte per pair of digits (a last single digit is
// ignored), decoded from the ANSI code page; the text ends at the first
// character 0, as the list and the editor show it. GetFloat: the first four
// pairs, the first pair the least significant byte, missing pairs 00, as an
// IEEE-754 single with three decimals ("%.3f"; NAN, INF and -INF for the
// special values).
QString HexPairsToText(const QString &hex);
QString HexPairsToFloatText(const QString &hex);

// Which of the two lists a configuration is for.
enum class TParamListKind { Main, Extension };

class TParamLists : public QObject
{
    Q_OBJECT
public:
    // Configures both lists (columns, colours, fonts, header-row drawing).
    TParamLists(TSharedState &state, QTreeWidget *listView1, QTreeWidget *listView2, QObject *parent = nullptr);

    static void ConfigureList(QTreeWidget *list, TParamListKind kind);

    // Add one row at the end of ListView1 / ListView2 from the seven texts of
    // a definition entry and append its number to ParamIdList / ExParamIdList.
    // When the display value cannot be computed (a script error in ONGET, a
    // label list that does not parse) the row stays with its caption, name
    // and stored value only (the other sub-items empty), no number is
    // appended, and the error is thrown on.
    void AddParamRow(const QString &cmdId, const QString &pName, const QString &pValue, const QString &pNote,
                     const QString &onList, const QString &onGet, const QString &onSet);
    void AddExParamRow(const QString &cmdId, const QString &pName, const QString &pValue, const QString &pNote,
                       const QString &onList, const QString &onGet, const QString &onSet);

    // Shows a value read from the device in the row with that number of the
    // current list. An error of a label list (it does not parse, or its values
    // array is shorter than its labels) is thrown on; display errors of
    // ONGET are ignored.
    void ShowParamValue(int number, const QByteArray &value);
    // ShowParamValue for the many values of one read: the current list is
    // indexed by caption once, when this is called (a search per value
    // would make a long read quadratic). The lists must not change while
    // the returned function is in use.
    std::function<void(int, const QByteArray &)> ParamValueShower();

    // The current parameter list: ListView1 when CurChannel is MainChannel,
    // ListView2 when it is 0 (also when both hold), else none.
    QTreeWidget *CurrentList() const;

    QTreeWidget *ListView1;
    QTreeWidget *ListView2;

private:
    void AddRow(QTreeWidget *list, QByteArray &ids, const QString &cmdId, const QString &pName,
                const QString &pValue, const QString &pNote, const QString &onList, const QString &onGet,
                const QString &onSet);
    QString LoadDisplayValue(const QString &pValue, const QString &onList, const QString &onGet);
    ::ScriptEngine &Engine();
    void ShowRowValue(QTreeWidgetItem *row, const QByteArray &value);

    TSharedState &state_;
};
