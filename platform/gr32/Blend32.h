// Blend32: the exact integer blend primitives every blended drawing goes through.
// Colours are straight (not premultiplied) 0xAARRGGBB; every division by 255 rounds to nearest.
#pragma once
#include "TColor32.h"

#include <cstdint>

// round(x / 255) for 0 <= x <= 255 * 255 * 255.
constexpr uint32_t Div255(uint32_t x) { return (x + 127u) / 255u; }

// F drawn over an opaque-ish background B with F's alpha Fa:
//   C = round((Fc * Fa + Bc * (255 - Fa)) / 255) per colour channel,
//   A = Fa + round(Ba * (255 - Fa) / 255) (so an opaque B stays opaque).
// Fa = 0 gives B unchanged, Fa = 255 gives F.
constexpr TColor32 BlendReg(TColor32 f, TColor32 b)
{
    const uint32_t fa = f >> 24;
    if (fa == 0)
        return b;
    if (fa == 255)
        return f;
    const uint32_t ia = 255 - fa;
    const uint32_t r = Div255(((f >> 16) & 0xFF) * fa + ((b >> 16) & 0xFF) * ia);
    const uint32_t g = Div255(((f >> 8) & 0xFF) * fa + ((b >> 8) & 0xFF) * ia);
    const uint32_t bl = Div255((f & 0xFF) * fa + (b & 0xFF) * ia);
    const uint32_t a = fa + Div255((b >> 24) * ia);
    return (a << 24) | (r << 16) | (g << 8) | bl;
}

// As BlendReg with F's alpha first scaled by a master alpha M: Fa' = round(Fa * M / 255).
constexpr TColor32 BlendRegEx(TColor32 f, TColor32 b, uint8_t master)
{
    const uint32_t fa = Div255((f >> 24) * master);
    return BlendReg((f & 0x00FFFFFFu) | (fa << 24), b);
}

// F over B for two translucent colours (straight alpha, Porter-Duff "over"):
//   A = Fa + round(Ba * (255 - Fa) / 255),
//   C = round((Fc * Fa * 255 + Bc * Ba * (255 - Fa)) / (Fa * 255 + Ba * (255 - Fa))).
// A fully transparent result is 0x00000000.
constexpr TColor32 MergeReg(TColor32 f, TColor32 b)
{
    const uint32_t fa = f >> 24;
    const uint32_t ba = b >> 24;
    if (fa == 255 || ba == 0)
        return f;
    if (fa == 0)
        return b;
    const uint32_t ia = 255 - fa;
    const uint32_t a = fa + Div255(ba * ia);
    const uint32_t fw = fa * 255; // weight of F's colour, scaled by 255
    const uint32_t bw = ba * ia;  // weight of B's colour, scaled by 255
    const uint32_t den = fw + bw; // > 0 here
    auto mix = [&](uint32_t fc, uint32_t bc) { return (fc * fw + bc * bw + den / 2) / den; };
    const uint32_t r = mix((f >> 16) & 0xFF, (b >> 16) & 0xFF);
    const uint32_t g = mix((f >> 8) & 0xFF, (b >> 8) & 0xFF);
    const uint32_t bl = mix(f & 0xFF, b & 0xFF);
    return (a << 24) | (r << 16) | (g << 8) | bl;
}

// Linear mix of two colours, all four channels: W = 255 gives X, W = 0 gives Y.
constexpr TColor32 CombineReg(TColor32 x, TColor32 y, uint8_t w)
{
    const uint32_t iw = 255u - w;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = Div255(((x >> shift) & 0xFF) * w + ((y >> shift) & 0xFF) * iw);
        out |= c << shift;
    }
    return out;
}

// The colour with its alpha replaced.
constexpr TColor32 SetAlpha(TColor32 c, uint8_t a) { return (c & 0x00FFFFFFu) | (TColor32(a) << 24); }
