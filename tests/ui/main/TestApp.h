// One QApplication for the tests of this folder (offscreen).
#pragma once

#include <QApplication>

inline QApplication& TestApp()
{
    static int Argc = 1;
    static char Name[] = "ui_main_test";
    static char* Argv[] = {Name, nullptr};
    // Never destroyed: Qt's own globals may be gone by the time static objects die.
    static QApplication* App = new QApplication(Argc, Argv);
    return *App;
}
