#include "ThreadName.h"

#include <cstring>
#include <pthread.h>

void NameThisThread(const char* Name)
{
    if (!Name)
        return;
    // The kernel takes 15 bytes and the terminating zero; a longer name is refused whole.
    char name[16] = {};
    std::strncpy(name, Name, sizeof name - 1);
    (void)::pthread_setname_np(::pthread_self(), name);
}
