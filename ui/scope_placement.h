// Where the scope first opens: beside the main window where the screen has room for it, else wherever it
// fits on the screen, never off it.
#pragma once

#include <QMargins>
#include <QRect>

// Between the main window's frame and the scope's.
inline constexpr int kScopeGap = 8;

// The scope's frame, of frameSize or smaller, on the screen area available: right of the owner's frame,
// else left of it, else below it, else above it (each moved along the owner's edge as far as needed to
// stay on the screen); failing all, inside the area as near the first choice as it goes, made smaller
// where the area is smaller than it.
QRect FirstScopeFrame(const QRect& ownerFrame, QSize frameSize, const QRect& available);
