#pragma once
// The in-place value editors of the parameter lists: the text editor GEdit
// and the drop-down GComboBox float over the value column ("参数值") of the
// selected row of the current list. Selecting a row prepares one of them from
// the row's definition; every change that the user makes to the text editor's
// text (typed, pasted, dropped, committed by an input method, undone or
// redone) and every pick in the drop-down rewrites the row's "HEX:" column and
// its display value.
#include <QObject>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPoint;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class QTimer;
class ScriptEngine;
class TEditRule;
class TParamLists;
struct TSharedState;

// A decimal text as an IEEE-754 single: its 4 bytes, least significant
// first, as 8 uppercase hex digits ("1" gives "0000803F"). Leading and
// trailing blanks are allowed; a text that is no number, or a number outside
// the range of a single, throws TAppError.
QString FloatTextToHex(const QString &text);

class TValueEditors : public QObject
{
    Q_OBJECT
public:
    // Creates the editors and the hidden controls that go with them on the
    // parameter page and the extension page, and binds the list events and
    // Timer2.
    TValueEditors(TSharedState &state, TParamLists &lists, QWidget *page1, QWidget *page5, QTimer *timer2,
                  QObject *parent = nullptr);

    // Controls. GEdit and GComboBox start on their design-time panels and are
    // moved onto the current list by ShowValueEdit and Timer2Timer.
    QWidget *Panel1;      // holds GEdit and GLabel at design time
    QWidget *Panel11;     // holds GComboBox at design time
    QWidget *Panel15;     // on the extension page; holds Edit7 and Label8
    QLineEdit *GEdit;
    QComboBox *GComboBox;
    QLabel *GLabel;       // hidden; receives the name of the row being edited
    QLineEdit *Edit7;     // hidden; shares GEdit's key handlers
    QLabel *Label8;       // hidden

    // Prepares the editor for the row at `index`; the row is always taken
    // from the current list, whichever list's event fired. Script errors of
    // the hexinput assignment are thrown on.
    void BeginEditRow(int index);
    // Shows GEdit with a maximum length (0: no limit) and an allowed-character
    // set (empty: any) over the selected row of the current list.
    void ShowValueEdit(int maxLength, const QString &allowedChars);
    // GEdit's maximum length (32767: no limit). It limits what the user
    // brings in only: a longer stored value shows whole and may be
    // shortened, not lengthened.
    int GEditMaxLength() const;

    void ListView1Click();
    void ListView1Change();
    void ListView2Change();
    void ListView1DblClick();
    void ListView2DblClick();
    // The allowed-character filter: sets `key` to 0 when it is to be dropped.
    // Typed keys pass it, and so does every character of what the user
    // pastes, drops or commits by an input method into GEdit or Edit7.
    void GEditKeyPress(QObject *sender, QChar &key);
    // Rewrites the selected row's HEX column and display value from the text
    // of the editor `sender` (GEdit or Edit7), after every change the user
    // makes to it; errors leave the row unchanged.
    void GEditKeyUp(QObject *sender, int key, Qt::KeyboardModifiers shift);
    // A pick in the drop-down: the picked label's value into the row.
    void GComboBoxChange();
    // The drop-down takes no keyboard input.
    void GComboBoxKeyDown(int &key);
    void GComboBoxKeyPress(QChar &key);
    // Keeps both editors over the selected row of the current list.
    void Timer2Timer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool PrepareDropDown(QTreeWidgetItem *row);
    void PrepareTextEditor(QTreeWidgetItem *row);
    void ChangeHandler(QTreeWidget *list);
    void PlaceOver(QWidget *editor, QTreeWidget *list, QTreeWidgetItem *row);
    QTreeWidget *ListView1() const;
    QTreeWidget *ListView2() const;
    // The selected row of the current list that the editors work on; none
    // while neither list has a selected row.
    QTreeWidgetItem *EditedRow() const;
    ::ScriptEngine &Engine();
    static TEditRule *RuleOf(const QLineEdit *edit);
    // Shows the text editor's context menu at a global position.
    static void ShowContextMenu(QLineEdit *edit, const QPoint &at);
    // Puts a text of the program's into an editor: shown whole, not stored,
    // with nothing to undo.
    static void PutText(QLineEdit *edit, const QString &text);

    TSharedState &state_;
    TParamLists &lists_;
    TEditRule *gEditRule_ = nullptr; // owned by GEdit
};
