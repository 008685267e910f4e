#pragma once
// A read-only log memo that keeps its newest kMaxChars characters and stays
// fast with very long lines. A plain-text edit lays out a whole line at once, shaping every
// character: a receive line of a megabyte (what one poll gathers on a fast
// link) would freeze the window for most of a second. Here each line is kept
// as its text and wrapped at any character by adding up character widths
// from a table, which costs a few milliseconds per megabyte; only the rows in
// view are drawn. Text can be selected with the mouse and copied.
#include <QAbstractScrollArea>
#include <QFont>
#include <QString>
#include <QStringList>
#include <vector>

class TLogMemo : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // How much text a log memo of the program holds: the characters of its
    // lines, line breaks not counted (16 Mi characters, 32 MiB of text). A
    // device that sends without end fills it, and from then on the oldest
    // lines give way to the new ones. The main window's Memo1 has the same
    // bound.
    static constexpr qsizetype kMaxChars = qsizetype(16) * 1024 * 1024;

    explicit TLogMemo(QWidget *parent = nullptr);

    // Adds text at the end as new lines; CR LF, a lone CR and LF each end a
    // line, as in a memo's line list. When the view shows the end it follows
    // the new lines, otherwise it stays where the user scrolled. Then the
    // oldest lines go until the memo holds no more than its bound; a newest
    // line longer than the bound keeps its last characters.
    void appendPlainText(const QString &text);

    // The bound, kMaxChars unless set otherwise; at least 1.
    qsizetype CharLimit() const { return charLimit_; }
    void SetCharLimit(qsizetype chars);
    // Characters held in the lines now.
    qsizetype HeldChars() const { return held_; }

    int LineCount() const { return int(lines_.size()); }
    const QString &Line(int index) const { return lines_[size_t(index)].text; }
    QStringList Lines() const;
    // The lines joined with LF.
    QString toPlainText() const;

    // The rows as wrapped for the current width, first row 0.
    int RowCount() const { return rows_; }
    QString RowText(int row) const;
    // Width available to a row's text.
    qreal WrapWidth() const { return wrapWidth_; }
    // Width of a text as rows measure it.
    qreal TextWidth(const QString &text) const;

    bool HasSelection() const { return anchor_ != caret_; }
    QString SelectedText() const;
    void selectAll();
    // Puts the selected text on the clipboard.
    void copy() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Pos
    {
        int line = 0;
        int column = 0;
        auto operator<=>(const Pos &) const = default;
    };
    struct Entry
    {
        QString text;
        std::vector<int> breaks; // start of every row after the first
    };

    void AddEntry(QString text);
    // Drops the oldest text until no more than the bound is held.
    void KeepNewest();
    void Wrap(Entry &entry) const;
    void Rewrap();
    void FontChanged();
    void UpdateScrollRange();
    int VisibleRows() const;
    // The line holding a row, and the row's span in it.
    int LineOfRow(int row) const;
    void RowSpan(int row, int &line, int &start, int &end) const;
    // Width of one character (a surrogate pair counts as one) at text[i];
    // step is set to the number of code units it takes.
    qreal CharWidth(const QString &text, int i, int &step) const;
    qreal SpanWidth(const QString &text, int start, int end) const;
    Pos PosAt(const QPoint &point) const;
    // The text of a row as drawn: tabs shown as blanks, as they are measured.
    static QString Shown(const QString &text, int start, int end);

    std::vector<Entry> lines_;
    qsizetype held_ = 0;
    qsizetype charLimit_ = kMaxChars;
    std::vector<int> firstRow_; // row of each line's first row
    int rows_ = 0;
    qreal wrapWidth_ = 0;
    QFont drawFont_;
    int lineHeight_ = 1;
    int ascent_ = 0;
    mutable std::vector<float> widths_; // per UTF-16 code unit, < 0 unknown
    Pos anchor_;
    Pos caret_;
    bool selecting_ = false;
};
