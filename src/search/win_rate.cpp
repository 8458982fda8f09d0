#include "search/win_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// win = 1 / (1 + exp((a - v) / b)), loss = 1 / (1 + exp((a + v) / b)); a and b are cubics in
// t = clamp(material, 10, 78) / 58. a is the score at which a win is as likely as not, b how fast the
// chance grows with the score. Fitted by tools/wdl/fit_wdl.py; see tools/wdl/README.md.
constexpr double WinRateA[] = {387.141, -279.844, -41.155, 113.393};  // [power of t]
constexpr double WinRateB[] = {88.238, 227.657, 91.698, 2.320};       // [power of t]
constexpr int WIN_RATE_MATERIAL_LOW = 10, WIN_RATE_MATERIAL_HIGH = 78;
constexpr double WIN_RATE_MATERIAL_SCALE = 58.0;

double cubic(const double (&c)[4], double t) { return ((c[3] * t + c[2]) * t + c[1]) * t + c[0]; }

}  // namespace

int win_rate_material(const Position* pos) {
  return popcount(pieces_p(pos, PAWN)) + 3 * popcount(pieces_pp(pos, KNIGHT, BISHOP)) +
         5 * popcount(pieces_p(pos, ROOK)) + 9 * popcount(pieces_p(pos, QUEEN));
}

WinDrawLoss win_rate(Value v, int material) {
  // A mate, or a tablebase result, is decided whatever the material.
  if (v >= VALUE_TB_WIN_IN_MAX_PLY) return {1000, 0, 0};
  if (v <= VALUE_TB_LOSS_IN_MAX_PLY) return {0, 0, 1000};
  const double t = std::clamp(material, WIN_RATE_MATERIAL_LOW, WIN_RATE_MATERIAL_HIGH) / WIN_RATE_MATERIAL_SCALE;
  const double a = cubic(WinRateA, t), b = std::max(1.0, cubic(WinRateB, t));
  const int win = int(std::lround(1000 / (1 + std::exp((a - v) / b))));
  const int loss = std::min(1000 - win, int(std::lround(1000 / (1 + std::exp((a + v) / b)))));
  return {win, 1000 - win - loss, loss};
}
