// The program's life between its application object and its exit: the forms made in start-up
// order, the main window shown, the event loop run, and every quit signal (logout, Ctrl+C, kill)
// turned into the close of the main window, also while a box of the start-up is open.
#pragma once

class TApplication;
struct TFMainStart;

// The exit status: 0 after a close, 1 when the databases did not open.
int RunProgram(TApplication& App, const TFMainStart& Start);
