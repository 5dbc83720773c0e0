// One application object for the whole test program (no display).
#pragma once

#include <QCoreApplication>

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "test_addressbook_window";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}
