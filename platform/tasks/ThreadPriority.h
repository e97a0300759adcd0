// Background threads yield their cores to the window's thread: a thread that makes thumbnails or
// converts files asks for a lower share of the processor, so that the window's thread (and the
// threads it waits for: Qt's paint helpers, the database writer) runs first when all cores are
// busy. On an idle core the background thread runs as fast as before.
#pragma once

// Lowers the calling thread's scheduling priority (Linux: niceness 10, per thread). Harmless
// where it cannot: the thread then runs as before. Call on the thread itself.
void LowerThisThreadsPriority();

// The calling thread's niceness (tests check who asked for less).
[[nodiscard]] int ThisThreadsNiceness();
