// The main window: layout, device list and the two notifications, on the virtual board.
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <thread>

#include "board/korvex.h"
#include "platform/exported_symbol.h"
#include "stream/driver_library.h"
#include "stream/notifications.h"
#include "stream/stream_state.h"
#include "tests/ui/window_fixture.h"
#include "ui/tooltip_wrap.h"

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void listsEveryBoardAtItsIndex_data() {
        QTest::addColumn<int>("boards");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("no board") << 0 << QStringList{};
        QTest::newRow("one board") << 1 << QStringList{"[0] Virtual DAC 0"};
        QTest::newRow("name error on board 2") << 3
                                               << QStringList{"[0] Virtual DAC 0", "[1] Virtual DAC 1",
                                                              "[2] <Error 4294967295 from BRD_GetName>"};
    }

    void listsEveryBoardAtItsIndex() {
        QFETCH(int, boards);
        QFETCH(QStringList, items);
        QCOMPARE(virtual_boards::Configure({.boards = boards}), 0);
        KVX_SetNameError(2, 4294967295u);

        TMainForm window;

        QStringList listed;
        for (int i = 0; i < window.DeviceCombo->count(); ++i) listed << window.DeviceCombo->itemText(i);
        QCOMPARE(listed, items);
        QCOMPARE(window.DeviceCombo->currentIndex(), items.isEmpty() ? -1 : 0);
    }

    void deviceListNamesTheDriverLibrary() {
        const std::unique_ptr<TMainForm> window = MakeWindowOnVirtualBoards(2);
        const QString path = QString::fromLocal8Bit(DriverLibraryPath());
        // Above the control's own line, the path on a line of its own when it is long.
        QVERIFY2(window->DeviceCombo->toolTip().startsWith("Driver library:"),
                 qPrintable(window->DeviceCombo->toolTip()));
        QVERIFY(window->DeviceCombo->toolTip().split(QRegularExpression("[ \n]")).contains(path));
        QVERIFY2(QFileInfo(path).isAbsolute() && QFileInfo::exists(path), qPrintable(path));
        QVERIFY2(QFileInfo(path).fileName().startsWith("libkorvex.so.1"), qPrintable(path));
    }

    // Beside the driver library, the capture's state where the virtual board tells it: read again each
    // time the tooltip shows, since it can change after the window is made.
    void deviceListTellsTheBoardsCapture_data() {
        QTest::addColumn<int>("board");
        QTest::addColumn<QString>("file");     // the capture's file, in a fresh folder; empty: no capture
        QTest::addColumn<bool>("earlierRun");  // the file is there before the capture is asked for
        QTest::addColumn<QString>("line");     // %1 stands for the file's path
        QTest::newRow("no capture") << 0 << QString() << false << QString();
        QTest::newRow("on, board 0") << 0 << "out.wav" << false
                                     << "Capture of board 0: into \"%1\" from Go on";
        QTest::newRow("on, board 1") << 1 << "b1.wav" << false
                                     << "Capture of board 1: into \"%1\" from Go on";
        QTest::newRow("refused: an earlier run's file")
            << 0 << "out.wav" << true
            << "Capture of board 0 is off, the board streams without it: the capture \"%1\" would mix with "
               "an "
               "earlier run's files (\"%1\"): remove them, or set KORVEX_VIRTUAL_CAPTURE_REPLACE=1 to "
               "replace them";
    }

    void deviceListTellsTheBoardsCapture() {
        QFETCH(int, board);
        QFETCH(QString, file);
        QFETCH(bool, earlierRun);
        QFETCH(QString, line);
        const std::unique_ptr<TMainForm> window = MakeWindowOnVirtualBoards(2);
        const QString before = window->DeviceCombo->toolTip();
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        if (earlierRun) QFile(path).open(QIODevice::WriteOnly);
        if (!file.isEmpty()) KVX_SetCaptureFile(board, path.toLocal8Bit().constData());

        QHelpEvent show(QEvent::ToolTip, QPoint(2, 2), window->DeviceCombo->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(window->DeviceCombo, &show);
        QStringList lines{"Driver library: " + QString::fromLocal8Bit(DriverLibraryPath())};
        if (!line.isEmpty()) lines << line.arg(path);
        lines << QStringLiteral("The board to stream to; it cannot change while streaming");
        QCOMPARE(window->DeviceCombo->toolTip(), WrapToolTipText(lines.join('\n')));
        QVERIFY(!before.contains("Capture"));
        KVX_SetCaptureFile(board, nullptr);
    }

    // The capture's query is taken from the driver library alone: a function of that name elsewhere (here
    // the C library's malloc, as if the driver were a real one without the query) does not count.
    void optionalQueryIsLookedUpInTheDriverLibraryOnly() {
        const auto* driver = reinterpret_cast<const void*>(&BRD_GetHighestBoardIndex);
        QVERIFY(platform::ExportedFunctionBeside(driver, "KVX_GetCaptureState") != nullptr);
        QVERIFY(platform::ExportedFunctionBeside(driver, "malloc") == nullptr);
        QVERIFY(platform::ExportedFunctionBeside(driver, "KVX_NoSuchFunction") == nullptr);
    }

    // The window's icon is dacstream's own (drawn by the SVG icon engine), not the platform's generic one.
    void windowShowsItsIcon() {
        const std::unique_ptr<TMainForm> window = MakeWindowOnVirtualBoards(1);
        const QImage icon = window->windowIcon().pixmap(QSize(32, 32)).toImage();
        QVERIFY2(!icon.isNull(), "no icon, or no SVG icon engine to draw it");
        QImage expected(":/dacstream.svg");
        QVERIFY(!expected.isNull());
        QCOMPARE(
            icon.convertToFormat(QImage::Format_ARGB32),
            QIcon(":/dacstream.svg").pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32));
    }

    void nameLengthBeyondTheBufferIsNotRead() {
        QCOMPARE(virtual_boards::Configure(), 0);
        KVX_SetNameLength(0, 261);

        TMainForm window;

        QCOMPARE(window.DeviceCombo->itemText(0),
                 QStringLiteral("[0] <Invalid name length 261 from BRD_GetName>"));
    }

    void showsPostedNotifications() {
        auto window = MakeWindowOnVirtualBoards(2);
        window->show();
        const QString before = window->OutCountLabel->text();
        QVERIFY(before.isEmpty());

        // Posted from another thread, as the streaming thread does; nothing shows before the loop runs.
        StreamState.OutCount = -1;
        std::thread([] {
            platform::PostToMainWindow(WM_DACWRITEERROR, 1024, -1);
            platform::PostToMainWindow(WM_DACOUTCOUNT, 0, 0);
        }).join();
        QVERIFY(window->MainStatus->currentMessage().isEmpty());
        StreamState.OutCount = 123456789;
        DeliverPostedEvents();

        QCOMPARE(window->MainStatus->currentMessage(), QStringLiteral("Writing 1024 DWords, error -1."));
        // The count is the one at handling time, and the label fits it.
        QCOMPARE(window->OutCountLabel->text(), QStringLiteral("123456789"));
        QCOMPARE(window->OutCountLabel->size(), window->OutCountLabel->sizeHint());

        // wParam and lParam travel as 32-bit values and are shown signed.
        platform::PostToMainWindow(WM_DACWRITEERROR, 252, 5);
        platform::PostToMainWindow(WM_DACWRITEERROR, static_cast<std::uintptr_t>(-7), -2147483647 - 1);
        DeliverPostedEvents();
        QCOMPARE(window->MainStatus->currentMessage(),
                 QStringLiteral("Writing -7 DWords, error -2147483648."));
        StreamState.OutCount = 0;
    }

    void noPostReachesADestroyedWindow() {
        auto window = MakeWindowOnVirtualBoards(2);
        platform::PostToMainWindow(WM_DACOUTCOUNT, 0, 0);
        window.reset();
        platform::PostToMainWindow(WM_DACOUTCOUNT, 0, 0);
        DeliverPostedEvents();  // would crash if either post outlived the window
    }

    void layoutFollowsTheDesign() {
        auto window = MakeWindowOnVirtualBoards(2);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        QCOMPARE(window->windowTitle(), QStringLiteral("MainForm"));
        QCOMPARE(window->centralWidget()->size(), QSize(256, 272 - 19));
        QCOMPARE(window->MainStatus->geometry(), QRect(0, 272 - 19, 256, 19));
        // Top-aligned controls stack in design order, each spanning the client width.
        const QList<QWidget*> stack{window->GroupBox1,        window->AmplitudeLabel,
                                    window->AmplitudeTrack,   window->SampleRateLabel,
                                    window->SampleRateTrack,  window->WaveSamplesLabel,
                                    window->WaveSamplesTrack, window->Panel1};
        const QList<int> heights{38, 24, 24, 24, 24, 24, 24, 71};
        int top = 0;
        for (int i = 0; i < stack.size(); ++i) {
            QCOMPARE(stack[i]->geometry(), QRect(0, top, 256, heights[i]));
            top += heights[i];
        }
        QCOMPARE(window->GoStopButton->geometry(), QRect(88, 24, 80, 24));
        QCOMPARE(window->GoStopButton->text(), QStringLiteral("Go"));
        QCOMPARE(window->DeviceCombo->width(), window->GroupBox1->contentsRect().width() - 4);

        // The debug panel is hidden, outside every layout, and floats above the controls.
        QVERIFY(window->DebugGroup->isHidden());
        QCOMPARE(window->DebugGroup->geometry(), QRect(40, 88, 209, 144));
        window->DebugGroup->show();
        QWidget* atTheGoButton = window->DebugGroup->parentWidget()->childAt(100, 150);
        QVERIFY(atTheGoButton == window->DebugGroup || window->DebugGroup->isAncestorOf(atTheGoButton));

        QCOMPARE(window->AmplitudeTrack->minimum(), 1);
        QCOMPARE(window->AmplitudeTrack->maximum(), 32767);
        QCOMPARE(window->AmplitudeTrack->value(), 16384);
        QCOMPARE(window->SampleRateTrack->value(), 10);
        QCOMPARE(window->WaveSamplesTrack->value(), 256);
        QCOMPARE(window->WaveSamplesTrack->maximum(), 258);
        QCOMPARE(window->WaveSamplesTrack->tickInterval(), 16);

        // The status bar keeps the system's status-bar font, not the window's 8 points.
        QCOMPARE(window->font().pointSize(), 8);
        QCOMPARE(window->MainStatus->font(), QApplication::font("QStatusBar"));
    }

    void tabOrderVisitsTheDebugPanelOutOfReadingOrder() {
        auto window = MakeWindowOnVirtualBoards(2);
        window->DebugGroup->show();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QStringList expected{"DeviceCombo",     "AmplitudeTrack", "SampleRateTrack", "WaveSamplesTrack",
                                   "GoStopButton",    "WriteNButton",   "WriteNEdit",      "Button1",
                                   "StatusPollCheck", "Button2",        "DACIRQEnButton",  "DACIRQDisButton"};
        QStringList visited;
        QWidget* widget = window->DeviceCombo;
        do {
            if (widget->focusPolicy() & Qt::TabFocus && widget->isVisible()) visited << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != window->DeviceCombo && visited.size() < 20);
        QCOMPARE(visited, expected);
    }

    void scrollsWhenSmallerAndKeepsGoStopRelativelyPlaced() {
        auto window = MakeWindowOnVirtualBoards(2);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* scroll = qobject_cast<QScrollArea*>(window->centralWidget());
        QVERIFY(scroll != nullptr);
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());

        window->resize(200, 150);
        QCoreApplication::processEvents();
        QVERIFY(scroll->verticalScrollBar()->isVisible());
        QVERIFY(scroll->horizontalScrollBar()->isVisible());

        window->resize(512, 272 + 71);
        QCoreApplication::processEvents();
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        // Panel1 is now 512 x 142: the button's centre stays at half its width and 36/71 of its height.
        QCOMPARE(window->Panel1->size(), QSize(512, 142));
        QCOMPARE(window->GoStopButton->geometry(), QRect(216, 60, 80, 24));
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
