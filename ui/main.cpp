// The program entry: the application, its main window, and the message loop until the window closes.
#include <QApplication>
#include <cstdio>
#include <iostream>

#include "ui/MainUnit.h"
#include "ui/display_check.h"
#include "ui/program_options.h"

int main(int argc, char* argv[]) {
    // Before Qt, which would want a display for them.
    if (const auto status = AnswerWithoutWindow(argc, argv, std::cout, std::cerr)) return *status;
    if (const auto message = NoDisplayMessage()) {
        std::fprintf(stderr, "%s\n", message->c_str());
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("dacstream"));
    TMainForm form;
    form.show();
    return QApplication::exec();
}
