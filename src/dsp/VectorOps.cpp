#include "dsp/VectorOps.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <numbers>
#include <stdexcept>
#include <string>

#include "core/Errors.hpp"

namespace pellmark::dsp {

namespace {

// GCC 12 at -O2 vectorises a loop only when its trip count is a known multiple of the vector
// width (the "very cheap" cost model) and no run-time alias check is needed. So each routine
// runs over fixed chunks of kChunk elements, reading a whole chunk before writing it, and
// finishes the remainder one element at a time.
constexpr size_t kChunk = 8;

template <typename Op>
inline void MapInPlace(float* x, size_t n, Op op) {
  size_t i = 0;
  for (; i + kChunk <= n; i += kChunk) {
    for (size_t j = 0; j < kChunk; ++j) x[i + j] = op(x[i + j]);
  }
  for (; i < n; ++i) x[i] = op(x[i]);
}

}  // namespace

void IntToFloat(void* buffer, size_t n) {
  // The buffer holds integers and is handed back holding singles: memcpy in and out keeps the
  // reinterpretation within the aliasing rules and compiles to plain loads and stores.
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t i = 0;
  for (; i + kChunk <= n; i += kChunk) {
    int32_t in[kChunk];
    float out[kChunk];
    std::memcpy(in, bytes + i * 4, sizeof in);
    for (size_t j = 0; j < kChunk; ++j) out[j] = static_cast<float>(in[j]);
    std::memcpy(bytes + i * 4, out, sizeof out);
  }
  for (; i < n; ++i) {
    int32_t in;
    std::memcpy(&in, bytes + i * 4, sizeof in);
    const float out = static_cast<float>(in);
    std::memcpy(bytes + i * 4, &out, sizeof out);
  }
}

namespace {

// Minimum and maximum keep kChunk running extremes, one per lane, which the compiler turns into
// packed min/max; the lanes are merged at the end. For inputs without NaN this is the same
// value a sequential scan finds. beyond(a, b) tells whether a goes past the extreme b.
template <typename Beyond>
inline float RunningExtreme(const float* x, size_t n, Beyond beyond) {
  if (n == 0) return 0.0f;
  float lane[kChunk];
  std::fill_n(lane, kChunk, x[0]);
  size_t i = 0;
  for (; i + kChunk <= n; i += kChunk) {
    for (size_t j = 0; j < kChunk; ++j) lane[j] = beyond(x[i + j], lane[j]) ? x[i + j] : lane[j];
  }
  float m = lane[0];
  for (size_t j = 1; j < kChunk; ++j) m = beyond(lane[j], m) ? lane[j] : m;
  for (; i < n; ++i) m = beyond(x[i], m) ? x[i] : m;
  return m;
}

}  // namespace

float MinValue(const float* x, size_t n) {
  return RunningExtreme(x, n, [](float a, float b) { return a < b; });
}

float MaxValue(const float* x, size_t n) {
  return RunningExtreme(x, n, [](float a, float b) { return a > b; });
}

void Scale(float gain, float* x, size_t n) {
  MapInPlace(x, n, [gain](float v) { return v * gain; });
}

void ZeroReal(float* x, size_t n) { std::fill_n(x, n, 0.0f); }

void ZeroComplex(TSamplePair* x, size_t n) { std::fill_n(x, n, TSamplePair{0.0f, 0.0f}); }

void CopyReal(const float* source, float* target, size_t n) {
  if (n > 0) std::memmove(target, source, n * sizeof(float));
}

void RealPart(const TSamplePair* source, float* target, size_t n) {
  size_t i = 0;
  for (; i + kChunk <= n; i += kChunk) {
    float pairs[2 * kChunk];
    float re[kChunk];
    std::memcpy(pairs, source + i, sizeof pairs);
    for (size_t j = 0; j < kChunk; ++j) re[j] = pairs[2 * j];
    std::memcpy(target + i, re, sizeof re);
  }
  for (; i < n; ++i) target[i] = source[i].Re;
}

void RealToComplex(const float* re, const float* im, TSamplePair* target, size_t n) {
  // From the top down: when re or im is target's own storage, pair i lands on singles 2i and
  // 2i+1, at or above every single still to be read.
  size_t i = n;
  for (; i % kChunk != 0; --i) target[i - 1] = TSamplePair{re[i - 1], im ? im[i - 1] : 0.0f};
  while (i > 0) {
    i -= kChunk;
    float r[kChunk];
    float m[kChunk] = {};
    std::memcpy(r, re + i, sizeof r);
    if (im) std::memcpy(m, im + i, sizeof m);
    TSamplePair out[kChunk];
    for (size_t j = 0; j < kChunk; ++j) out[j] = TSamplePair{r[j], m[j]};
    std::memcpy(target + i, out, sizeof out);
  }
}

void ComplexToReal(const TSamplePair* source, float* re, float* im, size_t n) {
  size_t i = 0;
  for (; i + kChunk <= n; i += kChunk) {
    TSamplePair in[kChunk];
    float r[kChunk];
    float m[kChunk];
    std::memcpy(in, source + i, sizeof in);
    for (size_t j = 0; j < kChunk; ++j) {
      r[j] = in[j].Re;
      m[j] = in[j].Im;
    }
    std::memcpy(re + i, r, sizeof r);
    std::memcpy(im + i, m, sizeof m);
  }
  for (; i < n; ++i) {
    const TSamplePair p = source[i];
    re[i] = p.Re;
    im[i] = p.Im;
  }
}

namespace {

inline TSamplePair Times(TSamplePair a, TSamplePair b) {
  return TSamplePair{a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
}

}  // namespace

void ComplexMultiply(const TSamplePair* source, TSamplePair* target, size_t n) {
  size_t i = 0;
  for (; i + kChunk <= n; i += kChunk) {
    TSamplePair a[kChunk];
    TSamplePair b[kChunk];
    std::memcpy(a, source + i, sizeof a);
    std::memcpy(b, target + i, sizeof b);
    for (size_t j = 0; j < kChunk; ++j) b[j] = Times(b[j], a[j]);
    std::memcpy(target + i, b, sizeof b);
  }
  for (; i < n; ++i) target[i] = Times(target[i], source[i]);
}

void PowerSpectrum(const TSamplePair* source, float* target, size_t n) {
  size_t i = 0;
  for (; i + kChunk <= n; i += kChunk) {
    TSamplePair in[kChunk];
    float out[kChunk];
    std::memcpy(in, source + i, sizeof in);
    for (size_t j = 0; j < kChunk; ++j) out[j] = in[j].Re * in[j].Re + in[j].Im * in[j].Im;
    std::memcpy(target + i, out, sizeof out);
  }
  for (; i < n; ++i) target[i] = source[i].Re * source[i].Re + source[i].Im * source[i].Im;
}

// sqrtf's errno contract keeps GCC from packing this loop unless the whole build drops
// math-errno; a scalar square root per sample is cheap beside the stages around it.
void SqrtInPlace(float* x, size_t n) {
  MapInPlace(x, n, [](float v) { return std::sqrt(v); });
}

void AbsInPlace(float* x, size_t n) {
  MapInPlace(x, n, [](float v) { return std::fabs(v); });
}

void SubtractValue(float value, float* x, size_t n) {
  MapInPlace(x, n, [value](float v) { return v - value; });
}

// ---- Windows ---------------------------------------------------------------------------------

namespace {

// Multiplies taps[0..L-1] by weight(m, L-1), where m = min(n, L-1-n) folds the second half
// onto the first: both halves get bit-identical weights, so a symmetric design stays symmetric.
template <typename Weight>
void ApplyWindow(float* taps, size_t L, Weight weight) {
  if (L < 2) return;  // one tap: the window is the single value 1
  const double last = static_cast<double>(L - 1);
  for (size_t n = 0; n < L; ++n) {
    const size_t m = std::min(n, L - 1 - n);
    taps[n] = static_cast<float>(static_cast<double>(taps[n]) * weight(static_cast<double>(m), last));
  }
}

constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

void WinBartlett(float* taps, size_t L) {
  // m never passes the middle, so only the rising branch 2m/(L-1) is needed.
  ApplyWindow(taps, L, [](double m, double last) { return 2.0 * m / last; });
}

void WinHann(float* taps, size_t L) {
  ApplyWindow(taps, L, [](double m, double last) { return 0.5 - 0.5 * std::cos(kTwoPi * m / last); });
}

void WinHamming(float* taps, size_t L) {
  ApplyWindow(taps, L, [](double m, double last) { return 0.54 - 0.46 * std::cos(kTwoPi * m / last); });
}

void WinBlackman(float* taps, size_t L, double alpha) {
  ApplyWindow(taps, L, [alpha](double m, double last) {
    return (alpha + 1.0) / 2.0 - 0.5 * std::cos(kTwoPi * m / last) -
           (alpha / 2.0) * std::cos(2.0 * kTwoPi * m / last);
  });
}

void WinBlackmanStd(float* taps, size_t L) { WinBlackman(taps, L, -0.16); }

void WinBlackmanOpt(float* taps, size_t L) {
  if (L < 2) return;
  // At L = 3, 1 + cos(pi) is 0 and alpha would be infinite, yet every alpha gives 0, 1, 0
  // there; 0 gives exactly that.
  const double denominator = 1.0 + std::cos(kTwoPi / static_cast<double>(L - 1));
  const double alpha = denominator == 0.0 ? 0.0 : -0.5 / denominator;
  WinBlackman(taps, L, alpha);
}

// ---- FIR -------------------------------------------------------------------------------------

namespace {

// The FIR kernel is the hot path (up to 127 taps on every sample of a recording), and plain
// loops leave most of its speed unused at -O2: GCC keeps the running sums in memory or shuffles
// them between registers. So it is written with GCC's portable vector types: a group of
// outputs whose sums stay in registers while the taps stream past. Each lane still adds
// taps[k] * x[i-k] for k in order with a separate multiply and add, so every variant, and any
// cut of the stream into blocks, gives the same bits as the plain sum.
typedef double Double2 __attribute__((vector_size(2 * sizeof(double))));
typedef double Double4 __attribute__((vector_size(4 * sizeof(double))));

// Outputs i0 .. i0 + width - 1 for every i0 below n in steps of width = lanes * Groups. x[i - k]
// is input i - k; indices below 0 reach into the history, those from n on into spare room.
template <typename Vec, size_t Groups>
inline __attribute__((always_inline)) void FirKernelBody(const double* taps, size_t tap_count,
                                                         const double* x, float* target, size_t n) {
  constexpr size_t kLanes = sizeof(Vec) / sizeof(double);
  constexpr size_t kWidth = kLanes * Groups;
  for (size_t i0 = 0; i0 < n; i0 += kWidth) {
    Vec acc[Groups];
#pragma GCC unroll 16
    for (size_t g = 0; g < Groups; ++g) acc[g] = Vec{};
    for (size_t k = 0; k < tap_count; ++k) {
      const Vec t = Vec{} + taps[k];
      const double* xk = x + i0 - k;
#pragma GCC unroll 16
      for (size_t g = 0; g < Groups; ++g) {
        Vec v;
        std::memcpy(&v, xk + g * kLanes, sizeof v);  // unaligned load
        acc[g] += t * v;
      }
    }
    double sums[kWidth];
    std::memcpy(sums, acc, sizeof sums);
    const size_t count = std::min(kWidth, n - i0);
    for (size_t j = 0; j < count; ++j) target[i0 + j] = static_cast<float>(sums[j]);
  }
}

// The widest group any kernel computes: the work buffer keeps this much spare room.
constexpr size_t kFirMaxWidth = 24;

using FirKernel = void (*)(const double*, size_t, const double*, float*, size_t);

void FirKernelGeneric(const double* taps, size_t tap_count, const double* x, float* target, size_t n) {
  FirKernelBody<Double2, 6>(taps, tap_count, x, target, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
// AVX2 doubles the lanes. The target enables no fused multiply-add (and contraction is off in
// any case), so its sums are bit for bit the generic ones.
__attribute__((target("avx2"))) void FirKernelAvx2(const double* taps, size_t tap_count, const double* x,
                                                   float* target, size_t n) {
  FirKernelBody<Double4, 6>(taps, tap_count, x, target, n);
}
#endif

FirKernel SelectFirKernel() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx2")) return FirKernelAvx2;
#endif
  return FirKernelGeneric;
}

static_assert(2 * 6 <= kFirMaxWidth && 4 * 6 <= kFirMaxWidth);

}  // namespace

void FirState::Init(const float* taps, size_t tap_count) {
  if (tap_count == 0 || tap_count > kMaxTaps) {
    throw std::invalid_argument("FirState::Init: tap count " + std::to_string(tap_count) +
                                " is outside 1 to " + std::to_string(kMaxTaps));
  }
  tap_count_ = tap_count;
  std::fill(std::begin(taps_), std::end(taps_), 0.0);
  for (size_t k = 0; k < tap_count; ++k) taps_[k] = taps[k];
  const size_t keep = tap_count - 1;
  if (work_.size() < keep) work_.resize(keep);
  std::fill_n(work_.begin(), keep, 0.0);
}

void FirState::Free() { tap_count_ = 0; }

void FirState::Filter(const float* source, float* target, size_t n) {
  if (!Ready()) throw std::logic_error("FirState::Filter: the state has no taps (Init not called)");
  static const FirKernel kernel = SelectFirKernel();
  const size_t keep = tap_count_ - 1;
  // Spare room behind the block lets the last group of outputs read whole vectors; the
  // outputs it computes past n are dropped.
  if (work_.size() < keep + n + kFirMaxWidth) work_.resize(keep + n + kFirMaxWidth);
  double* const w = work_.data();
  double* const block = w + keep;

  // Widen the block behind the history. Everything is read before target is written, so
  // source and target may be the same array.
  size_t i = 0;
  for (; i + kChunk <= n; i += kChunk) {
    for (size_t j = 0; j < kChunk; ++j) block[i + j] = source[i + j];
  }
  for (; i < n; ++i) block[i] = source[i];

  kernel(taps_, tap_count_, block, target, n);

  // The last keep inputs of history + block become the next block's history.
  if (keep > 0) std::memmove(w, w + n, keep * sizeof(double));
}

// ---- Autocorrelation -------------------------------------------------------------------------

void AutoCorrDirect(const float* x, size_t n, float* r, size_t lags) {
  const size_t used = std::min(lags, n);
  std::vector<double> acc(used, 0.0);
  // Row by row: input i adds its products with the next inputs to every lag at once. Each
  // lag's sum still runs over i in order.
  for (size_t i = 0; i < n; ++i) {
    const double xi = x[i];
    const float* ahead = x + i;
    const size_t count = std::min(used, n - i);
    size_t k = 0;
    for (; k + kChunk <= count; k += kChunk) {
      for (size_t j = 0; j < kChunk; ++j) acc[k + j] += xi * static_cast<double>(ahead[k + j]);
    }
    for (; k < count; ++k) acc[k] += xi * static_cast<double>(ahead[k]);
  }
  for (size_t k = 0; k < used; ++k) r[k] = static_cast<float>(acc[k] / static_cast<double>(n - k));
  std::fill(r + used, r + lags, 0.0f);
}

namespace {

// Smallest 2^a * 3^b * 5^c at or above m (m >= 1): lengths FFTW transforms fastest.
size_t GoodTransformSize(size_t m) {
  size_t best = 1;
  while (best < m) best *= 2;
  for (size_t p5 = 1; p5 < best; p5 *= 5) {
    for (size_t p35 = p5; p35 < best; p35 *= 3) {
      size_t v = p35;
      while (v < m) v *= 2;
      best = std::min(best, v);
    }
  }
  return best;
}

}  // namespace

namespace {

// FFTW's planner keeps global state: making and destroying plans must not happen on two
// threads at once (the archive analyses on every core). Executing a plan is safe anywhere.
std::mutex& PlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

// A real transform of one length and its inverse, each on buffers owned by the plan; FFTW plans
// are tied to the arrays they were made for.
struct AutoCorrelator::Plan {
  explicit Plan(size_t length)
      : size(length), real(fftw_alloc_real(length)), spectrum(fftw_alloc_complex(length / 2 + 1)) {
    if (!real || !spectrum) {
      fftw_free(real);
      fftw_free(spectrum);
      throw std::bad_alloc();
    }
    // ESTIMATE: a deterministic choice of algorithm, so the same input gives the same bits in
    // every run, and no seconds of measuring when a recording is analysed.
    const int len = static_cast<int>(length);
    {
      const std::lock_guard<std::mutex> lock(PlannerMutex());
      forward = fftw_plan_dft_r2c_1d(len, real, spectrum, FFTW_ESTIMATE);
      backward = fftw_plan_dft_c2r_1d(len, spectrum, real, FFTW_ESTIMATE);
    }
    if (!forward || !backward) {
      Release();
      throw std::runtime_error("AutoCorrelator: FFTW could not plan a transform of length " +
                               std::to_string(length));
    }
  }
  ~Plan() { Release(); }
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  void Release() {
    {
      const std::lock_guard<std::mutex> lock(PlannerMutex());
      if (forward) fftw_destroy_plan(forward);
      if (backward) fftw_destroy_plan(backward);
    }
    fftw_free(real);
    fftw_free(spectrum);
    forward = backward = nullptr;
    real = nullptr;
    spectrum = nullptr;
  }

  size_t size;
  double* real;
  fftw_complex* spectrum;
  fftw_plan forward = nullptr;
  fftw_plan backward = nullptr;
};

AutoCorrelator::AutoCorrelator() = default;
AutoCorrelator::~AutoCorrelator() = default;

void AutoCorrelator::Compute(const float* x, size_t n, float* r, size_t lags) {
  const size_t used = std::min(lags, n);
  if (used == 0) {
    std::fill(r, r + lags, 0.0f);
    return;
  }
  // Padding to n + used - 1 keeps the circular correlation free of wrap-around for the lags
  // wanted.
  const size_t length = GoodTransformSize(n + used - 1);
  auto& slot = plans_[length];
  if (!slot) slot = std::make_unique<Plan>(length);
  Plan& plan = *slot;

  for (size_t i = 0; i < n; ++i) plan.real[i] = x[i];
  std::fill(plan.real + n, plan.real + length, 0.0);
  fftw_execute(plan.forward);
  const size_t bins = length / 2 + 1;
  for (size_t b = 0; b < bins; ++b) {
    const double re = plan.spectrum[b][0];
    const double im = plan.spectrum[b][1];
    plan.spectrum[b][0] = re * re + im * im;
    plan.spectrum[b][1] = 0.0;
  }
  fftw_execute(plan.backward);  // unnormalised: length times the lag sums

  const double scale = 1.0 / static_cast<double>(length);
  for (size_t k = 0; k < used; ++k) {
    r[k] = static_cast<float>(plan.real[k] * scale / static_cast<double>(n - k));
  }
  std::fill(r + used, r + lags, 0.0f);
}

// ---- Complex doubles -------------------------------------------------------------------------

TDoubleComplex ComplexAdd(TDoubleComplex a, TDoubleComplex b) { return {a.re + b.re, a.im + b.im}; }

TDoubleComplex ComplexSub(TDoubleComplex a, TDoubleComplex b) { return {a.re - b.re, a.im - b.im}; }

TDoubleComplex ComplexMpy(TDoubleComplex a, TDoubleComplex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

TDoubleComplex ComplexDiv(TDoubleComplex a, TDoubleComplex b) {
  const double norm = b.re * b.re + b.im * b.im;
  if (norm == 0.0) throw core::EZeroDivide("complex division");
  return {(a.re * b.re + a.im * b.im) / norm, (a.im * b.re - a.re * b.im) / norm};
}

}  // namespace pellmark::dsp
