// What the processor running the program can do, asked once: the pixel passes that have an AVX2
// form choose it by this.
#pragma once

inline bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Code between these two is compiled for AVX2 (whatever the file's own target), to be called only
// when HasAvx2() says so.
#if defined(__clang__)
#define VIRELDO_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define VIRELDO_AVX2_END _Pragma("clang attribute pop")
#else
#define VIRELDO_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define VIRELDO_AVX2_END _Pragma("GCC pop_options")
#endif
