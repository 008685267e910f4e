#include "catalogue/valueeditors.h"

#include "common/codepage.h"
#include "common/dialogs.h"
#include "common/hextext.h"
#include "catalogue/json/jsonvalue.h"
#include "catalogue/paramlists.h"
#include "catalogue/scriptengine.h"
#include "catalogue/sharedstate.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTimer>
#include <QTreeWidget>
#include <QValidator>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace ParamRow;

namespace {

// Marks a row whose ONSET snippet was stopped at the time limit; the mark
// goes with the row when the list is filled anew.
constexpr int kOnSetTimedOutRole = Qt::UserRole + 1;

const char16_t kBackspace = 8;
const char16_t kDelete = 127; // a key, not a character: it never reaches the filter

QString LabelListFailure()
{
    return QStringLiteral("参数选项列表格式错误，按文本方式编辑");
}

// Moves an editor onto another parent, keeping whether it is shown (a change
// of parent hides a widget).
void MoveTo(QWidget *editor, QWidget *parent)
{
    if (editor->parentWidget() == parent)
        return;
    const bool shown = !editor->isHidden();
    editor->setParent(parent);
    if (shown)
        editor->show();
}

QWidget *MakePanel(QWidget *parent, const char *name)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->hide();
    return panel;
}

// The editors' look: a grey field in the layout's font at a pixel size.
void SetEditorLook(QWidget *editor, const QColor &base, int pixelSize)
{
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, base);
    editor->setPalette(palette);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixelSize);
    editor->setFont(font);
}

} // namespace

// The rule that every change of a value editor's text by the user passes,
// typed or not (a paste, a drop, an input method): of the text that the
// change brings in, the characters the row does not allow are dropped, and
// what remains is cut to the room the length limit leaves. A change that
// brings in text of which nothing may stay is refused whole, as a refused key
// is. The limit stops growth only: a text that the program puts in (a stored
// value) shows whole even when it is longer than the limit, and may then be
// shortened or edited without growing. (The editor's own maximum length would
// cut the stored value when it is shown.) A text of the program's and an undo
// or redo step pass as they are: undo and redo go back and forth between
// texts the editor held, and the line edit's own undo history already knows
// them, so the rule keeps none. (Cutting an undo step would also make the line
// edit forget its whole history.)
class TEditRule : public QValidator
{
public:
    // Whether a character may come into the editor.
    using TAllowed = std::function<bool(QChar)>;

    TEditRule(QLineEdit *edit, TAllowed allowed) : QValidator(edit), allowed_(std::move(allowed))
    {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { Hold(text); });
    }

    int Limit() const { return limit_; }
    void SetLimit(int limit, const QString &text)
    {
        limit_ = limit;
        Hold(text);
    }
    // Makes a change of the editor's text that passes as it is: a text of
    // the program's, or an undo or redo step.
    void Pass(const std::function<void()> &change)
    {
        const QScopedValueRollback<bool> passing(passing_, true);
        change();
    }

    // What may stay of `brought` when `staying` characters of the editor's
    // text stay beside it.
    QString Admit(const QString &brought, qsizetype staying) const
    {
        QString taken;
        for (QChar c : brought)
            if (allowed_(c))
                taken += c;
        const qsizetype room = std::max<qsizetype>(0, longest_ - staying);
        if (taken.size() > room) {
            taken.truncate(room);
            if (!taken.isEmpty() && taken.back().isHighSurrogate())
                taken.chop(1);
        }
        return taken;
    }

    State validate(QString &input, int &pos) const override
    {
        if (passing_)
            return Acceptable;
        // The change: what stays of the current text before and after it,
        // and what it brings in between. What comes in ends at the cursor,
        // so the text after the cursor is taken as staying first.
        const qsizetype most = std::min(input.size(), current_.size());
        const qsizetype afterCursor = std::clamp<qsizetype>(input.size() - pos, 0, most);
        qsizetype after = 0;
        while (after < afterCursor && input[input.size() - 1 - after] == current_[current_.size() - 1 - after])
            ++after;
        qsizetype before = 0;
        while (before < most - after && input[before] == current_[before])
            ++before;
        const QString brought = input.mid(before, input.size() - before - after);
        const QString taken = Admit(brought, before + after);
        if (taken == brought)
            return Acceptable;
        if (taken.isEmpty())
            return Invalid;
        // The cursor keeps its place in what stays: after the text brought
        // in when it stood there (or anywhere within it).
        if (pos > before)
            pos = pos >= input.size() - after ? int(pos - brought.size() + taken.size()) : int(before + taken.size());
        input = input.left(before) + taken + input.right(after);
        return Acceptable;
    }

private:
    // The text the editor now holds.
    void Hold(const QString &text)
    {
        current_ = text;
        longest_ = std::max<qsizetype>(limit_, text.size());
    }

    TAllowed allowed_;
    int limit_ = 0;
    qsizetype longest_ = 0;
    QString current_;
    bool passing_ = false;
};

QString FloatTextToHex(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        throw TAppError(QStringLiteral("“%1”不是有效的浮点数").arg(text));
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    const float single = float(value);
    if (!ok || !std::isfinite(single))
        throw TAppError(QStringLiteral("“%1”超出浮点数范围").arg(text));
    quint32 bits;
    std::memcpy(&bits, &single, sizeof bits);
    QString hex;
    for (int k = 0; k < 4; ++k)
        hex += ByteToHex(int((bits >> (8 * k)) & 0xFF));
    return hex;
}

TValueEditors::TValueEditors(TSharedState &state, TParamLists &lists, QWidget *page1, QWidget *page5,
                             QTimer *timer2, QObject *parent)
    : QObject(parent), state_(state), lists_(lists)
{
    Panel1 = MakePanel(page1, "Panel1");
    Panel11 = MakePanel(page1, "Panel11");
    Panel15 = MakePanel(page5, "Panel15");

    GEdit = new QLineEdit(Panel1);
    GEdit->setObjectName(QStringLiteral("GEdit"));
    SetEditorLook(GEdit, QColor(217, 217, 217), 15);
    // The input method starts closed; ShowValueEdit opens it for rows whose
    // value may hold any character.
    GEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    GEdit->hide();

    GComboBox = new QComboBox(Panel11);
    GComboBox->setObjectName(QStringLiteral("GComboBox"));
    GComboBox->setEditable(true);
    GComboBox->setInsertPolicy(QComboBox::NoInsert);
    SetEditorLook(GComboBox, QColor(223, 223, 223), 11);
    GComboBox->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Its text changes only by a pick from the list: no typing, pasting or
    // dropping into the text field.
    GComboBox->lineEdit()->setReadOnly(true);
    GComboBox->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    GComboBox->lineEdit()->setAcceptDrops(false);
    GComboBox->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
    GComboBox->hide();

    GLabel = new QLabel(QStringLiteral("参数值"), Panel1);
    GLabel->setObjectName(QStringLiteral("GLabel"));
    GLabel->hide();
    Edit7 = new QLineEdit(Panel15);
    Edit7->setObjectName(QStringLiteral("Edit7"));
    Edit7->hide();
    // Both text editors take the characters that the key filter lets
    // through, from whatever the user brings in, and store the row on every
    // change the user makes to their text; a text the program sets is not
    // stored.
    for (QLineEdit *edit : {GEdit, Edit7}) {
        auto *rule = new TEditRule(edit, [this, edit](QChar c) {
            GEditKeyPress(edit, c);
            return !c.isNull();
        });
        edit->setValidator(rule);
        connect(edit, &QLineEdit::textEdited, this, Guarded([this, edit] { GEditKeyUp(edit, 0, Qt::NoModifier); }));
    }
    gEditRule_ = RuleOf(GEdit);
    gEditRule_->SetLimit(60, QString());
    RuleOf(Edit7)->SetLimit(32767, QString()); // nothing sets a limit for it
    Label8 = new QLabel(Panel15);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->hide();

    GEdit->installEventFilter(this);
    Edit7->installEventFilter(this);
    GComboBox->installEventFilter(this);
    GComboBox->lineEdit()->installEventFilter(this);
    GComboBox->view()->installEventFilter(this);

    QTreeWidget *list1 = ListView1();
    QTreeWidget *list2 = ListView2();
    connect(list1, &QTreeWidget::itemSelectionChanged, this, Guarded([this] { ListView1Change(); }));
    connect(list2, &QTreeWidget::itemSelectionChanged, this, Guarded([this] { ListView2Change(); }));
    connect(list1, &QAbstractItemView::clicked, this, Guarded([this] { ListView1Click(); }));
    connect(list1, &QAbstractItemView::doubleClicked, this, Guarded([this] { ListView1DblClick(); }));
    connect(list2, &QAbstractItemView::doubleClicked, this, Guarded([this] { ListView2DblClick(); }));
    connect(GComboBox, &QComboBox::activated, this, Guarded([this] { GComboBoxChange(); }));
    connect(timer2, &QTimer::timeout, this, Guarded([this] { Timer2Timer(); }));
}

int TValueEditors::GEditMaxLength() const
{
    return gEditRule_->Limit();
}

TEditRule *TValueEditors::RuleOf(const QLineEdit *edit)
{
    return static_cast<TEditRule *>(const_cast<QValidator *>(edit->validator()));
}

void TValueEditors::PutText(QLineEdit *edit, const QString &text)
{
    RuleOf(edit)->Pass([edit, &text] { edit->setText(text); });
}

QTreeWidget *TValueEditors::ListView1() const
{
    return lists_.ListView1;
}

QTreeWidget *TValueEditors::ListView2() const
{
    return lists_.ListView2;
}

::ScriptEngine &TValueEditors::Engine()
{
    if (!state_.ScriptEngine)
        throw TScriptError(QStringLiteral("Script engine not created"));
    return *state_.ScriptEngine;
}

bool TValueEditors::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == GEdit || watched == Edit7) {
        auto *edit = static_cast<QLineEdit *>(watched);
        if (type == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            // Keys that type no character (arrows, Delete, Home ...) pass the
            // filter. So does the paste key, whose text is a control
            // character: what it pastes passes the editor's rule.
            if (!text.isEmpty() && text[0].unicode() != kDelete && !key->matches(QKeySequence::Paste)) {
                QChar c = text[0];
                GEditKeyPress(watched, c);
                if (c.isNull())
                    return true;
            }
            // The undo and redo keys that the filter lets through undo and
            // redo as the line edit does, passing the rule as they are.
            const bool undo = key->matches(QKeySequence::Undo);
            if (undo || key->matches(QKeySequence::Redo)) {
                if (!edit->isReadOnly())
                    RuleOf(edit)->Pass([edit, undo] { undo ? edit->undo() : edit->redo(); });
                return true;
            }
            return false;
        }
        if (type == QEvent::ContextMenu) {
            ShowContextMenu(edit, static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
        if (type == QEvent::InputMethod) {
            // Text that an input method commits passes the filter of typed
            // characters, and is cut to the room the length limit leaves
            // beside the text that stays (the editor's rule would cut it as
            // well, but would reset the input method on the way).
            auto *input = static_cast<QInputMethodEvent *>(event);
            const QString commit = input->commitString();
            if (commit.isEmpty())
                return false;
            const qsizetype staying = edit->text().size() - edit->selectedText().size() - input->replacementLength();
            const QString kept = RuleOf(edit)->Admit(commit, std::max<qsizetype>(0, staying));
            if (kept != commit)
                input->setCommitString(kept, input->replacementStart(), input->replacementLength());
            return false;
        }
        if (type == QEvent::Drop) {
            // A drop from elsewhere brings in only what the rule admits, so
            // that the dropped text the editor selects is what came in. A
            // drop that lands whole may stay a move. Of one that lands in
            // part the source must keep its text, since a move makes it
            // delete all it dragged: it becomes a copy, and where the source
            // offers none it is refused, as is a drop of which nothing may
            // stay.
            auto *drop = static_cast<QDropEvent *>(event);
            if (drop->source() == edit || edit->isReadOnly() || !drop->mimeData()->hasText())
                return false;
            const QString brought = drop->mimeData()->text();
            const QString taken = RuleOf(edit)->Admit(brought, edit->text().size());
            if (taken == brought)
                return false;
            if (taken.isEmpty() || !(drop->possibleActions() & Qt::CopyAction)) {
                drop->ignore();
                return true;
            }
            QMimeData admitted;
            admitted.setText(taken);
            QDropEvent inner(drop->position(), Qt::CopyAction, &admitted, drop->buttons(), drop->modifiers());
            QCoreApplication::sendEvent(edit, &inner);
            drop->setDropAction(Qt::CopyAction);
            drop->setAccepted(inner.isAccepted());
            return true;
        }
        return false;
    }
    if (watched == GComboBox || watched == GComboBox->lineEdit() || watched == GComboBox->view()) {
        switch (type) {
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            int code = key->key();
            QChar c = key->text().isEmpty() ? QChar() : key->text()[0];
            GComboBoxKeyDown(code);
            GComboBoxKeyPress(c);
            return true;
        }
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
        case QEvent::Wheel:
            return true;
        default:
            return false;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TValueEditors::ShowContextMenu(QLineEdit *edit, const QPoint &at)
{
    // The line edit's own menu, as it shows it, with Undo and Redo passing
    // the rule as they are. The entries are told by the slot they call (by
    // member function or by name, as the line edit may connect them).
    QMenu *menu = edit->createStandardContextMenu();
    TEditRule *rule = RuleOf(edit);
    for (QAction *action : menu->actions()) {
        const bool undo = disconnect(action, &QAction::triggered, edit, &QLineEdit::undo)
                          || disconnect(action, SIGNAL(triggered()), edit, SLOT(undo()));
        const bool redo = !undo
                          && (disconnect(action, &QAction::triggered, edit, &QLineEdit::redo)
                              || disconnect(action, SIGNAL(triggered()), edit, SLOT(redo())));
        if (undo || redo)
            connect(action, &QAction::triggered, rule,
                    [rule, edit, undo] { rule->Pass([edit, undo] { undo ? edit->undo() : edit->redo(); }); });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

void TValueEditors::GComboBoxKeyDown(int &key)
{
    key = 0;
}

void TValueEditors::GComboBoxKeyPress(QChar &key)
{
    key = QChar();
}

void TValueEditors::ListView1Click()
{
    if (QTreeWidgetItem *row = Selected(ListView1()))
        BeginEditRow(ListView1()->indexOfTopLevelItem(row));
}

void TValueEditors::ListView1Change()
{
    ChangeHandler(ListView1());
}

void TValueEditors::ListView2Change()
{
    ChangeHandler(ListView2());
}

void TValueEditors::ListView1DblClick()
{
    if (!Panel1->isEnabled())
        return;
    if (!GEdit->isHidden())
        GEdit->setFocus();
    if (!GComboBox->isHidden())
        GComboBox->setFocus();
}

void TValueEditors::ListView2DblClick()
{
    const TSharedState &state = state_;
    if (state.CurChannel == state.MainChannel && !Panel1->isEnabled())
        return;
    if (state.CurChannel == 0 && !Panel15->isEnabled())
        return;
    if (!GEdit->isHidden())
        GEdit->setFocus();
    if (!GComboBox->isHidden())
        GComboBox->setFocus();
}

void TValueEditors::ChangeHandler(QTreeWidget *list)
{
    QTreeWidgetItem *row = Selected(list);
    if (!row)
        return;
    BeginEditRow(list->indexOfTopLevelItem(row));
    const QString caption = Caption(row);
    GEdit->setReadOnly(caption.isEmpty());
    if (state_.AdminLevel < 2 && caption == QLatin1String("0091"))
        GEdit->setReadOnly(true);
}

void TValueEditors::BeginEditRow(int index)
{
    const TSharedState &state = state_;
    if ((state.CurChannel == state.MainChannel && !ListView1()->topLevelItem(index))
        || (state.CurChannel == 0 && !ListView2()->topLevelItem(index)))
        return;
    GComboBox->hide();
    GEdit->hide();
    GComboBox->setCurrentIndex(-1);
    // Set, not cleared: a clear would leave the last row's edits to undo.
    PutText(GEdit, QString());

    QTreeWidget *list = lists_.CurrentList();
    QTreeWidgetItem *row = list ? list->topLevelItem(index) : nullptr;
    if (!row)
        return;
    const QString caption = Caption(row);
    if (caption.isEmpty())
        return; // group header
    if (caption == QLatin1String("0091") && state.AdminLevel < 2)
        return; // protected parameter
    GLabel->setText(Sub(row, kName));
    // No handler here: a script error reaches the error box.
    Engine().Eval(ScriptAssign(QStringLiteral("hexinput"), Sub(row, kHex).mid(4), false));

    if (IsLabelList(Sub(row, kOnList)) && PrepareDropDown(row))
        return;
    PrepareTextEditor(row);
}

bool TValueEditors::PrepareDropDown(QTreeWidgetItem *row)
{
    const auto root = TJsonValue::TryParse(Sub(row, kOnList));
    const TJsonValue *labels = root && root->IsArray() ? root->At(0) : nullptr;
    const TJsonValue *values = root && root->IsArray() ? root->At(1) : nullptr;
    if (!labels || !labels->IsArray() || !values || !values->IsArray()) {
        TDialogs::Info(LabelListFailure());
        return false;
    }
    GComboBox->clear();
    GComboBox->show();
    GEdit->hide();
    const QString hexColumn = Sub(row, kHex);
    int selected = -1;
    for (int i = 0; i < labels->Count(); ++i) {
        GComboBox->addItem(labels->TextAt(i)); // a null label reads as the empty text
        const TJsonValue *value = values->At(i);
        if (!value) {
            // Labels added so far stay in the (then hidden) drop-down.
            TDialogs::Info(LabelListFailure());
            return false;
        }
        // The last matching label stays selected; a null value matches none.
        if (!value->IsNull() && QStringLiteral("HEX:") + value->AsText() == hexColumn)
            selected = i;
    }
    GComboBox->setCurrentIndex(selected);
    try {
        const QString text = Engine().Eval(Sub(row, kOnGet));
        if (!text.isEmpty())
            GComboBox->setEditText(text);
    } catch (const std::exception &e) {
        TDialogs::Info(QString::fromUtf8(e.what()));
    }
    return true;
}

void TValueEditors::PrepareTextEditor(QTreeWidgetItem *row)
{
    GComboBox->hide();
    GEdit->show();
    const QString onList = Sub(row, kOnList);
    if (!onList.isEmpty()) {
        int maxLength = 0;
        QString allowed;
        try {
            Engine().Eval(onList);
            if (onList.contains(QLatin1String("Length")))
                maxLength = Engine().EvalInt(QStringLiteral("Length"));
            if (onList.contains(QLatin1String("Mask")))
                allowed = Engine().Eval(QStringLiteral("Mask"));
        } catch (const std::exception &) {
            // What was obtained before the error is used.
        }
        ShowValueEdit(maxLength, allowed);
    } else {
        ShowValueEdit(199, QString());
    }

    const QString hexColumn = Sub(row, kHex);
    if (hexColumn.size() <= 4)
        return;
    try {
        const QString hex = hexColumn.mid(4);
        const QString onGet = Sub(row, kOnGet);
        QString text;
        if (onGet.contains(QLatin1String("GetStr()")))
            text = HexPairsToText(hex);
        else if (onGet.contains(QLatin1String("GetFloat()")))
            text = HexPairsToFloatText(hex);
        else
            text = Engine().Eval(onGet);
        if (!text.isEmpty())
            PutText(GEdit, text); // the whole value, also when it is longer than the limit
    } catch (const std::exception &) {
        // The editor stays empty.
    }
}

void TValueEditors::ShowValueEdit(int maxLength, const QString &allowedChars)
{
    if (!Selected(ListView1()) && !Selected(ListView2()))
        return;
    // 0 (or less) means no limit.
    gEditRule_->SetLimit(maxLength > 0 ? maxLength : 32767, GEdit->text());
    state_.EditAllowedChars = allowedChars;
    // Where only some characters are allowed the input method stays closed.
    // Elsewhere the user may type any text with it (Chinese included); what
    // it commits passes the same filter as typed text in either case.
    GEdit->setAttribute(Qt::WA_InputMethodEnabled, allowedChars.isEmpty());
    GEdit->show();
    GComboBox->hide();
    QFont font = GEdit->font();
    font.setPointSize(9);
    GEdit->setFont(font);
    if (QTreeWidget *list = lists_.CurrentList()) {
        MoveTo(GEdit, list->viewport());
        if (QTreeWidgetItem *row = Selected(list))
            PlaceOver(GEdit, list, row);
    }
}

void TValueEditors::PlaceOver(QWidget *editor, QTreeWidget *list, QTreeWidgetItem *row)
{
    const int left = list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2);
    const QRect rect = list->visualItemRect(row);
    editor->setGeometry(left, rect.top(), list->columnWidth(3), rect.height());
}

void TValueEditors::Timer2Timer()
{
    const TSharedState &state = state_;
    if (state.CurChannel == state.MainChannel && !Selected(ListView1()))
        return;
    if (state.CurChannel == 0 && !Selected(ListView2()))
        return;
    QTreeWidget *list = lists_.CurrentList();
    QTreeWidgetItem *row = list ? Selected(list) : nullptr;
    if (!row)
        return;
    MoveTo(GEdit, list->viewport());
    MoveTo(GComboBox, list->viewport());
    PlaceOver(GEdit, list, row);
    PlaceOver(GComboBox, list, row);
}

void TValueEditors::GEditKeyPress(QObject *sender, QChar &key)
{
    Q_UNUSED(sender);
    const QString &allowed = state_.EditAllowedChars;
    if (!allowed.isEmpty() && key.unicode() != kBackspace && !allowed.contains(key))
        key = QChar();
}

QTreeWidgetItem *TValueEditors::EditedRow() const
{
    if (!Selected(ListView1()) && !Selected(ListView2()))
        return nullptr;
    QTreeWidget *list = lists_.CurrentList();
    return list ? Selected(list) : nullptr;
}

void TValueEditors::GEditKeyUp(QObject *sender, int key, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(key);
    Q_UNUSED(shift);
    QTreeWidgetItem *row = EditedRow();
    if (!row)
        return;
    try {
        const QString typed = (sender == Edit7 ? Edit7 : GEdit)->text();
        const QString onSet = Sub(row, kOnSet);
        QString hex;
        if (onSet.contains(QLatin1String("SetStr()"))) {
            hex = StrToHex(ToAnsi(typed));
        } else if (onSet.contains(QLatin1String("SetFloat()"))) {
            hex = FloatTextToHex(typed);
        } else {
            // A row whose ONSET once ran past the time limit is not run again:
            // it would stop the window for the whole limit on every key.
            if (row->data(0, kOnSetTimedOutRole).toBool())
                return;
            try {
                Engine().Eval(ScriptAssign(QStringLiteral("ascinput"), typed, true));
                hex = Engine().Eval(onSet);
            } catch (const TScriptTimeout &) {
                row->setData(0, kOnSetTimedOutRole, true);
                throw;
            }
        }
        hex.replace(QLatin1String("NAN"), QLatin1String("00"), Qt::CaseInsensitive);
        SetSub(row, kHex, QStringLiteral("HEX:") + hex);
        SetSub(row, kDisplay, typed);
    } catch (const std::exception &) {
        // The row keeps what it had.
    }
}

void TValueEditors::GComboBoxChange()
{
    QTreeWidgetItem *row = EditedRow();
    if (!row)
        return;
    // No handler: a list that does not parse reaches the error box.
    const auto root = TJsonValue::Parse(Sub(row, kOnList));
    const TJsonValue *labels = root->IsArray() ? root->At(0) : nullptr;
    const TJsonValue *values = root->IsArray() ? root->At(1) : nullptr;
    if (!labels || !labels->IsArray())
        throw TAppError(QStringLiteral("参数选项列表格式错误"));
    const QString text = GComboBox->currentText();
    for (int i = 0; i < labels->Count(); ++i) {
        if (labels->TextAt(i) != text)
            continue;
        // Every matching label writes; a label without a value (none, or
        // null) stores nothing.
        const TJsonValue *value = values && values->IsArray() ? values->At(i) : nullptr;
        if (!value || value->IsNull())
            continue;
        SetSub(row, kHex, QStringLiteral("HEX:") + value->AsText());
        SetSub(row, kDisplay, text);
    }
}
