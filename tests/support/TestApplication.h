// TestApp: the one QApplication of a test program whose tests build widgets, made on first use.
#pragma once
#include <QApplication>

inline QApplication& TestApp()
{
    static int Argc = 1;
    static char Name[] = "test";
    static char* Argv[] = {Name, nullptr};
    // Never destroyed: Qt's own globals may be gone by the time static objects die.
    static QApplication* A = new QApplication(Argc, Argv);
    return *A;
}
