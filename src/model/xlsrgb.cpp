/*
 * Converts colours between 8-bit RGB and integer HLS and tints them. ApplyTintAndShade takes a
 * colour through RGBToHLS, moves only the lightness and returns through HLSToRGB with hue and
 * saturation as they were.
 */
#include "model/xlsrgb.h"

#include <algorithm>
#include <cmath>

namespace rz {

namespace {

constexpr int UndefinedHue = HLSMAX * 2 / 3;

// One correction wraps a hue that lies up to a turn outside. The channel climbs from p to q over
// 0..40, holds q up to 120 and is back at p by 160.
int HueToRGB(int p, int q, int h) {
  if (h < 0) h += HLSMAX;
  if (h > HLSMAX) h -= HLSMAX;
  if (h < HLSMAX / 6) return p + ((q - p) * h + HLSMAX / 12) / (HLSMAX / 6);
  if (h < HLSMAX / 2) return q;
  if (h < HLSMAX * 2 / 3) return p + ((q - p) * (HLSMAX * 2 / 3 - h) + HLSMAX / 12) / (HLSMAX / 6);
  return p;
}

int HueDelta(int max, int channel, int d) { return ((max - channel) * (HLSMAX / 6) + d / 2) / d; }

// Halves go to the even neighbour: 2.5 gives 2 * round(1.25) = 2, 3.5 gives 2 * round(1.75) = 4.
double RoundHalfEven(double x) {
  double r = std::round(x);
  if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
  return r;
}

}  // namespace

void RGBToHLS(int R, int G, int B, int& H, int& L, int& S) {
  const int max = std::max({R, G, B});
  const int min = std::min({R, G, B});
  const int sum = max + min;
  L = (sum * HLSMAX + RGBMAX) / (2 * RGBMAX);
  // Greys leave early because d would be a zero divisor in HueDelta, as would the divisor of S for
  // black or white.
  if (max == min) {
    S = 0;
    H = UndefinedHue;
    return;
  }
  const int d = max - min;
  if (L <= HLSMAX / 2)
    S = (d * HLSMAX + sum / 2) / sum;
  else
    S = (d * HLSMAX + (2 * RGBMAX - sum) / 2) / (2 * RGBMAX - sum);
  const int rd = HueDelta(max, R, d);
  const int gd = HueDelta(max, G, d);
  const int bd = HueDelta(max, B, d);
  if (R == max)
    H = bd - gd;
  else if (G == max)
    H = HLSMAX / 3 + rd - bd;
  else
    H = HLSMAX * 2 / 3 + gd - rd;
  if (H < 0) H += HLSMAX;
  if (H > HLSMAX) H -= HLSMAX;
}

void HLSToRGB(int H, int L, int S, int& R, int& G, int& B) {
  if (S == 0) {
    R = G = B = L * RGBMAX / HLSMAX;
    return;
  }
  const int q = L <= HLSMAX / 2 ? (L * (HLSMAX + S) + HLSMAX / 2) / HLSMAX : L + S - (L * S + HLSMAX / 2) / HLSMAX;
  const int p = 2 * L - q;
  R = (HueToRGB(p, q, H + HLSMAX / 3) * RGBMAX + HLSMAX / 2) / HLSMAX;
  G = (HueToRGB(p, q, H) * RGBMAX + HLSMAX / 2) / HLSMAX;
  B = (HueToRGB(p, q, H - HLSMAX / 3) * RGBMAX + HLSMAX / 2) / HLSMAX;
}

double ClampTintAndShade(double TintAndShade) {
  if (std::isnan(TintAndShade)) return 0.0;
  return std::clamp(TintAndShade, -1.0, 1.0);
}

uint32_t ApplyTintAndShade(uint32_t RGB, double TintAndShade) {
  const double t = ClampTintAndShade(TintAndShade);
  if (t == 0.0) return RGB;
  int h, l, s;
  RGBToHLS(RGB & 0xFF, (RGB >> 8) & 0xFF, (RGB >> 16) & 0xFF, h, l, s);
  // Black with t = 0.5 gets lightness 120, which HLSToRGB turns into 120 * 255 / 240 = 127 per
  // channel.
  const double lightness = t > 0 ? std::min<double>(l * (1 - t) + HLSMAX * t, HLSMAX) : l * (1 + t);
  int r, g, b;
  HLSToRGB(h, static_cast<int>(RoundHalfEven(lightness)), s, r, g, b);
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

}  // namespace rz
