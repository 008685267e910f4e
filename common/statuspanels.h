#pragma once
// A status bar made of fixed-width text panels, addressed by index.
#include <QLabel>
#include <QList>
#include <QStatusBar>

class TStatusPanels : public QStatusBar
{
    Q_OBJECT
public:
    // One panel per width; a width of 0 lets the panel take the rest.
    TStatusPanels(const QList<int> &widths, QWidget *parent = nullptr);
    void SetPanelText(int index, const QString &text);
    QString PanelText(int index) const;
    QLabel *Panel(int index) const { return panels_.value(index); }
    int PanelCount() const { return int(panels_.size()); }

private:
    QList<QLabel *> panels_;
};
