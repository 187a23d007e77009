#include "synth/Synth.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "synth/Recipe.h"
#include "synth/Voice.h"

namespace synth {
namespace {

// Bump when the renderer changes how a recipe sounds, so cached audio is rendered anew.
const uint64_t SYNTH_VERSION = 1;
const float SILENCE_DB = -80.0f;
const float CAP_FADE_SECONDS = 0.005f;

struct Bus {
  std::vector<float> left;
  std::vector<float> right;

  void Mix(const std::vector<float>& voice, size_t at, float gain, float pan) {
    if (voice.empty() || gain == 0.0f) return;
    if (left.size() < at + voice.size()) {
      left.resize(at + voice.size(), 0.0f);
      right.resize(at + voice.size(), 0.0f);
    }
    // Constant-power pan keeps a centred voice as loud as a panned one.
    const float angle = (pan + 1.0f) * 0.785398163f;
    const float gl = gain * std::cos(angle) * 1.41421356f;
    const float gr = gain * std::sin(angle) * 1.41421356f;
    float* l = left.data() + at;
    float* r = right.data() + at;
    for (size_t i = 0; i < voice.size(); ++i) {
      l[i] += voice[i] * gl;
      r[i] += voice[i] * gr;
    }
  }
};

float DbToGain(float db) {
  return std::pow(10.0f, db / 20.0f);
}

size_t ToSamples(double seconds) {
  return static_cast<size_t>(std::llround(std::max(0.0, seconds) * SAMPLE_RATE));
}

uint32_t MixSeed(uint32_t a, uint32_t b) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

float PeakOf(const Bus& bus) {
  float peak = 0.0f;
  for (size_t i = 0; i < bus.left.size(); ++i) {
    peak = std::max(peak, std::max(std::fabs(bus.left[i]), std::fabs(bus.right[i])));
  }
  return peak;
}

// Loops: whatever rings past the end is added onto the start, which is exactly what the listener
// hears when the clip repeats, so the seam has no click.
void FoldTail(Bus& bus, size_t loopLength) {
  if (bus.left.size() < loopLength) {
    bus.left.resize(loopLength, 0.0f);
    bus.right.resize(loopLength, 0.0f);
  }
  for (size_t i = loopLength; i < bus.left.size(); ++i) {
    bus.left[i % loopLength] += bus.left[i];
    bus.right[i % loopLength] += bus.right[i];
  }
  bus.left.resize(loopLength);
  bus.right.resize(loopLength);
}

bool Finish(const Recipe& r, Bus& bus, size_t loopLength, const std::string& label, Pcm& out, std::string& error) {
  if (r.loop) {
    FoldTail(bus, loopLength);
  } else {
    float peak = PeakOf(bus);
    float floor = peak * DbToGain(SILENCE_DB);
    size_t end = bus.left.size();
    while (end > 0 && std::fabs(bus.left[end - 1]) <= floor && std::fabs(bus.right[end - 1]) <= floor) --end;
    if (r.length > 0.0f && !r.music) {
      size_t cap = ToSamples(r.length);
      if (end > cap) {
        end = cap;
        size_t fade = std::min(cap, ToSamples(CAP_FADE_SECONDS));
        for (size_t i = 0; i < fade; ++i) {
          float g = static_cast<float>(i) / static_cast<float>(fade);
          bus.left[cap - 1 - i] *= g;
          bus.right[cap - 1 - i] *= g;
        }
      }
    }
    bus.left.resize(end);
    bus.right.resize(end);
  }
  float peak = PeakOf(bus);
  if (peak <= 1e-9f) {
    error = label + ": renders silence";
    return false;
  }
  if (r.saturate > 0.0f) {
    // Gentle master saturation lifts the body of a mix without letting one drum hit set the level.
    const float pre = 1.0f / peak;
    const float norm = 1.0f / SoftClip(r.saturate);
    for (size_t i = 0; i < bus.left.size(); ++i) {
      bus.left[i] = SoftClip(bus.left[i] * pre * r.saturate) * norm;
      bus.right[i] = SoftClip(bus.right[i] * pre * r.saturate) * norm;
    }
    peak = PeakOf(bus);
  }
  const float scale = DbToGain(r.peakDb) / peak * 32767.0f;
  out = Pcm();
  out.sampleRate = SAMPLE_RATE;
  out.channels = 2;
  out.loop = r.loop;
  out.samples.resize(bus.left.size() * 2);
  for (size_t i = 0; i < bus.left.size(); ++i) {
    long l = std::lrint(bus.left[i] * scale);
    long rr = std::lrint(bus.right[i] * scale);
    out.samples[2 * i] = static_cast<int16_t>(std::clamp(l, -32767L, 32767L));
    out.samples[2 * i + 1] = static_cast<int16_t>(std::clamp(rr, -32767L, 32767L));
  }
  return true;
}

bool RenderEffect(const Recipe& r, const std::string& label, Pcm& out, std::string& error) {
  Bus bus;
  std::vector<float> voice;
  for (size_t li = 0; li < r.layers.size(); ++li) {
    const LayerDef& l = r.layers[li];
    const size_t noteCount = l.notes.empty() ? 1 : l.notes.size();
    for (int rep = 0; rep < l.repeatCount; ++rep) {
      for (size_t k = 0; k < noteCount; ++k) {
        const float semis = rep * l.repeatSemis + (l.notes.empty() ? 0.0f : l.notes[k]);
        const double at = l.start + rep * static_cast<double>(l.repeatEvery) + k * static_cast<double>(l.notesEvery);
        VoiceParams vp;
        vp.noteFreq = 440.0f;
        vp.pitchRatio = std::pow(2.0f, semis / 12.0f);
        vp.gate = l.dur;
        vp.seed = MixSeed(r.seed, static_cast<uint32_t>(li * 7919 + rep * 131 + k));
        RenderVoice(l, vp, voice);
        bus.Mix(voice, ToSamples(at), DbToGain(l.gainDb + rep * l.repeatGainDb), l.pan);
      }
    }
  }
  return Finish(r, bus, ToSamples(r.length), label, out, error);
}

// One note of a song as it lands on the bus: its rendered voice, where it starts and its gains.
struct Hit {
  const std::vector<float>* voice;
  size_t at;
  float gl, gr;
};

// Songs are tens of seconds of stereo, so the music is never held as one float bus: each stretch
// of the mix is summed from the notes that sound in it, straight into a small scratch block, and
// only the final int16 samples are kept. Every sample gets the same additions in the same order
// as a whole-song bus would, so the output is the same to the last bit.
class SongMix {
 public:
  static constexpr size_t BLOCK = 4096;

  SongMix(const std::vector<Hit>& hits, size_t unfolded, size_t length, bool loop)
      : hits_(hits), unfolded_(unfolded), length_(length), loop_(loop), tail_(2 * BLOCK) {}

  size_t Length() const { return length_; }

  // The finished (loop-folded) mix of frames [a, a + n), n <= BLOCK, into l and r.
  void Frames(size_t a, size_t n, float* l, float* r) {
    Sum(a, n, l, r);
    if (!loop_) return;
    // What rings past a loop's end is added onto its start, one lap after another.
    float* tl = tail_.data();
    float* tr = tail_.data() + BLOCK;
    for (size_t from = a + length_; from < unfolded_; from += length_) {
      const size_t m = std::min(n, unfolded_ - from);
      Sum(from, m, tl, tr);
      for (size_t i = 0; i < m; ++i) {
        l[i] += tl[i];
        r[i] += tr[i];
      }
    }
  }

 private:
  // The unfolded bus over [a, a + n): silence, then every note in the order it was written.
  void Sum(size_t a, size_t n, float* l, float* r) const {
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
    const size_t b = a + n;
    for (const Hit& h : hits_) {
      const size_t hb = h.at + h.voice->size();
      if (hb <= a || h.at >= b) continue;
      const size_t lo = std::max(a, h.at), hi = std::min(b, hb);
      const float* v = h.voice->data() + (lo - h.at);
      float* dl = l + (lo - a);
      float* dr = r + (lo - a);
      for (size_t i = 0; i < hi - lo; ++i) {
        dl[i] += v[i] * h.gl;
        dr[i] += v[i] * h.gr;
      }
    }
  }

  const std::vector<Hit>& hits_;
  size_t unfolded_, length_;
  bool loop_;
  std::vector<float> tail_;
};

// Finish() for a song, a block at a time: the peak, the silent tail of a one-shot, the master
// saturation and its new peak, then the samples, each pass mixing the song again block by block.
bool FinishSong(const Recipe& r, SongMix& mix, const std::string& label, Pcm& out, std::string& error) {
  const size_t BLOCK = SongMix::BLOCK;
  std::vector<float> scratch(2 * BLOCK);
  float* l = scratch.data();
  float* rr = scratch.data() + BLOCK;
  const size_t length = mix.Length();

  float peak = 0.0f;
  for (size_t a = 0; a < length; a += BLOCK) {
    const size_t n = std::min(BLOCK, length - a);
    mix.Frames(a, n, l, rr);
    for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::max(std::fabs(l[i]), std::fabs(rr[i])));
  }
  // The loudest frame is above the silence floor, so trimming a one-shot's tail keeps that peak.
  size_t end = length;
  const float pre = peak > 0.0f ? 1.0f / peak : 0.0f;
  const float norm = r.saturate > 0.0f ? 1.0f / SoftClip(r.saturate) : 1.0f;
  auto saturated = [&](float x) { return SoftClip(x * pre * r.saturate) * norm; };
  float shaped = peak;
  if (!r.loop || r.saturate > 0.0f) {
    const float floor = peak * DbToGain(SILENCE_DB);
    float running = 0.0f, atEnd = 0.0f;
    size_t lastLoud = 0;
    for (size_t a = 0; a < length; a += BLOCK) {
      const size_t n = std::min(BLOCK, length - a);
      mix.Frames(a, n, l, rr);
      for (size_t i = 0; i < n; ++i) {
        if (r.saturate > 0.0f)
          running = std::max(running, std::max(std::fabs(saturated(l[i])), std::fabs(saturated(rr[i]))));
        if (!r.loop && (std::fabs(l[i]) > floor || std::fabs(rr[i]) > floor)) {
          lastLoud = a + i + 1;
          atEnd = running;
        }
      }
    }
    if (!r.loop) {
      end = lastLoud;
      if (end == 0) peak = 0.0f;
    }
    shaped = r.loop ? running : atEnd;
  }
  if (peak <= 1e-9f) {
    error = label + ": renders silence";
    return false;
  }
  if (r.saturate > 0.0f) peak = shaped;
  const float scale = DbToGain(r.peakDb) / peak * 32767.0f;
  out = Pcm();
  out.sampleRate = SAMPLE_RATE;
  out.channels = 2;
  out.loop = r.loop;
  out.samples.resize(end * 2);
  for (size_t a = 0; a < end; a += BLOCK) {
    const size_t n = std::min(BLOCK, end - a);
    mix.Frames(a, n, l, rr);
    for (size_t i = 0; i < n; ++i) {
      float x = l[i], y = rr[i];
      if (r.saturate > 0.0f) {
        x = saturated(x);
        y = saturated(y);
      }
      const long sl = std::lrint(x * scale);
      const long sr = std::lrint(y * scale);
      out.samples[2 * (a + i)] = static_cast<int16_t>(std::clamp(sl, -32767L, 32767L));
      out.samples[2 * (a + i) + 1] = static_cast<int16_t>(std::clamp(sr, -32767L, 32767L));
    }
  }
  return true;
}

bool RenderMusic(const Recipe& r, const std::string& label, Pcm& out, std::string& error) {
  const double stepSeconds = 60.0 / (r.tempo * r.stepsPerBeat);
  // A song repeats itself a lot: identical notes are rendered once and mixed many times.
  std::map<uint64_t, std::vector<float>> cache;
  std::vector<Hit> hits;
  size_t unfolded = 0;
  {
    std::vector<float> voice;
    int stepAt = 0;
    for (const SongEntry& e : r.song) {
      int entryLength = 0;
      for (const SongPart& part : e.parts) {
        const PatternDef& p = r.patterns[part.pattern];
        entryLength = std::max(entryLength, p.length);
        for (const NoteEvent& ev : p.events) {
          const InstrumentDef& inst = r.instruments[ev.instrument];
          const int midi = std::clamp(ev.midi + part.transpose, 0, 127);
          const int step = stepAt + ev.step;
          double t = step * stepSeconds;
          if (step % 2 == 1) t += r.swing * stepSeconds;
          for (size_t li = 0; li < inst.layers.size(); ++li) {
            const LayerDef& l = inst.layers[li];
            const uint64_t key = (static_cast<uint64_t>(ev.instrument) << 40) | (static_cast<uint64_t>(li) << 32) |
                                 (static_cast<uint64_t>(midi) << 16) | static_cast<uint64_t>(ev.lengthSteps);
            auto it = cache.find(key);
            if (it == cache.end()) {
              VoiceParams vp;
              vp.noteFreq = MidiToFreq(midi);
              vp.pitchRatio = 1.0f;
              vp.gate = static_cast<float>(ev.lengthSteps * stepSeconds);
              vp.seed = MixSeed(r.seed, static_cast<uint32_t>(key ^ (key >> 29)));
              RenderVoice(l, vp, voice);
              it = cache.emplace(key, voice).first;  // copied at its exact size
            }
            const float gain = DbToGain(l.gainDb) * ev.velocity;
            if (it->second.empty() || gain == 0.0f) continue;
            // Constant-power pan, worked out exactly as Bus::Mix does.
            const float angle = (l.pan + 1.0f) * 0.785398163f;
            const size_t at = ToSamples(t);
            hits.push_back(
                {&it->second, at, gain * std::cos(angle) * 1.41421356f, gain * std::sin(angle) * 1.41421356f});
            unfolded = std::max(unfolded, at + it->second.size());
          }
        }
      }
      stepAt += entryLength;
    }
    if (r.loop) {
      SongMix mix(hits, unfolded, ToSamples(stepAt * stepSeconds), true);
      return FinishSong(r, mix, label, out, error);
    }
  }
  SongMix mix(hits, unfolded, unfolded, false);
  return FinishSong(r, mix, label, out, error);
}

bool ValidName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  text = ss.str();
  return true;
}

void PutLe(std::vector<unsigned char>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

float Pcm::Seconds() const {
  if (sampleRate <= 0 || channels <= 0) return 0.0f;
  return static_cast<float>(samples.size() / static_cast<size_t>(channels)) / static_cast<float>(sampleRate);
}

const std::vector<std::string>& ClipNames() {
  static const std::vector<std::string> NAMES = {
      "menuTheme",         "mapTheme",           "gameplayTheme",    "click",   "playerExplode",  "chopGoingLoop",
      "enemyShootSinger",  "enemyShootSpread",   "enemyShootRocket", "rescue",  "getCoin",        "explodeTower",
      "enemySmallExplode", "enemyMediumExplode", "shootHitEnemy",    "victory", "levelMapSelect", "needToUnlock",
      "nextStep",          "hangarUpdate",       "takeDamage"};
  return NAMES;
}

std::string RecipePath(const std::string& name, const std::string& assetsDir) {
  std::string dir = assetsDir.empty() ? std::string(".") : assetsDir;
  if (dir.back() == '/') dir.pop_back();
  std::string nested = dir + "/sound/" + name + ".txt";
  if (std::ifstream(nested).good()) return nested;
  std::string flat = dir + "/" + name + ".txt";
  if (std::ifstream(flat).good()) return flat;
  return nested;
}

bool RenderText(const std::string& text, const std::string& fileLabel, Pcm& out, std::string& error) {
  Recipe recipe;
  if (!ParseRecipe(text, fileLabel, recipe, error)) return false;
  return recipe.music ? RenderMusic(recipe, fileLabel, out, error) : RenderEffect(recipe, fileLabel, out, error);
}

bool Render(const std::string& name, const std::string& assetsDir, Pcm& out, std::string& error) {
  if (!ValidName(name)) {
    error = "'" + name + "' is not a clip name (letters, digits, _ and - only)";
    return false;
  }
  const std::string path = RecipePath(name, assetsDir);
  std::string text;
  if (!ReadFile(path, text)) {
    error = path + ":0: cannot open the recipe of '" + name + "'";
    return false;
  }
  return RenderText(text, path, out, error);
}

uint64_t RecipeHash(const std::string& name, const std::string& assetsDir) {
  // FNV-1a: tiny, and the same on every platform and run.
  uint64_t h = 0xCBF29CE484222325ull;
  auto feed = [&h](const std::string& s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 0x100000001B3ull;
    }
  };
  feed("rotorstrike-synth-" + std::to_string(SYNTH_VERSION) + ":" + name + ":");
  std::string text;
  if (ValidName(name) && ReadFile(RecipePath(name, assetsDir), text))
    feed(text);
  else
    feed("<missing>");
  return h;
}

bool WriteWav(const Pcm& pcm, const std::string& path, std::string& error) {
  if (pcm.channels <= 0 || pcm.sampleRate <= 0 || pcm.samples.size() % static_cast<size_t>(pcm.channels) != 0) {
    error = path + ": not a valid PCM buffer";
    return false;
  }
  const uint32_t dataBytes = static_cast<uint32_t>(pcm.samples.size() * 2);
  std::vector<unsigned char> b;
  b.reserve(44 + dataBytes);
  const char* riff = "RIFF";
  b.insert(b.end(), riff, riff + 4);
  PutLe(b, 36 + dataBytes, 4);
  const char* wavefmt = "WAVEfmt ";
  b.insert(b.end(), wavefmt, wavefmt + 8);
  PutLe(b, 16, 4);
  PutLe(b, 1, 2);  // PCM
  PutLe(b, static_cast<uint32_t>(pcm.channels), 2);
  PutLe(b, static_cast<uint32_t>(pcm.sampleRate), 4);
  PutLe(b, static_cast<uint32_t>(pcm.sampleRate * pcm.channels * 2), 4);
  PutLe(b, static_cast<uint32_t>(pcm.channels * 2), 2);
  PutLe(b, 16, 2);
  const char* data = "data";
  b.insert(b.end(), data, data + 4);
  PutLe(b, dataBytes, 4);
  for (int16_t s : pcm.samples) PutLe(b, static_cast<uint16_t>(s), 2);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) {
    error = path + ": cannot open for writing";
    return false;
  }
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  f.close();  // the last bytes may only fail here (a full disk)
  if (!f) {
    error = path + ": write failed";
    return false;
  }
  return true;
}

}  // namespace synth
