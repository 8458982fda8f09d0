// The trainer's feature transformer on the CPU: sparse sums of weight rows forward, and a lazy Adam step on
// exactly the rows a batch touched. Each feature row f also feeds its king-independent factor row
// (factorBase + f % 641); the exporter merges the factors into the network's weights.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int WIDTH = 256;
constexpr int FACTORS = 641;

}  // namespace

extern "C" {

// out[bag][k] = sum over the bag's features f of W[f][k] + W[factor(f)][k]. With `scale`, each merged weight
// is first rounded to the integer the exporter will write (scale steps per unit), and the sums stay in
// those integer units, as the engine's accumulator does.
void ft_forward(const float* W, int factorBase, const int32_t* idx, const int64_t* offsets, int bags, int64_t count,
                float scale, float* out) {
  auto factor_row = [factorBase](int f) { return factorBase + f % FACTORS; };
#pragma omp parallel for schedule(static)
  for (int b = 0; b < bags; b++) {
    float acc[WIDTH] = {};
    const int64_t end = b + 1 < bags ? offsets[b + 1] : count;
    for (int64_t j = offsets[b]; j < end; j++) {
      const float* w = W + int64_t(idx[j]) * WIDTH;
      const float* v = W + int64_t(factor_row(idx[j])) * WIDTH;
      if (scale > 0)
        for (int k = 0; k < WIDTH; k++) acc[k] += std::nearbyint((w[k] + v[k]) * scale);
      else
        for (int k = 0; k < WIDTH; k++) acc[k] += w[k] + v[k];
    }
    std::memcpy(out + int64_t(b) * WIDTH, acc, sizeof acc);
  }
}

// One Adam step on the rows touched by the batch, given the gradient of every bag's output.
void ft_adam(float* W, float* M, float* V, int factorBase, const int32_t* idx, const int64_t* offsets, int bags,
             int64_t count, const float* grad, float lr, float beta1, float beta2, float eps, int64_t step,
             float limit) {
  auto factor_row = [factorBase](int f) { return factorBase + f % FACTORS; };
  const int ROWS = factorBase + FACTORS;
  // Bag of each entry, then the entries grouped by row (counting sort; factor rows included).
  std::vector<int32_t> bagOf(count);
  for (int b = 0; b < bags; b++) {
    const int64_t end = b + 1 < bags ? offsets[b + 1] : count;
    for (int64_t j = offsets[b]; j < end; j++) bagOf[j] = b;
  }
  std::vector<int64_t> start(ROWS + 1, 0);
  for (int64_t j = 0; j < count; j++) {
    start[idx[j] + 1]++;
    start[factor_row(idx[j]) + 1]++;
  }
  for (int r = 0; r < ROWS; r++) start[r + 1] += start[r];
  std::vector<int32_t> byRow(2 * count);
  std::vector<int64_t> fill(start.begin(), start.end() - 1);
  for (int64_t j = 0; j < count; j++) {
    byRow[fill[idx[j]]++] = bagOf[j];
    byRow[fill[factor_row(idx[j])]++] = bagOf[j];
  }
  std::vector<int32_t> touched;
  for (int r = 0; r < ROWS; r++)
    if (start[r + 1] > start[r]) touched.push_back(r);

  const float c1 = 1.0f - std::pow(beta1, float(step));
  const float c2 = 1.0f - std::pow(beta2, float(step));
#pragma omp parallel for schedule(dynamic, 64)
  for (int64_t t = 0; t < int64_t(touched.size()); t++) {
    const int r = touched[t];
    float g[WIDTH] = {};
    for (int64_t e = start[r]; e < start[r + 1]; e++) {
      const float* gb = grad + int64_t(byRow[e]) * WIDTH;
      for (int k = 0; k < WIDTH; k++) g[k] += gb[k];
    }
    float* w = W + int64_t(r) * WIDTH;
    float* m = M + int64_t(r) * WIDTH;
    float* v = V + int64_t(r) * WIDTH;
    for (int k = 0; k < WIDTH; k++) {
      m[k] = beta1 * m[k] + (1 - beta1) * g[k];
      v[k] = beta2 * v[k] + (1 - beta2) * g[k] * g[k];
      w[k] -= lr * (m[k] / c1) / (std::sqrt(v[k] / c2) + eps);
      w[k] = std::clamp(w[k], -limit, limit);
    }
  }
}

}  // extern "C"
