// Group boxes drawn the way the window's design draws them: the title sits in the top frame line, a few
// pixels in from the left, and the frame starts at half the title's height. Children placed at the
// design's positions (counted from the box's top-left) then lie inside the frame and cross no line.
#pragma once

#include <QProxyStyle>

class DesignGroupBoxStyle : public QProxyStyle {
  public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
};

// Gives every group box in window that style; the window owns the style.
void UseDesignGroupBoxes(QWidget* window);
