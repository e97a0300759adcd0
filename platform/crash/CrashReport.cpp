/*
 * Async-signal-safe pieces of a crash report: the file is opened for appending, and text, decimal
 * and hex numbers, a header with the UTC time, process ID and reason, and backtraces go straight
 * to its descriptor. The writers format into stack buffers without stdio, and all of them pass
 * through WriteText.
 */
#include "CrashReport.h"

#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace CrashReport {

std::string ReportPath(const std::string& Folder)
{
    // An empty folder means the current directory. P is then never empty, so back() is valid, and
    // a folder that already ends in '/' gets no second slash.
    std::string P = Folder.empty() ? std::string(".") : Folder;
    if (P.back() != '/')
        P += '/';
    return P + FileName;
}

int Open(const char* Path) { return ::open(Path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644); }

void Close(int Fd)
{
    if (Fd >= 0)
        ::close(Fd);
}

void WriteText(int Fd, const char* Text)
{
    size_t Left = std::strlen(Text);
    // Loops because write() may write only part of the text; an error or a zero-byte write ends
    // the loop and drops the rest instead of retrying.
    while (Left > 0) {
        const ssize_t N = ::write(Fd, Text, Left);
        if (N <= 0)
            return;
        Text += N;
        Left -= static_cast<size_t>(N);
    }
}

void WriteNumber(int Fd, long long Value)
{
    char Buf[32];
    char* P = Buf + sizeof(Buf);
    *--P = '\0';
    const bool Negative = Value < 0;
    // Negating in unsigned arithmetic also covers the most negative long long, whose signed
    // negation would overflow. For -42, U is 42, the digits are written backwards from the end of
    // Buf, and then '-' is put in front.
    unsigned long long U =
        Negative ? 0ULL - static_cast<unsigned long long>(Value) : static_cast<unsigned long long>(Value);
    do {
        *--P = static_cast<char>('0' + U % 10);
        U /= 10;
    } while (U != 0);
    if (Negative)
        *--P = '-';
    WriteText(Fd, P);
}

void WriteHex(int Fd, unsigned long long Value)
{
    char Buf[32];
    char* P = Buf + sizeof(Buf);
    *--P = '\0';
    do {
        *--P = "0123456789abcdef"[Value & 15];
        Value >>= 4;
    } while (Value != 0);
    *--P = 'x';
    *--P = '0';
    WriteText(Fd, P);
}

namespace {

void WriteTwo(int Fd, long long V)
{
    if (V < 10)
        WriteText(Fd, "0");
    WriteNumber(Fd, V);
}

// UTC calendar date of the current time, by integer arithmetic only (gmtime is not
// async-signal-safe).
void WriteUtcTime(int Fd)
{
    const long long T = static_cast<long long>(::time(nullptr));
    long long Days = T / 86400;
    long long Secs = T % 86400;
    // Division truncates toward zero, so a time before the epoch leaves a negative remainder: T =
    // -1 becomes Days -1 and Secs 86399, the last second of the previous day.
    if (Secs < 0) {
        Secs += 86400;
        --Days;
    }
    // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
    const long long Z = Days + 719468;
    const long long Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const long long Doe = Z - Era * 146097;
    const long long Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    const long long Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    const long long Mp = (5 * Doy + 2) / 153;
    const long long D = Doy - (153 * Mp + 2) / 5 + 1;
    const long long M = Mp < 10 ? Mp + 3 : Mp - 9;
    const long long Y = Yoe + Era * 400 + (M <= 2);
    WriteNumber(Fd, Y);
    WriteText(Fd, "-");
    WriteTwo(Fd, M);
    WriteText(Fd, "-");
    WriteTwo(Fd, D);
    WriteText(Fd, " ");
    WriteTwo(Fd, Secs / 3600);
    WriteText(Fd, ":");
    WriteTwo(Fd, Secs / 60 % 60);
    WriteText(Fd, ":");
    WriteTwo(Fd, Secs % 60);
    WriteText(Fd, " UTC");
}

} // namespace

void WriteHeader(int Fd, const char* Reason)
{
    WriteText(Fd, "==== Vireldo crash report ====\nTime: ");
    WriteUtcTime(Fd);
    WriteText(Fd, "\nProcess: ");
    WriteNumber(Fd, ::getpid());
    WriteText(Fd, "\nReason: ");
    WriteText(Fd, Reason);
    WriteText(Fd, "\n");
}

void WriteFrames(int Fd, void* const* Frames, int Count)
{
    WriteText(Fd, "Backtrace:\n");
    if (Count <= 0)
        WriteText(Fd, "(no frames)\n");
    else
        backtrace_symbols_fd(Frames, Count, Fd);
    WriteText(Fd, "\n");
}

void WriteBacktrace(int Fd)
{
    void* Frames[128];
    const int Count = backtrace(Frames, 128);
    WriteFrames(Fd, Frames, Count);
}

void Prepare()
{
    // The frames are thrown away; only the first backtrace() call matters.
    void* Frames[4];
    backtrace(Frames, 4);
}

} // namespace CrashReport
