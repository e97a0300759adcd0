// What the processor running the program can do, asked once: the pixel passes that have an AVX2
// form choose it by this.
#pragma once

inline bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
