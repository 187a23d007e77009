/*
 * Turns the text of a sound recipe, an effect or a piece of music, into a filled Recipe, or stops
 * at the first mistake with a message. Each line is cut into words; its first word either sets
 * something for the whole recipe, opens a block, or is handed to the block that is open. Some work
 * has to wait: pattern rows are held until ClosePattern knows the longest one, and song and
 * section lines until Finish, when the patterns they name are known. The current line number is
 * shared state that every error message reads, so delayed steps set it back to the line they are
 * working on.
 */
#include "synth/Recipe.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>

namespace synth {
namespace {

const float MAX_SECONDS = 120.0f;
// Music is held whole while it plays, so a song may not run on for ever.
const double MAX_SONG_SECONDS = 180.0;

// Walks the recipe line by line; every error carries "file:line:" so a typo in a score is found at once.
class Parser {
 public:
  Parser(const std::string& label, Recipe& recipe) : label_(label), recipe_(recipe) {}

  // Reads the text in one pass: strip the comment, split into words, demand the header first, then
  // give each line to Line. Finish does the checks that need the whole text.
  bool Run(const std::string& text, std::string& error) {
    std::istringstream in(text);
    std::string line;
    bool headerSeen = false;
    while (std::getline(in, line)) {
      ++lineNo_;
      // '#' opens a comment only at the start of a word, so sharps like F#4 stay notes.
      for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
          line.erase(i);
          break;
        }
      }
      tokens_.clear();
      std::istringstream ls(line);
      std::string t;
      // Splitting on white space also swallows the carriage return of a Windows line ending.
      while (ls >> t) {
        // Bar lines are for the eye only. They are dropped here, so they count neither as steps of
        // a pattern row nor as values of a setting.
        if (t != "|") tokens_.push_back(t);
      }
      if (tokens_.empty()) continue;
      if (!headerSeen) {
        if (tokens_[0] == "effect" || tokens_[0] == "music") {
          recipe_.music = tokens_[0] == "music";
          headerSeen = true;
          if (tokens_.size() != 1) return Fail("'" + tokens_[0] + "' takes no arguments", error);
          continue;
        }
        return Fail("a recipe starts with 'effect' or 'music', got '" + tokens_[0] + "'", error);
      }
      if (!Line(error)) return false;
    }
    if (!headerSeen) {
      lineNo_ = 1;
      return Fail("empty recipe: it must start with 'effect' or 'music'", error);
    }
    return Finish(error);
  }

 private:
  // Decides who gets a line that starts with none of the general keywords: LAYER sends it to
  // LayerLine (an instrument's layers included), PATTERN to PatternRow, and at TOP it is an error.
  enum class Block { TOP, LAYER, PATTERN };

  // Returns false in every case so that callers can write `return Fail(...)`. The message takes
  // its line from lineNo_, which must therefore be right before the call.
  bool Fail(const std::string& msg, std::string& error) const {
    error = label_ + ":" + std::to_string(lineNo_) + ": " + msg;
    return false;
  }

  bool Number(size_t i, float& v, std::string& error) const {
    if (i >= tokens_.size()) return Fail("'" + tokens_[0] + "' is missing a number", error);
    const std::string& s = tokens_[i];
    char* end = nullptr;
    // strtod sets errno on a value out of range, such as 1e999, but never clears it, so an old
    // error would otherwise condemn a good number.
    errno = 0;
    double d = std::strtod(s.c_str(), &end);
    // The whole word has to be used up: "12x" stops at the x and is refused.
    if (end == s.c_str() || *end != '\0' || errno != 0)
      return Fail("'" + tokens_[0] + "' expects a number, got '" + s + "'", error);
    v = static_cast<float>(d);
    return true;
  }

  bool Positive(size_t i, float& v, std::string& error) const {
    if (!Number(i, v, error)) return false;
    if (v <= 0.0f) return Fail("'" + tokens_[0] + "' needs a value above 0, got '" + tokens_[i] + "'", error);
    return true;
  }

  bool NonNegative(size_t i, float& v, std::string& error) const {
    if (!Number(i, v, error)) return false;
    if (v < 0.0f) return Fail("'" + tokens_[0] + "' needs a value of 0 or more, got '" + tokens_[i] + "'", error);
    return true;
  }

  // `expected` counts the keyword as well, hence the minus one in the message: `peak -3` is
  // checked with 2 and takes one value.
  bool Count(size_t expected, std::string& error) const {
    if (tokens_.size() != expected)
      return Fail("'" + tokens_[0] + "' takes " + std::to_string(expected - 1) + " value(s), got " +
                      std::to_string(tokens_.size() - 1),
                  error);
    return true;
  }

  // VALUE [-> VALUE TIME [lin|exp]] starting at token i; returns the index after it.
  bool ParseSweep(size_t i, Sweep& s, size_t& next, std::string& error) const {
    // Both ends must be above 0, since an exponential glide works by ratio and could neither start
    // from nor arrive at 0.
    if (!Positive(i, s.from, error)) return false;
    // Without an arrow the value simply holds: both ends are equal and the time is 0.
    s.to = s.from;
    s.time = 0.0f;
    s.exponential = true;
    next = i + 1;
    if (next < tokens_.size() && tokens_[next] == "->") {
      // For `freq 440 -> 110 0.3 lin`, starting at word 1, the target is word 3, the time word 4,
      // and `next` ends at 6, the number of words. Callers compare the two to catch leftovers.
      if (!Positive(next + 1, s.to, error) || !NonNegative(next + 2, s.time, error)) return false;
      next += 3;
      if (next < tokens_.size() && (tokens_[next] == "lin" || tokens_[next] == "exp")) {
        s.exponential = tokens_[next] == "exp";
        ++next;
      }
    }
    return true;
  }

  static bool ParseWave(const std::string& s, Wave& w) {
    static const struct {
      const char* name;
      Wave wave;
    } WAVES[] = {{"sine", Wave::SINE},
                 {"square", Wave::SQUARE},
                 {"saw", Wave::SAW},
                 {"triangle", Wave::TRIANGLE},
                 {"noise", Wave::NOISE}};
    for (const auto& e : WAVES) {
      if (s == e.name) {
        w = e.wave;
        return true;
      }
    }
    return false;
  }

  static bool ParseFilterType(const std::string& s, FilterType& f) {
    static const struct {
      const char* name;
      FilterType type;
    } TYPES[] = {{"lowpass", FilterType::LOWPASS},
                 {"highpass", FilterType::HIGHPASS},
                 {"bandpass", FilterType::BANDPASS},
                 {"lowpass1", FilterType::LOWPASS1},
                 {"highpass1", FilterType::HIGHPASS1}};
    for (const auto& e : TYPES) {
      if (s == e.name) {
        f = e.type;
        return true;
      }
    }
    return false;
  }

  // Words that may not name an instrument or a section. Line tests its keywords before it looks at
  // the open block, so a row for an instrument called `tempo` would be read as a tempo setting.
  static bool IsKeyword(const std::string& s) {
    static const char* WORDS[] = {"effect", "music", "layer",    "instrument", "pattern", "song",  "section",
                                  "peak",   "loop",  "length",   "seed",       "level",   "tempo", "beat",
                                  "swing",  "x",     "saturate", "X",          "o"};
    for (const char* w : WORDS) {
      if (s == w) return true;
    }
    return false;
  }

  bool MusicOnly(std::string& error) const {
    if (!recipe_.music) return Fail("'" + tokens_[0] + "' belongs in a 'music' recipe", error);
    return true;
  }

  // General settings are tried first and leave block_ alone, so a `seed` or `peak` line between
  // two pattern rows does not end the pattern.
  bool Line(std::string& error) {
    const std::string& key = tokens_[0];
    if (key == "peak") {
      if (!Count(2, error) || !Number(1, recipe_.peakDb, error)) return false;
      if (recipe_.peakDb > 0.0f || recipe_.peakDb < -60.0f)
        return Fail("'peak' is in dBFS between -60 and 0, got '" + tokens_[1] + "'", error);
      return true;
    }
    if (key == "loop") {
      if (!Count(2, error)) return false;
      if (tokens_[1] != "on" && tokens_[1] != "off") return Fail("'loop' is 'on' or 'off'", error);
      recipe_.loop = tokens_[1] == "on";
      return true;
    }
    if (key == "length") return Count(2, error) && Positive(1, recipe_.length, error);
    if (key == "seed") {
      float v = 0.0f;
      if (!Count(2, error) || !NonNegative(1, v, error)) return false;
      // The value passes through a float and loses its fraction: 7.9 gives seed 7.
      recipe_.seed = static_cast<uint32_t>(v);
      return true;
    }
    if (key == "saturate") return Count(2, error) && NonNegative(1, recipe_.saturate, error);
    if (key == "level") return MusicOnly(error) && Count(2, error) && Number(1, recipe_.levelDb, error);
    if (key == "tempo") {
      if (!MusicOnly(error) || !Count(2, error) || !Positive(1, recipe_.tempo, error)) return false;
      if (recipe_.tempo < 20.0f || recipe_.tempo > 400.0f) return Fail("'tempo' is 20 to 400 BPM", error);
      return true;
    }
    if (key == "beat") {
      float v = 0.0f;
      if (!MusicOnly(error) || !Count(2, error) || !Positive(1, v, error)) return false;
      // The fraction is cut before the range is checked, so 0.5 becomes 0 and is refused, while
      // 16.9 becomes 16 and passes.
      recipe_.stepsPerBeat = static_cast<int>(v);
      if (recipe_.stepsPerBeat < 1 || recipe_.stepsPerBeat > 16) return Fail("'beat' is 1 to 16 steps", error);
      return true;
    }
    if (key == "swing") {
      if (!MusicOnly(error) || !Count(2, error) || !NonNegative(1, recipe_.swing, error)) return false;
      if (recipe_.swing >= 0.5f) return Fail("'swing' is a fraction of a step below 0.5", error);
      return true;
    }
    if (key == "layer") {
      // The name is allowed as a label for whoever reads the recipe; it is not stored.
      if (tokens_.size() > 2) return Fail("'layer' takes at most a name", error);
      if (recipe_.music) {
        if (recipe_.instruments.empty() || block_ != Block::LAYER)
          return Fail("in music, 'layer' adds a layer to the instrument above it", error);
        recipe_.instruments.back().layers.emplace_back();
        // Adding to the vector may move its elements, so the pointer is taken afresh after each
        // addition and never kept across one.
        layer_ = &recipe_.instruments.back().layers.back();
      } else {
        recipe_.layers.emplace_back();
        layer_ = &recipe_.layers.back();
      }
      block_ = Block::LAYER;
      return true;
    }
    if (key == "instrument") {
      if (!MusicOnly(error) || !Count(2, error)) return false;
      if (IsKeyword(tokens_[1])) return Fail("'" + tokens_[1] + "' is a keyword, not an instrument name", error);
      if (FindInstrument(tokens_[1]) >= 0) return Fail("instrument '" + tokens_[1] + "' is defined twice", error);
      recipe_.instruments.emplace_back();
      recipe_.instruments.back().name = tokens_[1];
      // An instrument starts with one layer already in place, so its settings can follow directly.
      // A `layer` line below it begins the second.
      recipe_.instruments.back().layers.emplace_back();
      layer_ = &recipe_.instruments.back().layers.back();
      block_ = Block::LAYER;
      return true;
    }
    if (key == "pattern") {
      if (!MusicOnly(error) || !Count(2, error)) return false;
      if (FindPattern(tokens_[1]) >= 0) return Fail("pattern '" + tokens_[1] + "' is defined twice", error);
      // Has to come before the new pattern is added: ClosePattern writes into the last pattern in
      // the list and reads rows_, which is cleared just below.
      if (!ClosePattern(error)) return false;
      recipe_.patterns.emplace_back();
      recipe_.patterns.back().name = tokens_[1];
      rows_.clear();
      patternLine_ = lineNo_;
      block_ = Block::PATTERN;
      return true;
    }
    if (key == "song") {
      if (!MusicOnly(error) || !ClosePattern(error)) return false;
      block_ = Block::TOP;
      // Only stored for now, with its line number. ParseSong reads it after the last line, so a
      // song may name patterns that are written further down.
      songLines_.push_back({lineNo_, std::vector<std::string>(tokens_.begin() + 1, tokens_.end())});
      return true;
    }
    if (key == "section") {
      if (!MusicOnly(error) || !ClosePattern(error)) return false;
      // A name and at least one entry are required, so ParseSong can take the first stored word as
      // the name without checking.
      if (tokens_.size() < 3) return Fail("'section' is 'section NAME ENTRY...'", error);
      if (IsKeyword(tokens_[1])) return Fail("'" + tokens_[1] + "' is a keyword, not a section name", error);
      block_ = Block::TOP;
      sectionLines_.push_back({lineNo_, std::vector<std::string>(tokens_.begin() + 1, tokens_.end())});
      return true;
    }
    if (block_ == Block::LAYER) return LayerLine(error);
    if (block_ == Block::PATTERN) return PatternRow(error);
    // Only lines at TOP come this far. A known layer setting gets a hint about where it belongs
    // rather than being called unknown.
    if (IsLayerKey(key)) {
      return Fail(
          recipe_.music ? "'" + key + "' must follow an 'instrument' line" : "'" + key + "' must follow a 'layer' line",
          error);
    }
    return Fail("unknown keyword '" + key + "'", error);
  }

  // Serves only to word error messages; it reserves nothing. A setting added to LayerLine should
  // be listed here too, or it will be reported as unknown when it is misplaced.
  static bool IsLayerKey(const std::string& k) {
    static const char* KEYS[] = {"wave",  "duty", "freq",   "bend",    "env",     "filter", "drive",
                                 "crush", "gain", "pan",    "vibrato", "tremolo", "detune", "echo",
                                 "start", "dur",  "repeat", "notes",   "note"};
    for (const char* w : KEYS) {
      if (k == w) return true;
    }
    return false;
  }

  // Applies one setting to the newest layer. layer_ is set wherever block_ becomes LAYER, so it is
  // never null here. A later `gain` or `pan` replaces the earlier one, whereas `filter` lines add
  // up.
  bool LayerLine(std::string& error) {
    LayerDef& l = *layer_;
    const std::string& key = tokens_[0];
    if (key == "wave") {
      if (!Count(2, error)) return false;
      if (!ParseWave(tokens_[1], l.wave))
        return Fail("unknown wave '" + tokens_[1] + "' (sine, square, saw, triangle, noise)", error);
      return true;
    }
    if (key == "duty") {
      // Neither end is allowed, so a cycle always has both a high and a low part.
      if (!Count(2, error) || !Positive(1, l.duty, error)) return false;
      if (l.duty >= 1.0f) return Fail("'duty' is between 0 and 1", error);
      return true;
    }
    if (key == "freq") {
      size_t next = 0;
      if (!ParseSweep(1, l.freq, next, error)) return false;
      if (next != tokens_.size()) return Fail("unexpected '" + tokens_[next] + "' after 'freq'", error);
      l.hasFreq = true;
      return true;
    }
    // The bend may go down as well as up, so its size can be negative; its time cannot.
    if (key == "bend") return Count(3, error) && Number(1, l.bendSemis, error) && NonNegative(2, l.bendTime, error);
    if (key == "env") {
      if (tokens_.size() >= 2 && tokens_[1] == "adsr") {
        l.env.perc = false;
        if (!Count(6, error) || !NonNegative(2, l.env.attack, error) || !NonNegative(3, l.env.decay, error) ||
            !NonNegative(4, l.env.sustain, error) || !NonNegative(5, l.env.release, error))
          return false;
        if (l.env.sustain > 1.0f) return Fail("ADSR sustain is a level from 0 to 1", error);
        return true;
      }
      if (tokens_.size() >= 2 && tokens_[1] == "perc") {
        l.env.perc = true;
        // The decay must be above 0 here, whereas any stage of the ADSR form may be 0.
        return Count(4, error) && NonNegative(2, l.env.attack, error) && Positive(3, l.env.decay, error);
      }
      return Fail("'env' is 'adsr A D S R' or 'perc ATTACK DECAY'", error);
    }
    if (key == "filter") {
      // Built in a local and added only once the whole line has been accepted, so a faulty line
      // leaves the layer's filters as they were.
      FilterDef f;
      if (tokens_.size() < 3) return Fail("'filter' is 'filter TYPE CUTOFF [-> CUTOFF TIME] [q Q]'", error);
      if (!ParseFilterType(tokens_[1], f.type))
        return Fail("unknown filter '" + tokens_[1] + "' (lowpass, highpass, bandpass, lowpass1, highpass1)", error);
      size_t next = 0;
      if (!ParseSweep(2, f.cutoff, next, error)) return false;
      // For `filter lowpass 800 -> 200 0.5 q 2` the sweep ends at word 6, the `q`; its value is
      // word 7 and `next` becomes 8, the number of words.
      if (next < tokens_.size() && tokens_[next] == "q") {
        if (!Positive(next + 1, f.q, error)) return false;
        next += 2;
      }
      if (next != tokens_.size()) return Fail("unexpected '" + tokens_[next] + "' in 'filter'", error);
      if (l.filters.size() >= 4) return Fail("at most 4 filters per layer", error);
      l.filters.push_back(f);
      return true;
    }
    if (key == "drive") return Count(2, error) && NonNegative(1, l.drive, error);
    if (key == "crush") {
      float v = 0.0f;
      if (!Count(2, error) || !Positive(1, v, error)) return false;
      l.crush = static_cast<int>(v);
      return true;
    }
    if (key == "gain") return Count(2, error) && Number(1, l.gainDb, error);
    if (key == "pan") {
      if (!Count(2, error) || !Number(1, l.pan, error)) return false;
      if (l.pan < -1.0f || l.pan > 1.0f) return Fail("'pan' is from -1 (left) to 1 (right)", error);
      return true;
    }
    if (key == "vibrato")
      return Count(3, error) && NonNegative(1, l.vibratoRate, error) && NonNegative(2, l.vibratoSemis, error);
    if (key == "tremolo") {
      if (!Count(3, error) || !NonNegative(1, l.tremoloRate, error) || !NonNegative(2, l.tremoloDepth, error))
        return false;
      if (l.tremoloDepth > 1.0f) return Fail("tremolo depth is from 0 to 1", error);
      return true;
    }
    if (key == "detune") return Count(2, error) && NonNegative(1, l.detuneCents, error);
    if (key == "echo") {
      if (!Count(3, error) || !Positive(1, l.echoTime, error) || !NonNegative(2, l.echoFeedback, error)) return false;
      // Each pass round an echo is scaled by the feedback, so it has to stay below 1 for the tail
      // to die away.
      if (l.echoFeedback >= 0.95f) return Fail("echo feedback must stay below 0.95", error);
      return true;
    }
    if (key == "note") {
      if (!MusicOnly(error) || !Count(2, error)) return false;
      float vel = 0.0f;
      int midi = 0;
      if (!ParseNote(tokens_[1], midi, vel)) return Fail("'" + tokens_[1] + "' is not a note like C4 or F#2", error);
      // The note belongs to the instrument, not to the layer being described, and is what x, X and
      // o play in a pattern. Only the pitch is kept: an accent as in `C4!` is accepted but
      // dropped.
      recipe_.instruments.back().defaultNote = midi;
      return true;
    }
    if (key == "start" || key == "dur" || key == "repeat" || key == "notes") {
      if (recipe_.music) return Fail("'" + key + "' is for effects; in music the score decides", error);
      if (key == "start") return Count(2, error) && NonNegative(1, l.start, error) && Limit(l.start, error);
      if (key == "dur") return Count(2, error) && NonNegative(1, l.dur, error) && Limit(l.dur, error);
      if (key == "repeat") {
        // repeat COUNT EVERY [gain DB] [pitch SEMIS]
        float count = 0.0f;
        // There is no Count check because the options vary in number; Number itself reports a
        // missing value.
        if (!Positive(1, count, error) || !NonNegative(2, l.repeatEvery, error)) return false;
        l.repeatCount = static_cast<int>(count);
        if (l.repeatCount < 1 || l.repeatCount > 256) return Fail("'repeat' count is 1 to 256", error);
        size_t i = 3;
        // Options come as a word and its value, in either order. `repeat 4 0.1 gain -3` finds
        // `gain` at word 3, reads word 4 and ends at 5.
        while (i < tokens_.size()) {
          if (tokens_[i] == "gain") {
            if (!Number(i + 1, l.repeatGainDb, error)) return false;
          } else if (tokens_[i] == "pitch") {
            if (!Number(i + 1, l.repeatSemis, error)) return false;
          } else {
            return Fail("'repeat' is 'repeat COUNT EVERY [gain DB] [pitch SEMIS]'", error);
          }
          i += 2;
        }
        return true;
      }
      // notes S1 S2 ... every T
      l.notes.clear();
      size_t i = 1;
      for (; i < tokens_.size() && tokens_[i] != "every"; ++i) {
        float v = 0.0f;
        if (!Number(i, v, error)) return false;
        l.notes.push_back(v);
      }
      // The loop stopped at `every` or at the end of the line, and just one word may follow
      // `every`. In `notes 0 4 7 every 0.1` it stops at 4 and 4 + 2 is the 6 words there are;
      // without `every` the sum is too large.
      if (l.notes.empty() || i + 2 != tokens_.size())
        return Fail("'notes' is 'notes SEMITONES... every SECONDS'", error);
      return NonNegative(i + 1, l.notesEvery, error);
    }
    if (IsLayerKey(key)) return Fail("'" + key + "' is misplaced", error);
    return Fail("unknown layer setting '" + key + "'", error);
  }

  // Used for the `start` and `dur` of an effect's layer. Each is held to the limit by itself, not
  // their sum.
  bool Limit(float v, std::string& error) const {
    if (v > MAX_SECONDS) return Fail("'" + tokens_[0] + "' is longer than a clip may be", error);
    return true;
  }

  // C4 = 60, A4 = 69. Suffix ! accents, ? softens.
  static bool ParseNote(const std::string& s, int& midi, float& velocity) {
    // Indexed from A, but octaves turn over at C, which is why A and B hold the highest values.
    static const int SEMIS[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (s.size() < 2 || s[0] < 'A' || s[0] > 'G') return false;
    // Bb3 takes 11 for B, loses 1 for the flat, and gives (3 + 1) * 12 + 10 = 58. An accidental
    // may cross the octave: Cb4 is 59, the same key as B3.
    int n = SEMIS[s[0] - 'A'];
    size_t i = 1;
    if (s[i] == '#') {
      ++n;
      ++i;
    } else if (s[i] == 'b') {
      --n;
      ++i;
    }
    // Catches a name that ends after its accidental, such as "F#". The octave is a single digit,
    // so a second digit fails as a bad suffix below.
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    int octave = s[i] - '0';
    ++i;
    velocity = 0.8f;
    if (i < s.size()) {
      if (s[i] == '!')
        velocity = 1.0f;
      else if (s[i] == '?')
        velocity = 0.45f;
      else
        return false;
      ++i;
    }
    if (i != s.size()) return false;
    midi = (octave + 1) * 12 + n;
    // The upper bound is the one that bites: G9 is 127 and passes, G#9 is 128 and does not.
    return midi >= 0 && midi <= 127;
  }

  // Returns a position in the list, or -1. Note events store that position, so instruments must
  // not be reordered or removed once patterns refer to them.
  int FindInstrument(const std::string& n) const {
    for (size_t i = 0; i < recipe_.instruments.size(); ++i) {
      if (recipe_.instruments[i].name == n) return static_cast<int>(i);
    }
    return -1;
  }

  int FindPattern(const std::string& n) const {
    for (size_t i = 0; i < recipe_.patterns.size(); ++i) {
      if (recipe_.patterns[i].name == n) return static_cast<int>(i);
    }
    return -1;
  }

  // One line of a pattern as written. It remembers its own line number because its steps are
  // examined only when the pattern is closed.
  struct Row {
    int line = 0;
    int instrument = 0;
    std::vector<std::string> cells;
  };

  // Checks just the instrument, which must already be defined, and that there are steps. Several
  // rows may use the same instrument, which is how it plays chords.
  bool PatternRow(std::string& error) {
    int inst = FindInstrument(tokens_[0]);
    if (inst < 0) {
      if (IsLayerKey(tokens_[0])) return Fail("'" + tokens_[0] + "' inside a pattern: define instruments first", error);
      return Fail("unknown instrument '" + tokens_[0] + "' in pattern '" + recipe_.patterns.back().name + "'", error);
    }
    if (tokens_.size() < 2) return Fail("pattern row for '" + tokens_[0] + "' has no steps", error);
    rows_.push_back({lineNo_, inst, std::vector<std::string>(tokens_.begin() + 1, tokens_.end())});
    return true;
  }

  // Turns the rows into note events. A row shorter than the pattern repeats to fill it.
  bool ClosePattern(std::string& error) {
    // Lets callers close without asking whether a pattern is open; outside the pattern block
    // nothing happens.
    if (block_ != Block::PATTERN) return true;
    PatternDef& p = recipe_.patterns.back();
    int savedLine = lineNo_;
    if (rows_.empty()) {
      lineNo_ = patternLine_;
      return Fail("pattern '" + p.name + "' has no rows", error);
    }
    int length = 0;
    for (const Row& r : rows_) length = std::max(length, static_cast<int>(r.cells.size()));
    p.length = length;
    for (const Row& r : rows_) {
      lineNo_ = r.line;
      int n = static_cast<int>(r.cells.size());
      // In a 16-step pattern a row of 4 is played four times, while a row of 6 is refused because
      // its last round would be cut short. PatternRow guarantees at least one step, so n is never
      // 0.
      if (length % n != 0)
        return Fail("row of " + std::to_string(n) + " steps does not divide the pattern's " + std::to_string(length),
                    error);
      // An index and not a pointer, because adding events may move them.
      int open = -1;  // index in p.events of the note being held
      for (int s = 0; s < length; ++s) {
        const std::string& c = r.cells[s % n];
        if (s % n == 0) open = -1;  // repeats never tie across their own start
        if (c == ".") {
          open = -1;
        } else if (c == "-") {
          // A dash with no note to hold is silently a rest: in `C4 - . -` the first dash lengthens
          // the note by one step and the last does nothing.
          if (open >= 0) ++p.events[open].lengthSteps;
        } else {
          NoteEvent ev;
          ev.instrument = r.instrument;
          ev.step = s;
          if (c == "x" || c == "X" || c == "o") {
            ev.midi = recipe_.instruments[r.instrument].defaultNote;
            // The same three loudness levels as ParseNote gives to a plain note, `!` and `?`.
            ev.velocity = c == "X" ? 1.0f : (c == "o" ? 0.45f : 0.8f);
          } else if (!ParseNote(c, ev.midi, ev.velocity)) {
            return Fail("'" + c + "' is not a step: use a note (C4, F#2, Bb3, with ! or ?), x/X/o, - or .", error);
          }
          p.events.push_back(ev);
          open = static_cast<int>(p.events.size()) - 1;
        }
      }
    }
    // The line that closed the pattern may still have a mistake of its own to report, so its
    // number is put back.
    lineNo_ = savedLine;
    return true;
  }

  // One entry, PATTERN[^TRANSPOSE][+PATTERN...][*REPEAT] or SECTION[*REPEAT], appended to `out`.
  bool ParseEntry(const std::string& tokIn, std::vector<SongEntry>& out, std::string& error) {
    // `A^-12+B*2` is cut at the star first, so the repeat covers the whole entry: A twelve
    // semitones down together with B, played twice.
    std::string tok = tokIn;
    int repeat = 1;
    size_t star = tok.find('*');
    if (star != std::string::npos) {
      char* end = nullptr;
      long r = std::strtol(tok.c_str() + star + 1, &end, 10);
      // A star with nothing after it reads as 0 and is refused by the lower bound.
      if (*end != '\0' || r < 1 || r > 64) return Fail("bad repeat in song entry '" + tokIn + "'", error);
      repeat = static_cast<int>(r);
      tok.erase(star);
    }
    if (auto it = sections_.find(tok); it != sections_.end()) {
      // The section's entries are copied in, so the finished song holds only plain entries and
      // knows nothing of sections.
      for (int i = 0; i < repeat; ++i) out.insert(out.end(), it->second.begin(), it->second.end());
      return true;
    }
    SongEntry entry;
    size_t pos = 0;
    // `<=` lets a trailing plus produce one more, empty part, so `A+` fails as an unknown pattern
    // instead of passing as `A`.
    while (pos <= tok.size()) {
      // The plus sign always separates patterns, so an upward transpose is written without one:
      // `A^3`, not `A^+3`.
      size_t plus = tok.find('+', pos);
      std::string part = tok.substr(pos, plus == std::string::npos ? std::string::npos : plus - pos);
      SongPart sp;
      size_t caret = part.find('^');
      if (caret != std::string::npos) {
        char* end = nullptr;
        long tr = std::strtol(part.c_str() + caret + 1, &end, 10);
        // The size test is needed for a bare `A^`: strtol would return 0 with nothing left over,
        // which looks like a valid transpose.
        if (*end != '\0' || caret + 1 == part.size() || tr < -48 || tr > 48)
          return Fail("bad transpose in song entry '" + tokIn + "'", error);
        sp.transpose = static_cast<int>(tr);
        part.erase(caret);
      }
      sp.pattern = FindPattern(part);
      if (sp.pattern < 0) {
        if (sections_.count(part)) return Fail("section '" + part + "' cannot be combined with '+' or '^'", error);
        return Fail("song uses unknown pattern '" + part + "'", error);
      }
      entry.parts.push_back(sp);
      if (plus == std::string::npos) break;
      pos = plus + 1;
    }
    for (int i = 0; i < repeat; ++i) out.push_back(entry);
    return true;
  }

  // Sections first (a section is a named run of entries; more lines of one name extend it), then
  // the song, whose entries may name sections.
  bool ParseSong(std::string& error) {
    for (const auto& sl : sectionLines_) {
      lineNo_ = sl.first;
      const std::string& name = sl.second[0];
      // ParseEntry looks among the sections first, so a shared name would make the pattern
      // impossible to reach.
      if (FindPattern(name) >= 0) return Fail("'" + name + "' names both a pattern and a section", error);
      std::vector<SongEntry> entries;
      for (size_t i = 1; i < sl.second.size(); ++i) {
        if (sections_.count(sl.second[i])) return Fail("a section is made of patterns, not of sections", error);
        if (!ParseEntry(sl.second[i], entries, error)) return false;
      }
      // The first line of a name creates the section here and later ones add to its end, in the
      // order written.
      std::vector<SongEntry>& section = sections_[name];
      section.insert(section.end(), entries.begin(), entries.end());
    }
    for (const auto& sl : songLines_) {
      lineNo_ = sl.first;
      for (const std::string& tok : sl.second) {
        if (!ParseEntry(tok, recipe_.song, error)) return false;
      }
    }
    double steps = 0.0;
    for (const SongEntry& e : recipe_.song) {
      int length = 0;
      // Patterns joined with `+` sound together, so an entry lasts as long as its longest one.
      for (const SongPart& p : e.parts) length = std::max(length, recipe_.patterns[p.pattern].length);
      steps += length;
    }
    // At tempo 120 with 4 steps to the beat, 480 steps take a minute, so a 16-step entry lasts 2
    // s. Ninety of them make exactly 180 s and still pass.
    if (steps * 60.0 / (recipe_.tempo * recipe_.stepsPerBeat) > MAX_SONG_SECONDS)
      return Fail("the song is longer than " + std::to_string(static_cast<int>(MAX_SONG_SECONDS)) + " s", error);
    return true;
  }

  bool Finish(std::string& error) {
    // A pattern that runs to the end of the text has no later keyword to close it. This must
    // precede ParseSong, which needs the pattern's length.
    if (!ClosePattern(error)) return false;
    if (recipe_.music) {
      if (!ParseSong(error)) return false;
      if (recipe_.song.empty()) return Fail("music needs a 'song' line listing its patterns", error);
    } else {
      if (recipe_.layers.empty()) return Fail("an effect needs at least one 'layer'", error);
      // A loop needs a stated point at which to start over.
      if (recipe_.loop && recipe_.length <= 0.0f) return Fail("a looping effect needs a 'length'", error);
    }
    return true;
  }

  std::string label_;
  Recipe& recipe_;
  int lineNo_ = 0;
  std::vector<std::string> tokens_;
  Block block_ = Block::TOP;
  // Points into a vector owned by recipe_, at the layer now being described; null until the first
  // layer exists.
  LayerDef* layer_ = nullptr;
  std::vector<Row> rows_;
  int patternLine_ = 0;
  std::vector<std::pair<int, std::vector<std::string>>> songLines_;
  std::vector<std::pair<int, std::vector<std::string>>> sectionLines_;
  // Lives only as long as the parser; the recipe receives the expanded entries.
  std::map<std::string, std::vector<SongEntry>> sections_;
};

}  // namespace

// Clears `out` first, so nothing of an earlier recipe survives. After a false return `out` may be
// half filled and only `error` is of use; on success `error` is left untouched.
bool ParseRecipe(const std::string& text, const std::string& fileLabel, Recipe& out, std::string& error) {
  out = Recipe();
  Parser p(fileLabel, out);
  return p.Run(text, error);
}

}  // namespace synth
