// The application's default error report, and the guard that every handler body runs in: an exception
// that leaves a handler is shown in a message box and the program goes on. No exception ever unwinds
// through Qt's event dispatch.
#pragma once

#include <QString>
#include <exception>
#include <memory>
#include <utility>

class QMessageBox;
class QWidget;

// The report's box: critical icon, one OK button, the application's title, the message followed by ".".
std::unique_ptr<QMessageBox> MakeErrorReport(const QString& message, QWidget* parent = nullptr);

// Shows the report modally over the active window.
void ShowErrorReport(const QString& message) noexcept;

template <class Body>
void Guarded(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        ShowErrorReport(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowErrorReport(QStringLiteral("Unknown error"));
    }
}
