#include "ui/scope_placement.h"

#include <algorithm>

namespace {

// The rect moved as little as it takes to lie inside area (its top left corner first where it cannot).
QRect Inside(QRect rect, const QRect& area) {
    rect.moveLeft(std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width())));
    rect.moveTop(std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height())));
    return rect;
}

}  // namespace

QRect FirstScopeFrame(const QRect& ownerFrame, QSize frameSize, const QRect& available) {
    const QRect right(QPoint(ownerFrame.right() + 1 + kScopeGap, ownerFrame.top()), frameSize);
    const QRect left(QPoint(ownerFrame.left() - kScopeGap - frameSize.width(), ownerFrame.top()), frameSize);
    const QRect below(QPoint(ownerFrame.left(), ownerFrame.bottom() + 1 + kScopeGap), frameSize);
    const QRect above(QPoint(ownerFrame.left(), ownerFrame.top() - kScopeGap - frameSize.height()),
                      frameSize);
    for (const QRect& candidate : {right, left, below, above}) {
        const QRect placed = Inside(candidate, available);
        // Sliding along the owner's edge is fine; sliding onto the owner is not.
        if (available.contains(placed) && !placed.intersects(ownerFrame)) return placed;
    }
    return Inside(QRect(right.topLeft(), frameSize.boundedTo(available.size())), available);
}
