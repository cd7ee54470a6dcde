// Every tooltip of the window at a readable width: lines broken at spaces, none longer than
// kToolTipLineChars unless a single word is, so that a tooltip never spans the screen or covers the
// controls around it.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

inline constexpr int kToolTipLineChars = 48;

// text with each line broken at spaces into lines of at most width characters; the line breaks it has
// stay, and a word longer than width stands on a line of its own.
QString WrapToolTipText(const QString& text, int width = kToolTipLineChars);

// Keeps the tooltips of root and its children wrapped: those set now, and every one set later.
void WrapToolTips(QWidget* root);
