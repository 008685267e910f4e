/*
 * Builds and fills the two parameter lists and turns stored or device-read hex values into display
 * text. The constructor sets up both QTreeWidgets through ConfigureList, which installs a delegate
 * that styles header rows and draws grid lines. AddRow fills a row, computes its display text with
 * LoadDisplayValue and records the row's number in the shared id list. Values read later reach
 * ShowRowValue through ShowParamValue or the function from ParamValueShower. ShowRowValue rewrites
 * the hex column and recomputes the display from a label list, the built-in GetStr/GetFloat forms,
 * or the script engine, assigning the hex digits to the script variable hexinput before
 * evaluating.
 */
#include "catalogue/paramlists.h"

#include "common/codepage.h"
#include "common/dialogs.h"
#include "common/hextext.h"
#include "catalogue/json/jsonvalue.h"
#include "catalogue/scriptengine.h"
#include "catalogue/sharedstate.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

const QColor kListBackground(248, 253, 254);
const QColor kHeaderMain(250, 140, 130);
const QColor kHeaderExtension(250, 150, 150);
const QColor kGridLine(220, 220, 220);

// Draws the rows of a parameter list: group header rows (empty caption) in
// white bold text on the list's header colour, grid lines around every cell,
// and, where a height is given, rows of that fixed height.
class TParamRowDelegate : public QStyledItemDelegate
{
public:
    TParamRowDelegate(QColor header, int rowHeight, QObject *parent)
        : QStyledItemDelegate(parent), header_(header), rowHeight_(rowHeight)
    {
    }

    // A row height of 0 or less keeps the style's height; the extension list passes 0.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (rowHeight_ > 0)
            size.setHeight(rowHeight_);
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base paint runs first so the grid lines lie on top. Each cell draws only its bottom
        // and right edges, and the neighbouring cells' lines close the grid.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(kGridLine);
        const QRect r = option.rect;
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Every column tests column 0 of its own row, so all cells of a header row (empty caption)
        // get the bold white text and the header background.
        if (!index.siblingAtColumn(0).data(Qt::DisplayRole).toString().isEmpty())
            return;
        option->font.setBold(true);
        option->palette.setColor(QPalette::Text, Qt::white);
        option->palette.setColor(QPalette::HighlightedText, Qt::white);
        option->backgroundBrush = QBrush(header_);
    }

private:
    QColor header_;
    int rowHeight_;
};

// The byte value of the pair of hex digits at pair index k.
int PairValue(const QString &hex, qsizetype k)
{
    // Pair k is characters 2k and 2k + 1; for "1A2B", k = 1 reads "2B", giving 43. Callers keep k
    // below size / 2, so both digits exist.
    return HexToInt(hex.mid(2 * k, 2)) & 0xFF;
}

QString LabelListError()
{
    return QStringLiteral("参数选项列表格式错误");
}

} // namespace

namespace ParamRow {

QString Caption(const QTreeWidgetItem *row)
{
    return row->text(0);
}

QString Sub(const QTreeWidgetItem *row, int subItem)
{
    // Sub-item k lives in column k + 1 because column 0 holds the caption.
    return row->text(subItem + 1);
}

void SetSub(QTreeWidgetItem *row, int subItem, const QString &text)
{
    row->setText(subItem + 1, text);
}

QTreeWidgetItem *Selected(const QTreeWidget *list)
{
    const QList<QTreeWidgetItem *> items = list->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

QTreeWidgetItem *FindCaption(const QTreeWidget *list, const QString &key)
{
    const int n = list->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem *row = list->topLevelItem(i);
        // The comparison ignores case, and the loop returns at the first match, so a later row
        // with the same caption is never found.
        if (Caption(row).compare(key, Qt::CaseInsensitive) == 0)
            return row;
    }
    return nullptr;
}

TCaptionIndex::TCaptionIndex(const QTreeWidget *list, int start)
{
    // Inserted in the reverse of the search order, so the row found first
    // is the one that stays.
    const int n = list ? list->topLevelItemCount() : 0;
    // With n = 5 and start = 2, k runs 4 down to 0 and inserts rows 1, 0, 4, 3, 2. Each later
    // insert overwrites, so the search order 2, 3, 4, 0, 1 decides. An empty or null list gives n
    // = 0, so the loop never runs and the modulo never divides by zero.
    for (int k = n - 1; k >= 0; --k) {
        QTreeWidgetItem *row = list->topLevelItem((start + k) % n);
        // The key is case-folded because Find folds the key it is given.
        rows_.insert(Caption(row).toCaseFolded(), row);
    }
}

} // namespace ParamRow

using namespace ParamRow;

bool IsLabelList(const QString &onList)
{
    // Only the prefix is tested; a malformed remainder is reported by ParseLabelList.
    return onList.startsWith(QLatin1String("[["));
}

TLabelList ParseLabelList(const QString &text)
{
    QString reason;
    const auto root = TJsonValue::TryParse(text, &reason);
    if (!root)
        throw TAppError(LabelListError() + QStringLiteral("：") + reason);
    // A root that is not an array, or whose first two elements are missing or not arrays, gets the
    // format error without a parse reason.
    const TJsonValue *labels = root->IsArray() ? root->At(0) : nullptr;
    const TJsonValue *values = root->IsArray() ? root->At(1) : nullptr;
    if (!labels || !labels->IsArray() || !values || !values->IsArray())
        throw TAppError(LabelListError());
    TLabelList list;
    list.labels.reserve(labels->Count());
    for (int i = 0; i < labels->Count(); ++i)
        list.labels << labels->TextAt(i);
    list.values.reserve(values->Count());
    for (int i = 0; i < values->Count(); ++i) {
        // A null value is kept as an empty slot, so values stay aligned with labels by index.
        if (values->At(i)->IsNull())
            list.values << std::nullopt;
        else
            list.values << values->TextAt(i);
    }
    return list;
}

bool TLabelList::Matches(qsizetype i, const QString &hexColumn) const
{
    // The comparison is exact and case-sensitive: the value "0102" matches only the column
    // "HEX:0102".
    return i < values.size() && values[i] && QStringLiteral("HEX:") + *values[i] == hexColumn;
}

QString HexPairsToText(const QString &hex)
{
    // An odd last digit is dropped: "414" gives one pair.
    const qsizetype pairs = hex.size() / 2;
    QByteArray bytes;
    bytes.reserve(pairs);
    for (qsizetype k = 0; k < pairs; ++k)
        bytes.append(char(PairValue(hex, k)));
    // The text is cut at the first character 0, so "41420043" shows only the characters decoded
    // from 41 and 42.
    QString text = FromAnsi(bytes);
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

QString HexPairsToFloatText(const QString &hex)
{
    const qsizetype pairs = hex.size() / 2;
    quint32 bits = 0;
    // The first pair is the least significant byte: "0000803F" gives bits 0x3F800000, shown as
    // "1.000". Missing pairs leave their bytes 0.
    for (qsizetype k = 0; k < 4 && k < pairs; ++k)
        bits |= quint32(PairValue(hex, k)) << (8 * k);
    float value;
    // memcpy reinterprets the bits without breaking C++ aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    return QString::asprintf("%.3f", double(value));
}

TParamLists::TParamLists(TSharedState &state, QTreeWidget *listView1, QTreeWidget *listView2, QObject *parent)
    : QObject(parent), ListView1(listView1), ListView2(listView2), state_(state)
{
    ConfigureList(ListView1, TParamListKind::Main);
    ConfigureList(ListView2, TParamListKind::Extension);
}

void TParamLists::ConfigureList(QTreeWidget *list, TParamListKind kind)
{
    const bool main = kind == TParamListKind::Main;
    // One caption column plus seven sub-item columns; the header labels follow the sub-item order.
    list->setColumnCount(1 + kSubItemCount);
    list->setHeaderLabels({QStringLiteral("参数号"), QStringLiteral("参数名称"), QStringLiteral("参数HEX值"),
                           QStringLiteral("参数值"), QStringLiteral("OnList"), QStringLiteral("OnGet"),
                           QStringLiteral("OnSet"),
                           main ? QStringLiteral("参数说明") : QStringLiteral("参数相关说明")});
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAllColumnsShowFocus(true);
    list->setUniformRowHeights(true);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);

    // Columns 0, 2, 4, 5 and 6 are hidden; their texts are read by position.
    list->setColumnWidth(0, 100);
    list->setColumnWidth(1 + kName, main ? 210 : 200);
    list->setColumnWidth(1 + kDisplay, 180);
    list->setColumnWidth(1 + kNote, main ? 300 : 325);
    for (int column : {0, 1 + kHex, 1 + kOnList, 1 + kOnGet, 1 + kOnSet})
        list->setColumnHidden(column, true);

    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, kListBackground);
    list->setPalette(palette);
    QFont font(QStringLiteral("宋体"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(main ? 14 : 15);
    list->setFont(font);

    // ListView1's (empty) image list makes its rows 22 pixels high.
    list->setItemDelegate(new TParamRowDelegate(main ? kHeaderMain : kHeaderExtension, main ? 22 : 0, list));
}

::ScriptEngine &TParamLists::Engine()
{
    // The TScriptError thrown here propagates out of AddRow and ShowRowValue, because every
    // evaluation goes through Engine().
    if (!state_.ScriptEngine)
        throw TScriptError(QStringLiteral("Script engine not created"));
    return *state_.ScriptEngine;
}

void TParamLists::AddParamRow(const QString &cmdId, const QString &pName, const QString &pValue,
                              const QString &pNote, const QString &onList, const QString &onGet,
                              const QString &onSet)
{
    AddRow(ListView1, state_.ParamIdList, cmdId, pName, pValue, pNote, onList, onGet, onSet);
}

void TParamLists::AddExParamRow(const QString &cmdId, const QString &pName, const QString &pValue,
                                const QString &pNote, const QString &onList, const QString &onGet,
                                const QString &onSet)
{
    AddRow(ListView2, state_.ExParamIdList, cmdId, pName, pValue, pNote, onList, onGet, onSet);
}

QString TParamLists::LoadDisplayValue(const QString &pValue, const QString &onList, const QString &onGet)
{
    // The first four characters are the "HEX:" prefix. A value of four characters or fewer has no
    // digits after it, so it shows nothing and no script runs.
    if (pValue.size() < 5)
        return QString();
    Engine().Eval(ScriptAssign(QStringLiteral("hexinput"), pValue.mid(4), false));
    if (!IsLabelList(onList))
        return Engine().Eval(onGet);
    // At load the first matching label is shown; no match shows nothing.
    const TLabelList labels = ParseLabelList(onList);
    for (qsizetype i = 0; i < labels.labels.size(); ++i) {
        // A values array shorter than the labels throws only when the loop reaches the missing
        // index before any match. With 3 labels and 2 values, a match at index 1 returns, while no
        // match at 0 or 1 throws at 2.
        if (i >= labels.values.size())
            throw TAppError(LabelListError());
        // pValue is compared whole, "HEX:" prefix included.
        if (labels.Matches(i, pValue))
            return labels.labels[i];
    }
    return QString();
}

void TParamLists::AddRow(QTreeWidget *list, QByteArray &ids, const QString &cmdId, const QString &pName,
                         const QString &pValue, const QString &pNote, const QString &onList,
                         const QString &onGet, const QString &onSet)
{
    // The row is filled before it joins the list, so that the list sees one
    // insertion and no later changes.
    auto *row = new QTreeWidgetItem;
    row->setText(0, cmdId);
    SetSub(row, kName, pName);
    SetSub(row, kHex, pValue);
    QString display;
    try {
        display = LoadDisplayValue(pValue, onList, onGet);
    } catch (...) {
        // The row stays with its caption, name and stored value only.
        list->addTopLevelItem(row);
        throw;
    }
    SetSub(row, kDisplay, display);
    SetSub(row, kOnList, onList);
    SetSub(row, kOnGet, onGet);
    SetSub(row, kOnSet, onSet);
    SetSub(row, kNote, pNote);
    list->addTopLevelItem(row);

    // A caption whose first four digits read as 0 or less adds no id. Otherwise two bytes are
    // appended, high first: "01A3" appends 0x01 then 0xA3.
    if (HexToInt(cmdId.left(4)) > 0) {
        ids.append(char(HexToInt(cmdId.mid(0, 2)) & 0xFF));
        ids.append(char(HexToInt(cmdId.mid(2, 2)) & 0xFF));
    }
}

namespace {
QString NumberKey(int number)
{
    // 419 gives 1 and 163, i.e. "01" + "A3". FindCaption ignores case, so the letter case of
    // ByteToHex's digits does not matter.
    return ByteToHex(number / 256) + ByteToHex(number % 256);
}
} // namespace

QTreeWidget *TParamLists::CurrentList() const
{
    QTreeWidget *list = nullptr;
    if (state_.CurChannel == state_.MainChannel)
        list = ListView1;
    // This test runs second, so when MainChannel is 0 and CurChannel is 0, ListView2 wins.
    if (state_.CurChannel == 0)
        list = ListView2;
    return list;
}

void TParamLists::ShowParamValue(int number, const QByteArray &value)
{
    QTreeWidget *list = CurrentList();
    // With no current list, or no row with that caption, the value is dropped.
    if (QTreeWidgetItem *row = list ? FindCaption(list, NumberKey(number)) : nullptr)
        ShowRowValue(row, value);
}

std::function<void(int, const QByteArray &)> TParamLists::ParamValueShower()
{
    // The rows FindCaption would find.
    auto rowOf = std::make_shared<const TCaptionIndex>(CurrentList());
    return [this, rowOf](int number, const QByteArray &value) {
        if (QTreeWidgetItem *row = rowOf->Find(NumberKey(number)))
            ShowRowValue(row, value);
    };
}

void TParamLists::ShowRowValue(QTreeWidgetItem *row, const QByteArray &value)
{
    // The hex column is rewritten before anything can throw, so the new value stays even when the
    // display fails.
    const QString hexColumn = QStringLiteral("HEX:") + StrToHex(value);
    SetSub(row, kHex, hexColumn);
    const QString hex = hexColumn.mid(4);
    const QString onList = Sub(row, kOnList);
    if (IsLabelList(onList)) {
        // At read the last matching label stands; no match keeps the text.
        Engine().Eval(ScriptAssign(QStringLiteral("hexinput"), hex, false));
        const TLabelList labels = ParseLabelList(onList);
        for (qsizetype i = 0; i < labels.labels.size(); ++i) {
            if (i >= labels.values.size())
                throw TAppError(LabelListError());
            // There is no break, so a later match overwrites an earlier one. The length check
            // still runs after a match, so a too-short values array throws even after a label has
            // been set.
            if (labels.Matches(i, hexColumn))
                SetSub(row, kDisplay, labels.labels[i]);
        }
        return;
    }

    // This assignment is outside the try, so an engine error here propagates.
    Engine().Eval(ScriptAssign(QStringLiteral("hexinput"), hex, false));
    try {
        const QString onGet = Sub(row, kOnGet);
        QString display;
        // The markers are found anywhere in the ONGET text, GetStr() first. Both built-in forms
        // skip the engine.
        if (onGet.contains(QLatin1String("GetStr()")))
            display = HexPairsToText(hex);
        else if (onGet.contains(QLatin1String("GetFloat()")))
            display = HexPairsToFloatText(hex);
        else
            display = Engine().Eval(onGet);
        SetSub(row, kDisplay, display);
    } catch (const std::exception &) {
        // The display value keeps its text.
    }
}
