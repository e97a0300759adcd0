// Names a thread for the system's tools (top -H, perf, /proc/PID/task/TID/comm), so a profile or a
// user's report can tell the program's threads apart.
#pragma once

// Names the calling thread (Linux keeps at most 15 bytes; longer names are cut). Harmless where
// the system refuses.
void NameThisThread(const char* Name);
