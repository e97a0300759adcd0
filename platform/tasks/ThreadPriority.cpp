#include "ThreadPriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kBackgroundNiceness = 10;

// On Linux a niceness belongs to one thread, named by its thread ID.
id_t ThisThread() { return id_t(::syscall(SYS_gettid)); }

} // namespace

void LowerThisThreadsPriority()
{
    const int now = ThisThreadsNiceness();
    if (now >= kBackgroundNiceness)
        return;
    // Raising the niceness needs no privilege; a refusal leaves the thread as it was.
    (void)::setpriority(PRIO_PROCESS, ThisThread(), kBackgroundNiceness);
}

int ThisThreadsNiceness()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, ThisThread());
    return errno == 0 ? nice : 0;
}
