// Integer RGB/HLS conversion on 8-bit channels (hue, lightness and saturation
// on a 0..240 scale) and the tint-and-shade rule of cell-format colours.
// RGB values are laid out 0x00BBGGRR (red in the low byte).
#pragma once

#include <cstdint>

namespace rz {

constexpr int HLSMAX = 240;
constexpr int RGBMAX = 255;

void RGBToHLS(int R, int G, int B, int& H, int& L, int& S);
void HLSToRGB(int H, int L, int S, int& R, int& G, int& B);

// Clamps a tint to [-1, 1]; NaN becomes 0.
double ClampTintAndShade(double TintAndShade);

// The colour lightened (t > 0) or darkened (t < 0) by the tint, with a zero
// high byte; t = 0 answers RGB unchanged, bit for bit. The tint is clamped.
uint32_t ApplyTintAndShade(uint32_t RGB, double TintAndShade);

}  // namespace rz
