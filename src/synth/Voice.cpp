#include "synth/Voice.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace synth {
namespace {

// Must stay a power of two, because TableSin wraps its index with a mask. The table's one extra
// entry lets interpolation read past the last step.
const int SINE_SIZE = 4096;
const float MAX_VOICE_SECONDS = 30.0f;
const int FILTER_UPDATE = 16;  // samples between coefficient updates of a sweeping filter
const double LN_1000 = 6.907755278982137;

// Table sine: std::sin per sample would dominate the render time of the whole bank.
const std::array<float, SINE_SIZE + 1>& SineTable() {
  static const std::array<float, SINE_SIZE + 1> TABLE = [] {
    std::array<float, SINE_SIZE + 1> t{};
    for (int i = 0; i <= SINE_SIZE; ++i) t[i] = static_cast<float>(std::sin(6.283185307179586 * i / SINE_SIZE));
    return t;
  }();
  return TABLE;
}

inline float TableSin(const float* table, double phase) {
  const double p = phase * SINE_SIZE;
  const int i = static_cast<int>(p);
  const float f = static_cast<float>(p - i);
  const int j = i & (SINE_SIZE - 1);
  return table[j] + (table[j + 1] - table[j]) * f;
}

// Smooths the jump of a saw or square edge so high notes don't alias into a hiss.
inline float PolyBlep(double t, double dt) {
  // Both t and dt are in cycles, and the correction acts within one sample either side of the
  // wrap. At t = 0 it gives -1, which lifts the saw's -1 to 0, halfway through its jump.
  if (t < dt) {
    t /= dt;
    return static_cast<float>(t + t - t * t - 1.0);
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return static_cast<float>(t * t + t + t + 1.0);
  }
  return 0.0f;
}

// A zero state would stay zero for good, so the seed must be nonzero.
inline uint32_t XorShift(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

inline float NoiseSample(uint32_t& s) {
  return static_cast<float>(static_cast<int32_t>(XorShift(s))) * (1.0f / 2147483648.0f);
}

size_t DryLength(const LayerDef& l, const VoiceParams& vp) {
  const double gate = std::max(0.0f, vp.gate);
  // A percussive layer ignores the gate. Otherwise a 0.5 s gate with a 0.25 s release gives 33075
  // samples, plus one, so even a zero-length envelope yields a sample. The cap limits the dry
  // part; the echo tail is added on top.
  const double envSeconds = l.env.perc ? l.env.attack + l.env.decay : gate + l.env.release;
  return static_cast<size_t>(std::min<double>(envSeconds, MAX_VOICE_SECONDS) * SAMPLE_RATE) + 1;
}

size_t EchoSamples(const LayerDef& l) {
  if (l.echoTime <= 0.0f || l.echoFeedback <= 0.0f) return 0;
  return static_cast<size_t>(l.echoTime * static_cast<double>(SAMPLE_RATE));
}

// Each repeat is quieter by the feedback factor, assumed below 1, so a ratio of logarithms gives
// the count: feedback 0.5 gives 8.4, rounded up to 9 delays.
size_t EchoTail(const LayerDef& l) {
  const size_t echoSamples = EchoSamples(l);
  if (echoSamples == 0) return 0;
  // Repeats until they are 50 dB down.
  const int repeats = static_cast<int>(std::ceil(std::log(0.003) / std::log(l.echoFeedback)));
  return echoSamples * static_cast<size_t>(std::max(1, repeats));
}

}  // namespace

void Voice::Glide::Init(double from, double to, double seconds, bool exp) {
  value = from;
  target = to;
  // A constant ratio cannot start from, reach or cross zero, so such glides fall back to linear.
  exponential = exp && from > 0.0 && to > 0.0;
  remaining = static_cast<int>(seconds * SAMPLE_RATE);
  if (remaining <= 0 || from == to) {
    value = to;
    remaining = 0;
    return;
  }
  // From 100 to 400 in two samples, the exponential step is a factor of 2 (100, 200, 400) and the
  // linear one adds 150 (100, 250, 400).
  step = exponential ? std::pow(to / from, 1.0 / remaining) : (to - from) / remaining;
}

// Advances by n samples and returns the value before the advance.
double Voice::Glide::Next(int n) {
  const double v = value;
  if (remaining > 0) {
    const int k = std::min(n, remaining);
    value = exponential ? value * std::pow(step, k) : value + step * k;
    remaining -= k;
    // Landing on the exact target removes the rounding error built up by the steps.
    if (remaining == 0) value = target;
  }
  return v;
}

// Changes coefficients but leaves z1 and z2 alone, so a sweep can retune the filter while it is
// sounding.
void Voice::Filter::Set(double fc) {
  fc = std::clamp(fc, 10.0, 0.45 * SAMPLE_RATE);
  if (type == FilterType::LOWPASS1 || type == FilterType::HIGHPASS1) {
    onePole = static_cast<float>(1.0 - std::exp(-6.283185307179586 * fc / SAMPLE_RATE));
    return;
  }
  // Biquads from the well-known audio EQ cookbook formulas.
  const double w0 = 6.283185307179586 * fc / SAMPLE_RATE;
  const double cw = std::cos(w0);
  const double alpha = std::sin(w0) / (2.0 * q);
  const double a0 = 1.0 + alpha;
  double nb0 = 0, nb1 = 0, nb2 = 0;
  if (type == FilterType::LOWPASS) {
    nb0 = (1.0 - cw) / 2.0;
    nb1 = 1.0 - cw;
    nb2 = nb0;
  } else if (type == FilterType::HIGHPASS) {
    nb0 = (1.0 + cw) / 2.0;
    nb1 = -(1.0 + cw);
    nb2 = nb0;
  } else {
    nb0 = alpha;
    nb1 = 0.0;
    nb2 = -alpha;
  }
  b0 = static_cast<float>(nb0 / a0);
  b1 = static_cast<float>(nb1 / a0);
  b2 = static_cast<float>(nb2 / a0);
  a1 = static_cast<float>(-2.0 * cw / a0);
  a2 = static_cast<float>((1.0 - alpha) / a0);
}

inline float Voice::Filter::Process(float x) {
  if (type == FilterType::LOWPASS1) {
    z1 += onePole * (x - z1);
    return z1;
  }
  if (type == FilterType::HIGHPASS1) {
    z1 += onePole * (x - z1);
    return x - z1;
  }
  const float y = b0 * x + z1;
  // Needs the previous sample's z2, so it must run before the next line overwrites it.
  z1 = b1 * x - a1 * y + z2;
  z2 = b2 * x - a2 * y;
  return y;
}

float MidiToFreq(int midi) {
  return 440.0f * std::pow(2.0f, (midi - 69) / 12.0f);
}

size_t VoiceLength(const LayerDef& layer, const VoiceParams& params) {
  return DryLength(layer, params) + EchoTail(layer);
}

void Voice::Start(const LayerDef& l, const VoiceParams& vp) {
  layer_ = &l;
  const double sr = SAMPLE_RATE;
  const EnvDef& env = l.env;
  dryLength_ = DryLength(l, vp);
  length_ = dryLength_ + EchoTail(l);
  pos_ = 0;

  if (l.hasFreq)
    pitch_.Init(l.freq.from * vp.pitchRatio, l.freq.to * vp.pitchRatio, l.freq.time, l.freq.exponential);
  else
    pitch_.Init(vp.noteFreq * vp.pitchRatio, vp.noteFreq * vp.pitchRatio, 0.0, true);
  bend_.Init(std::pow(2.0, l.bendSemis / 12.0), 1.0, l.bendTime, true);

  // Matches the size of filters_; further filters of the layer are ignored.
  filterCount_ = std::min<size_t>(l.filters.size(), 4);
  anySweep_ = false;
  for (size_t f = 0; f < filterCount_; ++f) {
    filters_[f] = Filter();
    filters_[f].type = l.filters[f].type;
    filters_[f].q = l.filters[f].q;
    filters_[f].cutoff.Init(l.filters[f].cutoff.from, l.filters[f].cutoff.to, l.filters[f].cutoff.time,
                            l.filters[f].cutoff.exponential);
    // A filter with a fixed cutoff gets its coefficients here alone, since Render recomputes just
    // the moving ones.
    filters_[f].Set(filters_[f].cutoff.value);
    anySweep_ = anySweep_ || filters_[f].cutoff.Moving();
  }

  vibInc_ = l.vibratoRate / sr;
  // The depth is a fraction of the frequency: one semitone gives 0.059, so the pitch swings 5.9%
  // up and down.
  vibDepth_ = std::pow(2.0, l.vibratoSemis / 12.0) - 1.0;
  tremInc_ = l.tremoloRate / sr;
  detune_ = l.detuneCents > 0.0f ? std::pow(2.0, l.detuneCents / 1200.0) : 1.0;
  twoOsc_ = l.detuneCents > 0.0f && l.wave != Wave::NOISE;
  // Scales a full-scale input back to 1 after clipping: drive 1 clips 1.0 to 0.778, so the factor
  // is 1.286.
  driveNorm_ = l.drive > 0.0f ? 1.0f / SoftClip(l.drive) : 1.0f;

  attackS_ = env.attack * sr;
  decayS_ = env.decay * sr;
  gateS_ = std::max(0.0f, vp.gate) * sr;
  releaseS_ = env.release * sr;
  // Multiplying by this once per sample brings the level down to a thousandth after the decay
  // time. The floor of one sample avoids dividing by zero.
  percMul_ = env.perc ? std::exp(-LN_1000 / std::max(1.0, decayS_)) : 1.0;
  percLevel_ = 1.0;
  invAttack_ = attackS_ > 0.0 ? 1.0 / attackS_ : 0.0;
  invDecay_ = decayS_ > 0.0 ? 1.0 / decayS_ : 0.0;
  invRelease_ = releaseS_ > 0.0 ? 1.0 / releaseS_ : 0.0;
  // The release starts from the level reached when the gate ends: a gate of 50 samples in an
  // attack of 100 gives 0.5. These branches must match adsrBeforeGate in Render, or the level
  // would jump at the gate.
  if (gateS_ < attackS_)
    gateLevel_ = gateS_ * invAttack_;
  else if (gateS_ < attackS_ + decayS_)
    gateLevel_ = 1.0 - (1.0 - env.sustain) * (gateS_ - attackS_) * invDecay_;
  else
    gateLevel_ = env.sustain;

  // Setting the low bit keeps the state nonzero; as a result seeds 2 and 3 give the same noise.
  rng_ = vp.seed | 1u;
  held_ = NoiseSample(rng_);
  phase_ = 0.0;
  phase2_ = 0.37;
  vibPhase_ = 0.0;
  tremPhase_ = 0.0;
  echo_.assign(EchoSamples(l), 0.0f);
  echoAt_ = 0;
}

void Voice::Render(float* out, size_t n) {
  switch (layer_->wave) {
    case Wave::SINE:
      RenderAs<Wave::SINE>(out, n);
      break;
    case Wave::SQUARE:
      RenderAs<Wave::SQUARE>(out, n);
      break;
    case Wave::SAW:
      RenderAs<Wave::SAW>(out, n);
      break;
    case Wave::TRIANGLE:
      RenderAs<Wave::TRIANGLE>(out, n);
      break;
    case Wave::NOISE:
      RenderAs<Wave::NOISE>(out, n);
      break;
  }
}

// One loop for each wave, so no sample asks which it is; and everything the loop changes or
// reads is a local for its length, pitch and filters too: written through `out`, floats of the
// voice itself would otherwise be read again after every sample, as nothing says they are not
// the same memory. The sums are the same sums in the same order, so the samples are the same.
template <Wave W>
void Voice::RenderAs(float* out, size_t n) {
  const LayerDef& l = *layer_;
  const EnvDef& env = l.env;
  const float* sine = SineTable().data();
  const double sr = SAMPLE_RATE;
  const double nyquistGuard = 0.45 * sr;
  const double invSr = 1.0 / sr;
  const float driveGain = l.drive;
  const float driveNorm = driveNorm_;
  const float crushSteps = static_cast<float>(l.crush);
  const float duty = l.duty, tremoloDepth = l.tremoloDepth, sustain = env.sustain;
  const bool perc = env.perc, hasFreq = l.hasFreq;
  const double attackS = attackS_, decayS = decayS_, gateS = gateS_, releaseS = releaseS_;
  const double invAttack = invAttack_, invDecay = invDecay_, invRelease = invRelease_;
  const double percMul = percMul_, gateLevel = gateLevel_;
  const double vibInc = vibInc_, vibDepth = vibDepth_, tremInc = tremInc_, detune = detune_;
  const bool twoOsc = twoOsc_, anySweep = anySweep_;
  const size_t filterCount = filterCount_;
  double percLevel = percLevel_;
  double phase = phase_, phase2 = phase2_, vibPhase = vibPhase_, tremPhase = tremPhase_;
  uint32_t rng = rng_;
  float held = held_;
  Glide pitch = pitch_, bend = bend_;
  Filter filters[4];
  for (size_t f = 0; f < filterCount; ++f) filters[f] = filters_[f];
  auto adsrBeforeGate = [&](double t) {
    if (t < attackS) return t * invAttack;
    if (t < attackS + decayS) return 1.0 - (1.0 - sustain) * (t - attackS) * invDecay;
    return static_cast<double>(sustain);
  };

  const size_t end = pos_ + n;
  const size_t dryEnd = std::min(end, dryLength_);
  size_t k = 0;
  for (size_t i = pos_; i < dryEnd; ++i, ++k) {
    if (anySweep && i % FILTER_UPDATE == 0) {
      for (size_t f = 0; f < filterCount; ++f) {
        if (filters[f].cutoff.Moving()) {
          filters[f].cutoff.Next(FILTER_UPDATE);
          filters[f].Set(filters[f].cutoff.value);
        }
      }
    }
    double freq = pitch.Next() * bend.Next();
    if (vibDepth > 0.0) {
      freq *= 1.0 + vibDepth * TableSin(sine, vibPhase);
      vibPhase += vibInc;
      if (vibPhase >= 1.0) vibPhase -= 1.0;
    }
    freq = std::min(freq, nyquistGuard);
    const double dt = freq * invSr;

    float s = 0.0f;
    if constexpr (W == Wave::SINE) {
      s = TableSin(sine, phase);
      if (twoOsc) s = 0.5f * (s + TableSin(sine, phase2));
    } else if constexpr (W == Wave::TRIANGLE) {
      s = static_cast<float>(4.0 * std::fabs(phase - 0.5) - 1.0);
      if (twoOsc) s = 0.5f * (s + static_cast<float>(4.0 * std::fabs(phase2 - 0.5) - 1.0));
    } else if constexpr (W == Wave::SAW) {
      s = static_cast<float>(2.0 * phase - 1.0) - PolyBlep(phase, dt);
      if (twoOsc) s = 0.5f * (s + static_cast<float>(2.0 * phase2 - 1.0) - PolyBlep(phase2, dt * detune));
    } else if constexpr (W == Wave::SQUARE) {
      const float dcOffset = 2.0f * duty - 1.0f;
      auto sq = [&](double p, double d) {
        double q = p + 1.0 - duty;
        if (q >= 1.0) q -= 1.0;
        // Minus the pulse's mean, so narrow pulses don't push the mix off centre.
        return (p < duty ? 1.0f : -1.0f) + PolyBlep(p, d) - PolyBlep(q, d) - dcOffset;
      };
      s = sq(phase, dt);
      if (twoOsc) s = 0.5f * (s + sq(phase2, dt * detune));
    } else {
      // With a 'freq' the noise is held between steps: grittier, and its pitch can sweep.
      if (hasFreq)
        s = held;
      else
        s = NoiseSample(rng);
    }
    if (twoOsc) {
      phase2 += dt * detune;
      if (phase2 >= 1.0) phase2 -= 1.0;
    }
    phase += dt;
    if (phase >= 1.0) {
      phase -= 1.0;
      if constexpr (W == Wave::NOISE) held = NoiseSample(rng);
    }

    for (size_t f = 0; f < filterCount; ++f) s = filters[f].Process(s);

    double level;
    const double t = static_cast<double>(i);
    if (perc) {
      if (t < attackS) {
        level = t * invAttack;
      } else {
        level = percLevel;
        percLevel *= percMul;
      }
    } else if (t < gateS) {
      level = adsrBeforeGate(t);
    } else {
      level = releaseS > 0.0 ? gateLevel * (1.0 - (t - gateS) * invRelease) : 0.0;
      if (level < 0.0) level = 0.0;
    }
    if (tremInc > 0.0) {
      level *= 1.0 - tremoloDepth * (0.5 + 0.5 * TableSin(sine, tremPhase));
      tremPhase += tremInc;
      if (tremPhase >= 1.0) tremPhase -= 1.0;
    }
    s *= static_cast<float>(level);
    if (driveGain > 0.0f) s = SoftClip(s * driveGain) * driveNorm;
    if (crushSteps > 0.0f) s = std::round(s * crushSteps) / crushSteps;
    out[k] = s;
  }
  for (; k < n; ++k) out[k] = 0.0f;  // past the dry voice only its echo is heard

  if (!echo_.empty()) {
    const size_t e = echo_.size();
    const float fb = l.echoFeedback;
    float* echo = echo_.data();
    size_t at = echoAt_;
    for (size_t j = 0, i = pos_; j < n; ++j, ++i) {
      // echo[at] holds what the voice put out one delay ago.
      if (i >= e) out[j] += fb * echo[at];
      echo[at] = out[j];
      if (++at == e) at = 0;
    }
    echoAt_ = at;
  }

  for (size_t f = 0; f < filterCount; ++f) filters_[f] = filters[f];
  pitch_ = pitch;
  bend_ = bend;
  percLevel_ = percLevel;
  phase_ = phase;
  phase2_ = phase2;
  vibPhase_ = vibPhase;
  tremPhase_ = tremPhase;
  rng_ = rng;
  held_ = held;
  pos_ = end;
}

}  // namespace synth
