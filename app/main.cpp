// Starts the application: one main window, with the engine's main run loop
// served inside Qt's event loop so worker messages reach the GUI thread.
#include <QApplication>
#include <QMainWindow>

#include <csignal>

#include "app/AppStart.h"
#include "platform/UserDefaults.h"
#include "platform/qt/MainRunLoopBridge.h"

int main(int argc, char** argv) {
    // A peer or an answer pipe that went away must give an error, not end us.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    QApplication::setOrganizationName(QStringLiteral("Ostrel"));

    AppServices services(plat::UserDefaults::Standard());
    plat::MainRunLoopBridge bridge;  // makes this thread's run loop the main one

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Ostrel"));
    window.resize(960, 600);
    window.show();
    return app.exec();
}
