/*
 * A read-only log view that keeps each line as an Entry holding its wrap break positions. lines_
 * and firstRow_ run in parallel: firstRow_ holds the row where each line starts, rows_ counts all
 * rows, and held_ counts all characters. The scroll bar's value is the top visible row.
 * appendPlainText splits text into entries, then KeepNewest trims the view to charLimit_ from the
 * oldest end. Widths are measured character by character through a per-font cache with kerning
 * off, so wrapping, painting and hit testing all use the same numbers. The selection is the pair
 * anchor_ and caret_, each a line and column position.
 */
#include "tools/logmemo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {
// Applied at the left and top, and subtracted twice from the viewport's width and height.
constexpr int kMargin = 4; // around the text, as a plain-text edit has it
} // namespace

TLogMemo::TLogMemo(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Keyboard focus is needed for the copy, select-all and paging keys in keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Lines wrap to the viewport width, so there is never anything to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One step of the scroll bar is one row.
    verticalScrollBar()->setSingleStep(1);
    // Sets lineHeight_ before VisibleRows and PosAt divide by it.
    FontChanged();
}

void TLogMemo::appendPlainText(const QString &text)
{
    QScrollBar *bar = verticalScrollBar();
    // Read before the new rows are added, so a view at the bottom keeps following new text.
    const bool follow = bar->value() >= bar->maximum();
    const int value = bar->value();
    qsizetype start = 0;
    // "\r\n" counts as one break and a lone "\r" or "\n" as one each. For example, "a\r\nb\n" adds
    // "a", "b" and then an empty line; an empty text adds one empty line.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        AddEntry(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    AddEntry(text.mid(start));
    const int rowsBefore = rows_;
    KeepNewest();
    // droppedRows is the rows removed from the top, used to keep a scrolled-back view on the same
    // text.
    const int droppedRows = rowsBefore - rows_;
    UpdateScrollRange();
    if (follow)
        bar->setValue(bar->maximum());
    else if (droppedRows > 0)
        bar->setValue(std::max(0, value - droppedRows)); // the same text stays in view
    viewport()->update();
}

void TLogMemo::SetCharLimit(qsizetype chars)
{
    // The limit is at least one character, so the newest line always keeps some text.
    charLimit_ = std::max<qsizetype>(1, chars);
    const int rowsBefore = rows_;
    KeepNewest();
    // follow compares against the old maximum, which KeepNewest does not change, so it reflects
    // the position before the trim.
    if (rows_ != rowsBefore) {
        QScrollBar *bar = verticalScrollBar();
        const bool follow = bar->value() >= bar->maximum();
        const int value = bar->value() - (rowsBefore - rows_);
        UpdateScrollRange();
        bar->setValue(follow ? bar->maximum() : std::max(0, value));
    }
    viewport()->update();
}

void TLogMemo::AddEntry(QString text)
{
    Entry entry{std::move(text), {}};
    Wrap(entry);
    // The new line starts at the current row total, and takes one row plus one per break.
    firstRow_.push_back(rows_);
    rows_ += 1 + int(entry.breaks.size());
    held_ += entry.text.size();
    lines_.push_back(std::move(entry));
}

void TLogMemo::KeepNewest()
{
    if (held_ <= charLimit_)
        return;
    // Whole lines from the top, all in one go, but never the newest line.
    size_t drop = 0;
    qsizetype dropChars = 0;
    // drop + 1 < size keeps the last line whatever its length.
    while (drop + 1 < lines_.size() && held_ - dropChars > charLimit_)
        dropChars += lines_[drop++].text.size();
    if (drop > 0) {
        // firstRow_[0] is 0, so firstRow_[drop] is the row count of the dropped lines.
        const int dropRows = firstRow_[drop];
        lines_.erase(lines_.begin(), lines_.begin() + std::ptrdiff_t(drop));
        firstRow_.erase(firstRow_.begin(), firstRow_.begin() + std::ptrdiff_t(drop));
        for (int &first : firstRow_)
            first -= dropRows;
        rows_ -= dropRows;
        held_ -= dropChars;
        // The selection moves with its lines; where they went it starts at
        // the top.
        for (Pos *p : {&anchor_, &caret_})
            *p = p->line >= int(drop) ? Pos{p->line - int(drop), p->column} : Pos{};
    }
    if (held_ <= charLimit_)
        return;
    // The newest line alone is too long: its oldest characters go. A
    // surrogate pair is not cut in two.
    Entry &last = lines_.back();
    // Example: held 15, limit 10, a newest line of 15 characters, so cut is 5. If index 5 is a low
    // surrogate, cut becomes 6 and held ends at 9.
    qsizetype cut = held_ - charLimit_;
    if (cut < last.text.size() && last.text.at(cut).isLowSurrogate())
        ++cut;
    // The line's old rows and characters come off the totals before the rewrap, and its new ones
    // go back after.
    rows_ -= 1 + int(last.breaks.size());
    held_ -= last.text.size();
    last.text.remove(0, cut);
    last.text.squeeze();
    Wrap(last);
    rows_ += 1 + int(last.breaks.size());
    held_ += last.text.size();
    for (Pos *p : {&anchor_, &caret_})
        if (p->line == int(lines_.size()) - 1)
            p->column = int(std::max<qsizetype>(0, p->column - cut));
}

QStringList TLogMemo::Lines() const
{
    QStringList lines;
    lines.reserve(LineCount());
    for (const Entry &e : lines_)
        lines << e.text;
    return lines;
}

// Lines are joined with "\n" and no newline is added at the end; the reserve counts one more
// character than needed.
QString TLogMemo::toPlainText() const
{
    qsizetype size = 0;
    for (const Entry &e : lines_)
        size += e.text.size() + 1;
    QString out;
    out.reserve(size);
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0)
            out += QLatin1Char('\n');
        out += lines_[i].text;
    }
    return out;
}

QString TLogMemo::RowText(int row) const
{
    int line, start, end;
    RowSpan(row, line, start, end);
    return lines_[size_t(line)].text.mid(start, end - start);
}

// step tells the caller how many UTF-16 units the character used. A surrogate pair is measured as
// one glyph on every call, while each single unit's width is cached. A lone high surrogate counts
// as one unit.
qreal TLogMemo::CharWidth(const QString &text, int i, int &step) const
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        step = 2;
        return QFontMetricsF(drawFont_).horizontalAdvance(text.mid(i, 2));
    }
    step = 1;
    // widths_ holds 0x10000 entries, so every unit indexes it; a negative value marks a width not
    // yet measured.
    float &w = widths_[c.unicode()];
    if (w < 0) {
        // A tab is drawn as a blank, and measured as one.
        const QChar shown = c == QLatin1Char('\t') ? QChar(QLatin1Char(' ')) : c;
        w = float(QFontMetricsF(drawFont_).horizontalAdvance(QString(shown)));
    }
    return w;
}

qreal TLogMemo::SpanWidth(const QString &text, int start, int end) const
{
    qreal x = 0;
    int step = 1;
    for (int i = start; i < end; i += step)
        x += CharWidth(text, i, step);
    return x;
}

qreal TLogMemo::TextWidth(const QString &text) const
{
    return SpanWidth(text, 0, int(text.size()));
}

void TLogMemo::Wrap(Entry &entry) const
{
    entry.breaks.clear();
    // Not laid out yet (a page never shown): one row a line until the
    // first resize tells the width.
    if (wrapWidth_ <= 0)
        return;
    const QString &text = entry.text;
    const int size = int(text.size());
    qreal x = 0;
    int rowStart = 0;
    int step = 1;
    // Greedy wrap: a break goes before the character that would overflow, and breaks holds the
    // index where each later row starts. Example: width 10 and characters 4 wide: 4, 8, then 12 >
    // 10 breaks at index 2, so each row holds two characters.
    for (int i = 0; i < size; i += step) {
        const qreal w = CharWidth(text, i, step);
        // Every row holds at least one character, however narrow the view.
        if (x + w > wrapWidth_ && i > rowStart) {
            entry.breaks.push_back(i);
            rowStart = i;
            x = 0;
        }
        x += w;
    }
}

void TLogMemo::Rewrap()
{
    // The top line and the at-end state are taken before the row numbers change.
    const int topLine = lines_.empty() ? 0 : LineOfRow(verticalScrollBar()->value());
    const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    rows_ = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        Wrap(lines_[i]);
        // firstRow_ is rewritten in place and already has one entry per line.
        firstRow_[i] = rows_;
        rows_ += 1 + int(lines_[i].breaks.size());
    }
    UpdateScrollRange();
    // The line at the top stays at the top, or the end stays in view.
    if (atEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    else if (!lines_.empty())
        verticalScrollBar()->setValue(firstRow_[size_t(topLine)]);
    viewport()->update();
}

void TLogMemo::FontChanged()
{
    drawFont_ = font();
    // Rows are measured character by character, so pairs must not move
    // closer when drawn together.
    drawFont_.setKerning(false);
    const QFontMetrics metrics(drawFont_);
    // At least 1, so VisibleRows and PosAt never divide by zero.
    lineHeight_ = std::max(1, metrics.lineSpacing());
    ascent_ = metrics.ascent();
    // Cached widths belong to the old font, so all are marked unmeasured.
    widths_.assign(0x10000, -1.0f);
    Rewrap();
}

int TLogMemo::VisibleRows() const
{
    // At least one row, even when the viewport is smaller than its margins.
    return std::max(1, (viewport()->height() - 2 * kMargin) / lineHeight_);
}

void TLogMemo::UpdateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    const int page = VisibleRows();
    bar->setPageStep(page);
    // The maximum top row, rows_ minus page, puts the last row at the bottom of the view.
    bar->setRange(0, std::max(0, rows_ - page));
}

int TLogMemo::LineOfRow(int row) const
{
    const auto it = std::upper_bound(firstRow_.begin(), firstRow_.end(), row);
    return std::max(0, int(it - firstRow_.begin()) - 1);
}

void TLogMemo::RowSpan(int row, int &line, int &start, int &end) const
{
    line = LineOfRow(row);
    const Entry &e = lines_[size_t(line)];
    const int r = row - firstRow_[size_t(line)];
    // Row r of a line spans from breaks[r-1], or 0 for r = 0, up to breaks[r], or to the text's
    // end on the last row.
    start = r == 0 ? 0 : e.breaks[size_t(r - 1)];
    end = r < int(e.breaks.size()) ? e.breaks[size_t(r)] : int(e.text.size());
}

QString TLogMemo::Shown(const QString &text, int start, int end)
{
    QString part = text.mid(start, end - start);
    // Tabs are drawn as blanks, matching how CharWidth measures them.
    part.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return part;
}

void TLogMemo::paintEvent(QPaintEvent *)
{
    if (lines_.empty())
        return;
    QPainter painter(viewport());
    painter.setFont(drawFont_);
    const QPalette &pal = palette();
    const Pos selFrom = std::min(anchor_, caret_);
    const Pos selTo = std::max(anchor_, caret_);
    const int height = viewport()->height();
    int row = verticalScrollBar()->value();
    for (int y = kMargin; y < height && row < rows_; y += lineHeight_, ++row) {
        int line, start, end;
        RowSpan(row, line, start, end);
        const QString &text = lines_[size_t(line)].text;
        // The selected part of this row, if any.
        int a = end, b = end;
        // By default a and b both equal end, so the whole row is drawn in the first run; the test
        // narrows them only where the row overlaps the selection.
        if (HasSelection() && Pos{line, end} >= selFrom && Pos{line, start} < selTo) {
            a = selFrom.line == line ? std::max(start, selFrom.column) : start;
            b = selTo.line == line ? std::min(end, selTo.column) : end;
        }
        const qreal baseline = y + ascent_;
        qreal x = kMargin;
        // Each row is drawn in up to three runs: before, inside and after the selection. x
        // advances by measured widths, which match the drawn text because kerning is off.
        if (a > start) {
            painter.setPen(pal.color(QPalette::Text));
            painter.drawText(QPointF(x, baseline), Shown(text, start, a));
            x += SpanWidth(text, start, a);
        }
        if (b > a) {
            const qreal w = SpanWidth(text, a, b);
            painter.fillRect(QRectF(x, y, w, lineHeight_), pal.color(QPalette::Highlight));
            painter.setPen(pal.color(QPalette::HighlightedText));
            painter.drawText(QPointF(x, baseline), Shown(text, a, b));
            x += w;
        }
        if (end > b) {
            painter.setPen(pal.color(QPalette::Text));
            painter.drawText(QPointF(x, baseline), Shown(text, b, end));
        }
    }
}

void TLogMemo::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The row count changes only when the width changes. A change of height alone only alters how
    // many rows fit, and so the scroll range.
    const qreal width = std::max<qreal>(1, viewport()->width() - 2 * kMargin);
    if (width != wrapWidth_) {
        wrapWidth_ = width;
        Rewrap();
    } else {
        UpdateScrollRange();
    }
}

void TLogMemo::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FontChanged();
}

TLogMemo::Pos TLogMemo::PosAt(const QPoint &point) const
{
    if (lines_.empty())
        return {};
    // A point above the top margin maps to the row above the first visible one; the clamp keeps
    // the row inside 0 to rows_ - 1.
    const int offset = point.y() < kMargin ? -1 : (point.y() - kMargin) / lineHeight_;
    const int row = std::clamp(verticalScrollBar()->value() + offset, 0, rows_ - 1);
    int line, start, end;
    RowSpan(row, line, start, end);
    const QString &text = lines_[size_t(line)].text;
    qreal x = kMargin;
    int step = 1;
    for (int i = start; i < end; i += step) {
        const qreal w = CharWidth(text, i, step);
        // A point in the left half of a character gives the position before it, and one in the
        // right half the position after it.
        if (point.x() < x + w / 2)
            return {line, i};
        x += w;
    }
    // A point beyond the row's text gives its end; on a wrapped row this is the column where the
    // next row starts.
    return {line, end};
}

QString TLogMemo::SelectedText() const
{
    const Pos from = std::min(anchor_, caret_);
    const Pos to = std::max(anchor_, caret_);
    // Equal ends mean no selection and an empty result.
    if (from == to)
        return QString();
    if (from.line == to.line)
        return Line(from.line).mid(from.column, to.column - from.column);
    QString out = Line(from.line).mid(from.column);
    for (int l = from.line + 1; l < to.line; ++l)
        out += QLatin1Char('\n') + Line(l);
    // Lines are joined with "\n", as in toPlainText.
    out += QLatin1Char('\n') + Line(to.line).left(to.column);
    return out;
}

void TLogMemo::selectAll()
{
    if (lines_.empty())
        return;
    anchor_ = {};
    // The selection runs from the start of the first line to the end of the last.
    caret_ = {LineCount() - 1, int(lines_.back().text.size())};
    viewport()->update();
}

void TLogMemo::copy() const
{
    // Without a selection the clipboard is left as it is.
    if (HasSelection())
        QApplication::clipboard()->setText(SelectedText());
}

void TLogMemo::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    caret_ = PosAt(event->position().toPoint());
    // With Shift held, the selection grows from the existing anchor.
    if (!(event->modifiers() & Qt::ShiftModifier))
        anchor_ = caret_;
    selecting_ = true;
    viewport()->update();
}

void TLogMemo::mouseMoveEvent(QMouseEvent *event)
{
    if (!selecting_)
        return;
    const QPoint p = event->position().toPoint();
    // Dragging past the top or the bottom scrolls.
    if (p.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (p.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    caret_ = PosAt(p);
    viewport()->update();
}

void TLogMemo::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        QClipboard *clipboard = QApplication::clipboard();
        // Only on platforms with a selection clipboard is a finished drag copied there.
        if (HasSelection() && clipboard->supportsSelection())
            clipboard->setText(SelectedText(), QClipboard::Selection);
    }
}

void TLogMemo::keyPressEvent(QKeyEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    // Keys only copy, select all or scroll; there is no caret to move.
    if (event == QKeySequence::Copy)
        copy();
    else if (event == QKeySequence::SelectAll)
        selectAll();
    else if (event->key() == Qt::Key_PageUp)
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    else if (event->key() == Qt::Key_PageDown)
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    else if (event->key() == Qt::Key_Up)
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (event->key() == Qt::Key_Down)
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else if (event == QKeySequence::MoveToStartOfDocument)
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    else if (event == QKeySequence::MoveToEndOfDocument)
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void TLogMemo::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    // The menu is built on each request; Copy is enabled only with a selection, and Select All
    // only when there are lines.
    QAction *copyAction = menu.addAction(tr("&Copy"), this, &TLogMemo::copy);
    copyAction->setEnabled(HasSelection());
    menu.addAction(tr("Select All"), this, &TLogMemo::selectAll)->setEnabled(!lines_.empty());
    menu.exec(event->globalPos());
}
