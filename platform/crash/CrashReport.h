// Writing crash reports: appending to "bugreport.txt" with a header and a backtrace. Everything
// here that takes a file descriptor is async-signal-safe, so the fatal-signal path can use it.
#pragma once

#include <string>

namespace CrashReport {

// The report file's name inside the program folder.
inline constexpr const char* FileName = "bugreport.txt";

// Folder + "/bugreport.txt".
std::string ReportPath(const std::string& Folder);

// Opens Path for appending (created when missing); -1 on failure. Async-signal-safe.
int Open(const char* Path);
void Close(int Fd);

// Async-signal-safe writers.
void WriteText(int Fd, const char* Text);
void WriteNumber(int Fd, long long Value);
void WriteHex(int Fd, unsigned long long Value);
// "==== Vireldo crash report ====", the UTC time, the process ID and "Reason: " + Reason.
void WriteHeader(int Fd, const char* Reason);
// The calling thread's stack, one frame a line, after a "Backtrace:" line.
void WriteBacktrace(int Fd);
// Frames captured elsewhere (by backtrace()).
void WriteFrames(int Fd, void* const* Frames, int Count);

// backtrace() loads its unwinder on first use, which is not safe inside a signal handler;
// calling this once at installation does that early.
void Prepare();

} // namespace CrashReport
