#include "RunProgram.h"

#include "Forms.h"
#include "TApplication.h"
#include "TProgramCloser.h"
#include "TQuitSignals.h"

int RunProgram(TApplication& App, const TFMainStart& Start)
{
    TForms Forms;
    // A quit signal closes the main window as a click on its close box does, once no action waits
    // on a box; one that comes while the start-up asks something ends the start.
    TProgramCloser Closer(Forms, [] { QCoreApplication::exit(0); });
    TQuitSignals Quit([&Closer](int) { Closer.Request(); });
    Forms = CreateForms(Start);
    // The error (the databases did not open) has been shown; the forms go down in order.
    if (Forms.FMain->StartFailed())
        return 1;
    if (Closer.Requested())
        return 0;
    Forms.FMain->show();
    return App.exec();
}
