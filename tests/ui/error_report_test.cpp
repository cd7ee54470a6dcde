// The application's default error report and the guard around handler bodies.
#include "ui/error_report.h"

#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <stdexcept>

class ErrorReportTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("dacstream")); }

    // MakeErrorReport adds the full stop to the message; the box is critical, offers only OK, and
    // is titled with the application name.
    void boxShowsTheMessageWithAFullStop() {
        const auto box = MakeErrorReport(QStringLiteral("'abc' is not a valid integer value"));
        QCOMPARE(box->text(), QStringLiteral("'abc' is not a valid integer value."));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box->windowTitle(), QStringLiteral("dacstream"));
    }

    void guardReportsAnExceptionAndGoesOn() {
        QString shown;
        // The report is modal: read and close it from inside its own event loop.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        bool after = false;
        // Guarded catches the exception from its body and shows the exception's message as the
        // report; after becomes true only once control comes back out of Guarded.
        Guarded([] { throw std::runtime_error("Too many words"); });
        after = true;
        QCOMPARE(shown, QStringLiteral("Too many words."));
        QVERIFY(after);
    }
};

QTEST_MAIN(ErrorReportTest)
#include "error_report_test.moc"
