// Fatal-signal (SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS) and std::terminate handlers that append
// a report with a backtrace to "bugreport.txt" in a folder, then let the process die as it would
// have. Installed once, early, on the main thread.
#pragma once

#include <string>

class TCrashHandler {
public:
    // Installs the handlers; reports go to Folder + "/bugreport.txt". A second call only changes
    // the folder.
    static void Install(const std::string& Folder);
    // The report file in use (empty before Install).
    static std::string ReportPath();
};
