/*
 * Builds and shows the modal critical message box that Guarded reports escaping exceptions with.
 */
#include "ui/error_report.h"

#include <QApplication>
#include <QMessageBox>

std::unique_ptr<QMessageBox> MakeErrorReport(const QString& message, QWidget* parent) {
    return std::make_unique<QMessageBox>(QMessageBox::Critical, QCoreApplication::applicationName(),
                                         message + QLatin1Char('.'), QMessageBox::Ok, parent);
}

void ShowErrorReport(const QString& message) noexcept {
    // Any failure here is swallowed, since an exception leaving this noexcept function would
    // terminate the program.
    try {
        MakeErrorReport(message, QApplication::activeWindow())->exec();
    } catch (...) {
        // Nothing is left to report with; the program goes on.
    }
}
