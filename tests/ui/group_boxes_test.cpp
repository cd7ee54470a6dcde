// The two group boxes as they look: the debug panel hides what lies beneath it, and every child of a
// group box lies inside the frame that the box's style reports and draws.
#include <QComboBox>
#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>

#include "tests/ui/window_fixture.h"

namespace {

// The group box's style option, as far as the frame's geometry depends on it.
QStyleOptionGroupBox FrameOption(const QGroupBox& box) {
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    option.textAlignment = box.alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame;
    if (!box.title().isEmpty()) option.subControls |= QStyle::SC_GroupBoxLabel;
    if (box.isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
    return option;
}

QRect Part(const QGroupBox& box, QStyle::SubControl part) {
    const QStyleOptionGroupBox option = FrameOption(box);
    return box.style()->subControlRect(QStyle::CC_GroupBox, &option, part, &box);
}

// The panel's area that none of its controls covers.
QRegion FreeArea(const QWidget& panel) {
    QRegion free(panel.rect());
    for (const QWidget* child : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(&panel)) free -= child->geometry();
    return free;
}

QString PixelAt(QPoint point) { return QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y()); }

}  // namespace

class GroupBoxesTest : public QObject, WindowFixture {
    Q_OBJECT

    // Drags the shown panel off the window, as a user starts floating it.
    void FloatDebugPanel() {
        QGroupBox* panel = window_->DebugGroup;
        const QPoint from(150, 140);
        const QPoint to = from + QPoint(0, 2 * QApplication::startDragDistance());
        QTest::mousePress(panel, Qt::LeftButton, {}, from);
        QTest::mouseMove(panel, to);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, to);
        QVERIFY(panel->isWindow());
        QVERIFY(QTest::qWaitForWindowExposed(panel));
    }

  private slots:
    void init() { OpenWindow(); }
    void cleanup() { CloseWindow(); }

    void debugPanelHidesWhatLiesBeneath() {
        QGroupBox* panel = window_->DebugGroup;
        panel->show();
        const QImage inWindow = window_->grab().toImage();
        const QImage alone = panel->grab().toImage();
        const QPoint offset = panel->mapTo(window_.get(), QPoint(0, 0));
        const QRect contents = panel->contentsRect();
        // The button face of the window.
        const QRgb face = window_->palette().color(QPalette::Window).rgb();
        for (const QRect& rect : FreeArea(*panel)) {
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    const QPoint point(x, y);
                    const QRgb shown = inWindow.pixel(offset + point);
                    QVERIFY2(shown == alone.pixel(point),
                             qPrintable("beneath shows through at " + PixelAt(point)));
                    if (contents.contains(point))
                        QVERIFY2(shown == face, qPrintable("not the button face at " + PixelAt(point)));
                }
            }
        }
    }

    void childrenLieInsideTheFrame_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("floating");
        QTest::newRow("Device") << "GroupBox1" << false;
        QTest::newRow("Debug") << "DebugGroup" << false;
        QTest::newRow("Debug floating") << "DebugGroup" << true;
    }

    void childrenLieInsideTheFrame() {
        QFETCH(QString, box);
        QFETCH(bool, floating);
        auto* group = window_->findChild<QGroupBox*>(box);
        QVERIFY(group != nullptr);
        group->show();
        if (floating) FloatDebugPanel();
        // Floating too, the box speaks in the window's font, which sets its title's height.
        QCOMPARE(group->font(), window_->font());

        const QRect frame = Part(*group, QStyle::SC_GroupBoxFrame);
        const QRect title = Part(*group, QStyle::SC_GroupBoxLabel);
        const QRect contents = Part(*group, QStyle::SC_GroupBoxContents);
        // The title sits in the frame's top line, a few pixels in from the left; the frame starts at half
        // the title's height.
        QCOMPARE(frame.top(), group->fontMetrics().height() / 2);
        QVERIFY(title.top() < frame.top() && frame.top() < title.bottom());
        QVERIFY(frame.left() + 2 < title.left() && title.right() < frame.right());
        // The contents lie within the frame's two-pixel etched line and below the title, and the box's
        // layout works in them.
        QVERIFY(frame.adjusted(2, 2, -2, -2).contains(contents));
        QVERIFY(!contents.intersects(title));
        QCOMPARE(group->contentsRect(), contents);
        for (const QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QVERIFY2(contents.contains(child->geometry()),
                     qPrintable(child->objectName() + " crosses the frame"));
        }

        // The frame is drawn where it is reported: its top line beside the title, broken for the title.
        const QImage drawn = group->grab().toImage();
        const QRgb face = group->palette().color(QPalette::Window).rgb();
        const QPoint onTheLine(frame.right() - 8, frame.top());
        QVERIFY2(drawn.pixel(onTheLine) != face, qPrintable("no line at " + PixelAt(onTheLine)));
        QCOMPARE(drawn.pixel(onTheLine - QPoint(0, 1)), face);
        QCOMPARE(drawn.pixel(QPoint(title.left(), frame.top())), face);
    }
};

QTEST_MAIN(GroupBoxesTest)
#include "group_boxes_test.moc"
