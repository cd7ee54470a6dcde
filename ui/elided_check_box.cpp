#include "ui/elided_check_box.h"

#include <QEvent>
#include <QHelpEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolTip>

namespace {
// The text's room beside the box and icon, as the style lays them out.
int TextRoom(const QCheckBox& box, const QStyleOptionButton& option) {
    const QRect contents = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
    // The common style puts 4 px between the icon and the text.
    const int icon = option.icon.isNull() ? 0 : option.iconSize.width() + 4;
    return std::max(0, contents.width() - icon);
}
}  // namespace

TElidedCheckBox::TElidedCheckBox(QWidget* parent) : QCheckBox(parent) {
    // A check box keeps its whole text by default (Minimum); this one may be given less.
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

QSize TElidedCheckBox::minimumSizeHint() const {
    QSize hint = sizeHint();
    const QFontMetrics metrics = fontMetrics();
    const int shortest = metrics.horizontalAdvance(text().left(3) + QStringLiteral("…"));
    hint.setWidth(std::min(hint.width(), hint.width() - metrics.horizontalAdvance(text()) + shortest));
    return hint;
}

QString TElidedCheckBox::ShownText() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return fontMetrics().elidedText(text(), Qt::ElideRight, TextRoom(*this, option));
}

void TElidedCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = ShownText();
    painter.drawControl(QStyle::CE_CheckBox, option);
}

bool TElidedCheckBox::event(QEvent* event) {
    // Cut short, the whole text comes up over the box, above the box's own tooltip.
    if (event->type() == QEvent::ToolTip && ShownText() != text()) {
        const QString tip = toolTip().isEmpty() ? text() : text() + QStringLiteral("\n") + toolTip();
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        return true;
    }
    return QCheckBox::event(event);
}
