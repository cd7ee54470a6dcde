#include "ui/design_group_box_style.h"

#include <qdrawutil.h>

#include <QGroupBox>
#include <QPainter>
#include <QStyleOption>

namespace {

// The etched frame: a dark and a light line.
constexpr int kFrameWidth = 2;
// The title's box starts this far in from the left and leaves this much of the line clear either side.
constexpr int kTitleLeft = 6;
constexpr int kTitlePadding = 2;

// The design's boxes have a plain title; a checkable one keeps the base style's look.
const QStyleOptionGroupBox* PlainGroupBox(QStyle::ComplexControl control, const QStyleOptionComplex* option) {
    if (control != QStyle::CC_GroupBox) return nullptr;
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    return box != nullptr && !(box->subControls & QStyle::SC_GroupBoxCheckBox) ? box : nullptr;
}

}  // namespace

QRect DesignGroupBoxStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                          SubControl part, const QWidget* widget) const {
    const QStyleOptionGroupBox* box = PlainGroupBox(control, option);
    if (box == nullptr) return QProxyStyle::subControlRect(control, option, part, widget);
    const int titleHeight = box->fontMetrics.height();
    switch (part) {
        case SC_GroupBoxLabel: {
            if (box->text.isEmpty()) return {};
            const int textWidth = box->fontMetrics.size(Qt::TextShowMnemonic, box->text).width();
            return {box->rect.left() + kTitleLeft, box->rect.top(), textWidth + 2 * kTitlePadding,
                    titleHeight};
        }
        case SC_GroupBoxFrame:
            return box->rect.adjusted(0, titleHeight / 2, 0, 0);
        case SC_GroupBoxContents:
            // Below the title, inside the frame's lines.
            return box->rect.adjusted(kFrameWidth, titleHeight + kFrameWidth, -kFrameWidth, -kFrameWidth);
        default:
            return QProxyStyle::subControlRect(control, option, part, widget);
    }
}

void DesignGroupBoxStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                             QPainter* painter, const QWidget* widget) const {
    const QStyleOptionGroupBox* box = PlainGroupBox(control, option);
    if (box == nullptr) return QProxyStyle::drawComplexControl(control, option, painter, widget);
    const QRect label = subControlRect(control, option, SC_GroupBoxLabel, widget);
    if (box->subControls & SC_GroupBoxFrame) {
        // The line breaks for the title.
        painter->save();
        painter->setClipRegion(QRegion(box->rect).subtracted(label), Qt::IntersectClip);
        qDrawShadeRect(painter, subControlRect(control, option, SC_GroupBoxFrame, widget), box->palette, true,
                       1, 0);
        painter->restore();
    }
    if ((box->subControls & SC_GroupBoxLabel) && !label.isEmpty()) {
        proxy()->drawItemText(painter, label, Qt::AlignCenter | Qt::TextShowMnemonic, box->palette,
                              box->state.testFlag(State_Enabled), box->text, QPalette::WindowText);
    }
}

void UseDesignGroupBoxes(QWidget* window) {
    auto* style = new DesignGroupBoxStyle;
    style->setParent(window);
    for (QGroupBox* box : window->findChildren<QGroupBox*>()) box->setStyle(style);
}
