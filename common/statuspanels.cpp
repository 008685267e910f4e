/*
 * Builds one sunken label per requested width on the status bar and reaches each by its index. An
 * index out of range is ignored on write and reads as an empty text.
 */
#include "common/statuspanels.h"

TStatusPanels::TStatusPanels(const QList<int> &widths, QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (int i = 0; i < widths.size(); ++i) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("%1_Panel%2").arg(objectName()).arg(i));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        if (widths[i] > 0)
            label->setFixedWidth(widths[i]);
        // Only panels of width 0 or less get stretch factor 1, so they share the room left by the
        // fixed ones.
        addWidget(label, widths[i] > 0 ? 0 : 1);
        panels_.append(label);
    }
}

void TStatusPanels::SetPanelText(int index, const QString &text)
{
    if (QLabel *p = panels_.value(index))
        p->setText(text);
}

QString TStatusPanels::PanelText(int index) const
{
    const QLabel *p = panels_.value(index);
    return p ? p->text() : QString();
}
