#pragma once
// One sounding voice: a layer played once at a pitch for a gate time, rendered to mono floats.
// A voice renders in pieces of any size and gives the same samples as in one go, so a clip can be
// synthesised a slice at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "synth/Recipe.h"

namespace synth {

constexpr int SAMPLE_RATE = 44100;

struct VoiceParams {
  float noteFreq = 440.0f;  // used when the layer has no absolute 'freq'
  float pitchRatio = 1.0f;  // scales the whole pitch (effects' notes and repeats)
  float gate = 0.1f;        // seconds the key is held (ADSR sustains until then)
  uint32_t seed = 1;        // noise seed
};

// Samples a voice lasts, its echo's repeats included.
size_t VoiceLength(const LayerDef& layer, const VoiceParams& params);

class Voice {
 public:
  // Ready to render the voice from its first sample; the layer must outlive the voice.
  void Start(const LayerDef& layer, const VoiceParams& params);
  size_t Length() const { return length_; }
  size_t Position() const { return pos_; }
  // The next n samples (n <= Length() - Position()).
  void Render(float* out, size_t n);

 private:
  template <Wave W>
  void RenderAs(float* out, size_t n);
  struct Glide {
    double value = 0.0, target = 0.0, step = 0.0;
    int remaining = 0;
    bool exponential = true;
    void Init(double from, double to, double seconds, bool exp);
    double Next(int n = 1);
    bool Moving() const { return remaining > 0; }
  };
  struct Filter {
    FilterType type = FilterType::LOWPASS;
    float q = 0.707f;
    Glide cutoff;
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1 = 0, z2 = 0;
    float onePole = 0;
    void Set(double fc);
    float Process(float x);
  };

  const LayerDef* layer_ = nullptr;
  size_t dryLength_ = 0, length_ = 0, pos_ = 0;
  Glide pitch_, bend_;
  Filter filters_[4];
  size_t filterCount_ = 0;
  bool anySweep_ = false;
  double vibInc_ = 0, vibDepth_ = 0, tremInc_ = 0, detune_ = 1;
  bool twoOsc_ = false;
  float driveNorm_ = 1;
  double attackS_ = 0, decayS_ = 0, gateS_ = 0, releaseS_ = 0;
  double invAttack_ = 0, invDecay_ = 0, invRelease_ = 0;
  double percMul_ = 1, percLevel_ = 1, gateLevel_ = 0;
  uint32_t rng_ = 1;
  float held_ = 0;
  double phase_ = 0, phase2_ = 0.37, vibPhase_ = 0, tremPhase_ = 0;
  // Echo: a feedback delay over what the voice has already put out.
  std::vector<float> echo_;
  size_t echoAt_ = 0;
};

float MidiToFreq(int midi);

// Cheap tanh-like curve, exactly +-1 from |x| >= 3.
inline float SoftClip(float x) {
  if (x > 3.0f) return 1.0f;
  if (x < -3.0f) return -1.0f;
  const float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

}  // namespace synth
