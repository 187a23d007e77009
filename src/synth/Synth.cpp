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
const uint64_t SYNTH_VERSION = 2;
const float SILENCE_DB = -80.0f;
const float CAP_FADE_SECONDS = 0.005f;

struct Bus {
  std::vector<float> left;
  std::vector<float> right;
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

const size_t BLOCK = 1024;
// A voice heard more than once in a lap is rendered once and kept until its last use there, when
// it is short: drum hits and short notes repeat a lot, while long pads and melody notes rarely
// repeat exactly and would hold megabytes.
const size_t CACHE_FRAMES = SAMPLE_RATE / 4;

// One sounding of a voice in a lap of the clip: where it starts, how long it rings, its gains.
struct Hit {
  int def;
  int64_t at;
  size_t length;
  float gl, gr;
  size_t order;  // mixing order: every sample sums its voices in the same order, however it is sliced
};

struct VoiceDef {
  const LayerDef* layer = nullptr;
  VoiceParams params;
  size_t length = 0;
  int perLap = 0;  // soundings in one lap
  int ahead = 0;   // soundings of the current lap not started yet
  int live = 0;    // soundings playing now
  bool cached = false;
  // A cached voice is rendered as far as its first sounding has got, and kept to its last use.
  std::vector<float> buffer;
  std::unique_ptr<Voice> voice;
  size_t rendered = 0;
};

struct Playing {
  size_t hit;
  int64_t at;                    // where this sounding starts in the clip, laps included
  uint64_t order;                // lap, then the hit's order
  std::unique_ptr<Voice> voice;  // null for a cached voice
};

// Constant-power pan keeps a centred voice as loud as a panned one.
void PanGains(float gain, float pan, float& gl, float& gr) {
  const float angle = (pan + 1.0f) * 0.785398163f;
  gl = gain * std::cos(angle) * 1.41421356f;
  gr = gain * std::sin(angle) * 1.41421356f;
}

}  // namespace

struct ClipRender::Impl {
  Recipe recipe;
  std::string label;
  std::vector<VoiceDef> defs;
  std::vector<Hit> hits;  // one lap, by start
  size_t nextHit = 0;
  uint64_t lap = 0;
  std::vector<Playing> playing;  // by mixing order
  std::vector<std::unique_ptr<Voice>> spare;
  size_t total = 0, pos = 0;
  size_t loopLength = 0;  // effects: what Finish folds; music: one lap
  size_t keepFrom = 0;    // a loop rendered whole: the laps before this one only warm it up
  bool ring = false;      // a loop streamed for ever
  bool done = false, allocated = false;
  Bus bus;                            // effects
  std::shared_ptr<PcmStream> stream;  // music
  float levelGain = 1.0f, peakScale = 1.0f, satNorm = 1.0f;
  int loudest = 0;
  float mixPeak = 0.0f;  // music: the mix at its level, before the master
  size_t lastLoud = 0;
  std::vector<float> l, r, tmp;
  size_t scratch = 0, peakScratch = 0;

  void Count(long bytes) {
    scratch = static_cast<size_t>(static_cast<long>(scratch) + bytes);
    peakScratch = std::max(peakScratch, scratch);
  }

  void AddHit(int def, int64_t at, float gain, float pan) {
    if (gain == 0.0f) return;
    Hit h{def, at, defs[static_cast<size_t>(def)].length, 0, 0, hits.size()};
    PanGains(gain, pan, h.gl, h.gr);
    hits.push_back(h);
    defs[static_cast<size_t>(def)].perLap++;
  }

  void PlanEffect() {
    const Recipe& rc = recipe;
    for (size_t li = 0; li < rc.layers.size(); ++li) {
      const LayerDef& ly = rc.layers[li];
      const size_t noteCount = ly.notes.empty() ? 1 : ly.notes.size();
      for (int rep = 0; rep < ly.repeatCount; ++rep) {
        for (size_t k = 0; k < noteCount; ++k) {
          const float semis = rep * ly.repeatSemis + (ly.notes.empty() ? 0.0f : ly.notes[k]);
          const double at =
              ly.start + rep * static_cast<double>(ly.repeatEvery) + k * static_cast<double>(ly.notesEvery);
          VoiceDef d;
          d.layer = &ly;
          d.params.noteFreq = 440.0f;
          d.params.pitchRatio = std::pow(2.0f, semis / 12.0f);
          d.params.gate = ly.dur;
          d.params.seed = MixSeed(rc.seed, static_cast<uint32_t>(li) * 7919u + static_cast<uint32_t>(rep) * 131u +
                                               static_cast<uint32_t>(k));
          d.length = VoiceLength(ly, d.params);
          defs.push_back(std::move(d));
          AddHit(static_cast<int>(defs.size() - 1), static_cast<int64_t>(ToSamples(at)),
                 DbToGain(ly.gainDb + rep * ly.repeatGainDb), ly.pan);
        }
      }
    }
    for (const Hit& h : hits) total = std::max(total, static_cast<size_t>(h.at) + h.length);
    loopLength = ToSamples(rc.length);
  }

  void PlanMusic() {
    const Recipe& rc = recipe;
    const double stepSeconds = 60.0 / (rc.tempo * rc.stepsPerBeat);
    std::map<uint64_t, int> byKey;
    int stepAt = 0;
    for (const SongEntry& e : rc.song) {
      int entryLength = 0;
      for (const SongPart& part : e.parts) {
        const PatternDef& p = rc.patterns[part.pattern];
        entryLength = std::max(entryLength, p.length);
        for (const NoteEvent& ev : p.events) {
          const InstrumentDef& inst = rc.instruments[ev.instrument];
          const int midi = std::clamp(ev.midi + part.transpose, 0, 127);
          const int step = stepAt + ev.step;
          double t = step * stepSeconds;
          if (step % 2 == 1) t += rc.swing * stepSeconds;
          for (size_t li = 0; li < inst.layers.size(); ++li) {
            const LayerDef& ly = inst.layers[li];
            // A song repeats itself a lot: the same note on the same instrument is one voice.
            const uint64_t key = (static_cast<uint64_t>(ev.instrument) << 40) | (static_cast<uint64_t>(li) << 32) |
                                 (static_cast<uint64_t>(midi) << 16) | static_cast<uint64_t>(ev.lengthSteps);
            auto it = byKey.find(key);
            if (it == byKey.end()) {
              VoiceDef d;
              d.layer = &ly;
              d.params.noteFreq = MidiToFreq(midi);
              d.params.pitchRatio = 1.0f;
              d.params.gate = static_cast<float>(ev.lengthSteps * stepSeconds);
              d.params.seed = MixSeed(rc.seed, static_cast<uint32_t>(key ^ (key >> 29)));
              d.length = VoiceLength(ly, d.params);
              defs.push_back(std::move(d));
              it = byKey.emplace(key, static_cast<int>(defs.size() - 1)).first;
            }
            AddHit(it->second, static_cast<int64_t>(ToSamples(t)), DbToGain(ly.gainDb) * ev.velocity, ly.pan);
          }
        }
      }
      stepAt += entryLength;
    }
    size_t end = 0;
    for (const Hit& h : hits) end = std::max(end, static_cast<size_t>(h.at) + h.length);
    if (rc.loop) {
      // Notes ringing past a loop's end sound over the start of the next lap. Rendered whole, a
      // loop is rendered until those tails are all in, and the last lap is the clip: it starts as
      // every lap after the first does, so the seam is seamless.
      loopLength = ToSamples(stepAt * stepSeconds);
      const size_t warm = loopLength > 0 && end > loopLength ? (end - 1) / loopLength : 0;
      keepFrom = warm * loopLength;
      total = keepFrom + loopLength;
    } else {
      total = loopLength = end;
    }
    for (VoiceDef& d : defs) d.cached = d.perLap > 1 && d.length <= CACHE_FRAMES;

    levelGain = DbToGain(rc.levelDb);
    satNorm = rc.saturate > 0.0f ? 1.0f / SoftClip(rc.saturate) : 1.0f;
    peakScale = DbToGain(rc.peakDb) * 32767.0f;
    stream = std::make_shared<PcmStream>();
    stream->loop = rc.loop;
    stream->frames = loopLength;
    stream->capacity = loopLength;
  }

  void Plan() {
    if (recipe.music)
      PlanMusic();
    else
      PlanEffect();
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.at < b.at; });
    for (VoiceDef& d : defs) d.ahead = d.perLap;
    l.resize(BLOCK);
    r.resize(BLOCK);
    tmp.resize(BLOCK);
    done = total == 0;
  }

  void Allocate() {
    allocated = true;
    if (!recipe.music) {
      bus.left.assign(total, 0.0f);
      bus.right.assign(total, 0.0f);
      return;
    }
    stream->samples.resize(stream->capacity * 2);
  }

  std::unique_ptr<Voice> NewVoice() {
    if (spare.empty()) return std::make_unique<Voice>();
    std::unique_ptr<Voice> v = std::move(spare.back());
    spare.pop_back();
    return v;
  }

  void Start(size_t index, int64_t at) {
    const Hit& h = hits[index];
    VoiceDef& d = defs[static_cast<size_t>(h.def)];
    d.ahead--;
    d.live++;
    Playing p{index, at, lap * hits.size() + h.order, nullptr};
    if (d.cached) {
      if (!d.voice) {
        d.voice = NewVoice();
        d.voice->Start(*d.layer, d.params);
        d.buffer.assign(d.length, 0.0f);
        d.rendered = 0;
        Count(static_cast<long>(d.buffer.capacity() * sizeof(float)));
      }
    } else {
      p.voice = NewVoice();
      p.voice->Start(*d.layer, d.params);
    }
    // Mixing order is planning order, so a voice started later may still be summed earlier.
    auto where = std::upper_bound(playing.begin(), playing.end(), p.order,
                                  [](uint64_t order, const Playing& q) { return order < q.order; });
    playing.insert(where, std::move(p));
  }

  // Samples [from, to) of a cached voice, rendered now if no sounding of it has got that far.
  const float* Cached(VoiceDef& d, size_t from, size_t to) {
    if (d.rendered < to) {
      d.voice->Render(d.buffer.data() + d.rendered, to - d.rendered);
      d.rendered = to;
    }
    return d.buffer.data() + from;
  }

  void Finished(Playing& p) {
    VoiceDef& d = defs[static_cast<size_t>(hits[p.hit].def)];
    if (p.voice) spare.push_back(std::move(p.voice));
    if (--d.live == 0 && d.ahead == 0 && d.voice) {
      Count(-static_cast<long>(d.buffer.capacity() * sizeof(float)));
      std::vector<float>().swap(d.buffer);
      spare.push_back(std::move(d.voice));
    }
  }

  void StartUpTo(size_t b) {
    while (!hits.empty()) {
      if (nextHit == hits.size()) {
        if (!recipe.music || !recipe.loop) return;  // an effect's loop is folded whole by Finish
        nextHit = 0;                                // the next lap
        ++lap;
        for (VoiceDef& d : defs) d.ahead = d.perLap;
      }
      const int64_t at = hits[nextHit].at + static_cast<int64_t>(lap * loopLength);
      if (at >= static_cast<int64_t>(b)) return;
      Start(nextHit++, at);
    }
  }

  void Block(size_t n) {
    const size_t a = pos, b = pos + n;
    StartUpTo(b);
    std::fill(l.begin(), l.begin() + static_cast<long>(n), 0.0f);
    std::fill(r.begin(), r.begin() + static_cast<long>(n), 0.0f);
    for (Playing& p : playing) {
      const Hit& h = hits[p.hit];
      const int64_t end = p.at + static_cast<int64_t>(h.length);
      const size_t lo = static_cast<size_t>(std::max<int64_t>(static_cast<int64_t>(a), p.at));
      const size_t hi = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(b), end));
      if (hi <= lo) continue;
      const float* v = nullptr;
      if (p.voice) {
        p.voice->Render(tmp.data(), hi - lo);
        v = tmp.data();
      } else {
        const size_t from = lo - static_cast<size_t>(p.at);
        v = Cached(defs[static_cast<size_t>(h.def)], from, from + (hi - lo));
      }
      float* dl = l.data() + (lo - a);
      float* dr = r.data() + (lo - a);
      for (size_t i = 0; i < hi - lo; ++i) {
        dl[i] += v[i] * h.gl;
        dr[i] += v[i] * h.gr;
      }
    }
    size_t kept = 0;
    for (size_t i = 0; i < playing.size(); ++i) {
      if (playing[i].at + static_cast<int64_t>(hits[playing[i].hit].length) <= static_cast<int64_t>(b))
        Finished(playing[i]);
      else
        playing[kept++] = std::move(playing[i]);
    }
    playing.resize(kept);
    if (recipe.music) {
      Master(a, n);
    } else {
      std::copy(l.begin(), l.begin() + static_cast<long>(n), bus.left.begin() + static_cast<long>(a));
      std::copy(r.begin(), r.begin() + static_cast<long>(n), bus.right.begin() + static_cast<long>(a));
    }
    pos = b;
    if (recipe.music) stream->written.store(pos, std::memory_order_release);
  }

  // Music is not scaled to its peak (that would take a second pass over the whole song): the mix
  // is set by the recipe's `level`, softly saturated, and a mix at full level lands on `peak`.
  void Master(size_t a, size_t n) {
    const float sat = recipe.saturate;
    const size_t capacity = stream->capacity;
    for (size_t i = 0; i < n; ++i) {
      const size_t f = a + i;
      float x = l[i] * levelGain, y = r[i] * levelGain;
      const bool kept = f >= keepFrom;
      if (kept) {
        mixPeak = std::max(mixPeak, std::max(std::fabs(x), std::fabs(y)));
        if (std::fabs(x) > 1e-4f || std::fabs(y) > 1e-4f) lastLoud = f + 1;
      }
      if (sat > 0.0f) {
        x = SoftClip(x * sat) * satNorm;
        y = SoftClip(y * sat) * satNorm;
      }
      const long sl = std::clamp(std::lrint(x * peakScale), -32767L, 32767L);
      const long sr = std::clamp(std::lrint(y * peakScale), -32767L, 32767L);
      if (kept) loudest = std::max(loudest, static_cast<int>(std::max(std::labs(sl), std::labs(sr))));
      int16_t* out = &stream->samples[2 * (f % capacity)];
      out[0] = static_cast<int16_t>(sl);
      out[1] = static_cast<int16_t>(sr);
    }
  }
};

ClipRender::ClipRender() = default;
ClipRender::~ClipRender() = default;
ClipRender::ClipRender(ClipRender&&) noexcept = default;
ClipRender& ClipRender::operator=(ClipRender&&) noexcept = default;

bool ClipRender::BeginText(const std::string& text, const std::string& fileLabel, std::string& error) {
  impl_ = std::make_unique<Impl>();
  impl_->label = fileLabel;
  if (!ParseRecipe(text, fileLabel, impl_->recipe, error)) {
    impl_.reset();
    return false;
  }
  impl_->Plan();
  return true;
}

bool ClipRender::RenderAhead(size_t ringFrames) {
  if (!impl_ || !impl_->recipe.music || impl_->allocated || ringFrames == 0) return false;
  Impl& m = *impl_;
  m.ring = true;
  m.keepFrom = 0;
  if (m.recipe.loop) {
    m.total = SIZE_MAX;
    m.stream->capacity = ringFrames;
  } else {
    m.stream->capacity = std::max<size_t>(1, std::min(ringFrames, m.total));  // a short piece needs no more
  }
  return true;
}

size_t ClipRender::Render(size_t frames) {
  if (!impl_ || impl_->done) return 0;
  Impl& m = *impl_;
  if (!m.allocated) m.Allocate();
  size_t rendered = 0;
  while (rendered < frames && m.pos < m.total) {
    size_t n = std::min({BLOCK, frames - rendered, m.total - m.pos});
    if (m.ring) {
      // Never further ahead of the player than the ring holds.
      const size_t played = m.stream->played.load(std::memory_order_acquire);
      n = std::min(n, played + m.stream->capacity - std::min(m.pos, played + m.stream->capacity));
      if (n == 0) break;
    }
    m.Block(n);
    rendered += n;
  }
  if (m.pos >= m.total) {
    m.done = true;
    m.playing.clear();
    m.spare.clear();
    m.defs.clear();
    m.scratch = 0;
  }
  return rendered;
}

bool ClipRender::Done() const {
  return !impl_ || impl_->done;
}
bool ClipRender::Music() const {
  return impl_ && impl_->recipe.music;
}
bool ClipRender::Loop() const {
  return impl_ && impl_->recipe.loop;
}
size_t ClipRender::Frames() const {
  return impl_ ? impl_->total : 0;
}
std::shared_ptr<PcmStream> ClipRender::Stream() const {
  return impl_ ? impl_->stream : nullptr;
}
size_t ClipRender::ScratchBytes() const {
  return impl_ ? impl_->scratch : 0;
}
size_t ClipRender::PeakScratchBytes() const {
  return impl_ ? impl_->peakScratch : 0;
}
float ClipRender::MixPeakDb() const {
  return 20.0f * std::log10(std::max(impl_ ? impl_->mixPeak : 0.0f, 1e-9f));
}

bool ClipRender::Take(Pcm& out, std::string& error) {
  if (!impl_) {
    error = "nothing was rendered";
    return false;
  }
  Impl& m = *impl_;
  if (!m.done || m.ring) {
    error = m.label + (m.ring ? ": rendered ahead, played as it went: nothing is kept to take" : ": not rendered yet");
    return false;
  }
  if (!m.recipe.music) return Finish(m.recipe, m.bus, m.loopLength, m.label, out, error);
  if (m.loudest == 0 || (!m.recipe.loop && m.lastLoud == 0)) {
    error = m.label + ": renders silence";
    return false;
  }
  out = Pcm();
  out.sampleRate = SAMPLE_RATE;
  out.channels = 2;
  out.loop = m.recipe.loop;
  // A one-shot ends with its last sound; a loop is its last lap, which the ring holds in order.
  const size_t frames = m.recipe.loop ? m.loopLength : m.lastLoud;
  out.samples.assign(m.stream->samples.begin(), m.stream->samples.begin() + static_cast<long>(2 * frames));
  m.stream.reset();
  return true;
}

float Pcm::Seconds() const {
  if (sampleRate <= 0 || channels <= 0) return 0.0f;
  const size_t frames = samples.size() / static_cast<size_t>(channels);  // whole frames only
  return static_cast<float>(frames) / static_cast<float>(sampleRate);
}

const std::vector<std::string>& ClipNames() {
  static const std::vector<std::string> NAMES = {
      "menuTheme",         "mapTheme",           "gameplayTheme",    "click",       "playerExplode",  "chopGoingLoop",
      "enemyShootSinger",  "enemyShootSpread",   "enemyShootRocket", "rescue",      "getCoin",        "explodeTower",
      "enemySmallExplode", "enemyMediumExplode", "shootHitEnemy",    "victory",     "levelMapSelect", "needToUnlock",
      "nextStep",          "hangarUpdate",       "takeDamage",       "playerShoot", "lowHealth",      "missionFailed"};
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

bool ClipRender::Begin(const std::string& name, const std::string& assetsDir, std::string& error) {
  impl_.reset();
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
  return BeginText(text, path, error);
}

bool RenderText(const std::string& text, const std::string& fileLabel, Pcm& out, std::string& error) {
  ClipRender job;
  if (!job.BeginText(text, fileLabel, error)) return false;
  while (job.Render(SIZE_MAX) > 0) {
  }
  return job.Take(out, error);
}

bool Render(const std::string& name, const std::string& assetsDir, Pcm& out, std::string& error) {
  ClipRender job;
  if (!job.Begin(name, assetsDir, error)) return false;
  while (job.Render(SIZE_MAX) > 0) {
  }
  return job.Take(out, error);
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
