// The program entry: the application, its main window, and the message loop until the window closes.
#include <QApplication>

#include "ui/MainUnit.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("dacstream"));
    TMainForm form;
    form.show();
    return QApplication::exec();
}
