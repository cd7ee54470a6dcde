/*
 * Wraps tooltip text at spaces and keeps it wrapped. WrapToolTips wraps every current tooltip
 * under root, then installs one shared ToolTipWrapper, a child of root, as the event filter of
 * each widget. Every later ToolTipChange passes the tooltip through WrapToolTipText again.
 */
#include "ui/tooltip_wrap.h"

#include <QEvent>
#include <QStringList>
#include <QWidget>

namespace {

QString WrapLine(const QString& line, int width) {
    QString wrapped;
    int length = 0;
    // SkipEmptyParts collapses runs of spaces, and drops leading and trailing ones.
    for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Greedy fill: a word joins the line only if the space and the word still fit. At width
        // 48, length 45 plus a 3-letter word makes 49 and breaks. Because length 0 never breaks,
        // an over-long word sits alone.
        if (length > 0 && length + 1 + word.size() > width) {
            wrapped += QLatin1Char('\n');
            length = 0;
        } else if (length > 0) {
            wrapped += QLatin1Char(' ');
            ++length;
        }
        wrapped += word;
        length += static_cast<int>(word.size());
    }
    return wrapped;
}

// Rewraps a widget's tooltip whenever it changes; the rewrapped text is its own wrapping, so setting it
// changes nothing more.
class ToolTipWrapper final : public QObject {
  public:
    using QObject::QObject;

    static void Wrap(QWidget* widget) {
        const QString tip = widget->toolTip();
        const QString wrapped = WrapToolTipText(tip);
        if (wrapped != tip) widget->setToolTip(wrapped);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTipChange && watched->isWidgetType())
            Wrap(static_cast<QWidget*>(watched));
        // The event is passed on, never consumed, so the widget still gets its ToolTipChange.
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

QString WrapToolTipText(const QString& text, int width) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) line = WrapLine(line, width);
    return lines.join(QLatin1Char('\n'));
}

void WrapToolTips(QWidget* root) {
    auto* wrapper = new ToolTipWrapper(root);
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren does not include root itself, so it is added in front.
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        ToolTipWrapper::Wrap(widget);
        widget->installEventFilter(wrapper);
    }
}
