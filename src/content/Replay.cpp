#include "content/Replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "content/Autopilot.h"
#include "content/Game.h"
#include "engine/FileSystem.h"
#include "ui/UIManager.h"

using namespace eng;

namespace {

// Parse compares the whole first line with this, so changing any character of it turns away the
// recordings already saved.
constexpr const char* MAGIC = "rotorstrike-recording 1";

uint32_t Bits(float f) {
  // Copying the bytes is the defined way to see a float's bits, and brings back exactly the same
  // value: 1.0f is written as 3f800000.
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
float FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

}  // namespace

// ---------------------------------------------------------------- the file

std::string Recording::Serialize() const {
  std::ostringstream o;
  o << MAGIC << '\n';
  o << "seed " << seed << '\n';
  o << "mission " << mission << '\n';
  o << "screen " << screenWidth << ' ' << screenHeight << '\n';
  o << "ticks " << ticks << '\n';
  char hex[16];
  for (const auto& e : prefs) {
    // Keys go last on their line, so that nothing in a key can split it.
    if (e.isFloat) {
      std::snprintf(hex, sizeof hex, "%08x", Bits(e.floatValue));
      o << "pref f " << hex << ' ' << e.key << '\n';
    } else {
      o << "pref i " << e.intValue << ' ' << e.key << '\n';
    }
  }
  // These lines start with a tick number where the others start with a word, which is how Parse
  // tells them apart. A click's path goes last because it may hold spaces.
  for (const InputEvent& e : events) {
    o << e.tick << ' ';
    switch (e.kind) {
      case InputEvent::Kind::TouchDown:
        o << "touch 1";
        break;
      case InputEvent::Kind::TouchUp:
        o << "touch 0";
        break;
      case InputEvent::Kind::Click:
        o << "click " << e.path;
        break;
      case InputEvent::Kind::Key:
        o << "key " << e.key << ' ' << (e.down ? 1 : 0);
        break;
      case InputEvent::Kind::Pointer: {
        char xy[32];
        std::snprintf(xy, sizeof xy, "%08x %08x", Bits(e.x), Bits(e.y));
        o << "pointer " << e.key << ' ' << e.pointerId << ' ' << xy;
        break;
      }
    }
    o << '\n';
  }
  o << "end\n";
  return o.str();
}

namespace {

// One line's fields, separated by single spaces; Text takes the rest of the line (a key or a
// button's path, which may hold spaces).
struct Fields {
  std::string_view rest;
  bool Word(std::string_view& w) {
    if (rest.empty()) return false;
    // Two spaces in a row leave an empty field between them, which the return refuses. Without a
    // space the field is the rest of the line, and nothing remains after it.
    const size_t sp = rest.find(' ');
    w = rest.substr(0, sp);
    rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp + 1);
    return !w.empty();
  }
  bool Text(std::string_view& t) {
    t = rest;
    rest = {};
    return !t.empty();
  }
  bool Done() const { return rest.empty(); }
};

// The whole field, in [lo, hi], decimal, no sign on unsigned types, nothing left over.
template <class T>
bool Number(std::string_view s, T& v, T lo, T hi) {
  T n{};
  // A number too large for T comes back as an error instead of wrapping round, and v is written
  // only once the range has been checked too.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size() || n < lo || n > hi) return false;
  v = n;
  return true;
}

// Exactly eight hex digits: a float's bits, which must be a finite float.
bool FiniteBits(std::string_view s, float& f) {
  uint32_t u = 0;
  if (s.size() != 8 || s[0] == '+' || s[0] == '-') return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), u, 16);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  // Set before the finite test, so on false the caller must not use f. The bits 7f800000,
  // infinity, pass the digit tests and are refused here.
  f = FromBits(u);
  return std::isfinite(f);
}

bool Flag(std::string_view s, bool& b) {
  if (s != "0" && s != "1") return false;
  b = s == "1";
  return true;
}

}  // namespace

bool Recording::Parse(std::string_view text, Recording& out, std::string& error, const Limits& limits) {
  out = Recording{};
  size_t pos = 0;
  int lineNo = 0;
  auto nextLine = [&](std::string_view& line) {
    if (pos >= text.size()) return false;
    const size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) return false;  // a last line without its end is cut short
    line = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++lineNo;
    return true;
  };
  auto bad = [&](const char* what) {
    error = "line " + std::to_string(lineNo) + ": " + what;
    out = Recording{};
    return false;
  };
  std::string_view line;
  if (!nextLine(line) || line != MAGIC) {
    error = "not a recording of this game";
    return false;
  }
  uint64_t lastTick = 0;
  while (nextLine(line)) {
    // The only successful way out of the loop. Running out of lines first means the text was cut,
    // even if each line so far was good.
    if (line == "end") return true;
    Fields f{line};
    std::string_view word;
    if (!f.Word(word)) return bad("empty line");
    if (word == "seed") {
      std::string_view v;
      if (!f.Word(v) || !Number(v, out.seed, uint64_t{0}, UINT64_MAX) || !f.Done()) return bad("bad seed");
    } else if (word == "mission") {
      std::string_view v;
      if (!f.Word(v) || !Number(v, out.mission, -1, 6) || !f.Done()) return bad("bad mission (-1 to 6)");
    } else if (word == "screen") {
      std::string_view w, h;
      if (!f.Word(w) || !f.Word(h) || !Number(w, out.screenWidth, MIN_SCREEN, MAX_SCREEN) ||
          !Number(h, out.screenHeight, MIN_SCREEN, MAX_SCREEN) || !f.Done())
        return bad("bad screen size");
    } else if (word == "ticks") {
      std::string_view v;
      if (!f.Word(v) || !Number(v, out.ticks, uint64_t{0}, MAX_TICKS) || !f.Done())
        return bad("bad tick count (at most a week of play)");
    } else if (word == "pref") {
      std::string_view type, value, key;
      if (!f.Word(type) || !f.Word(value) || !f.Text(key)) return bad("bad pref");
      if (out.prefs.size() >= limits.prefs) return bad("too many prefs");
      Preferences::Entry e{std::string(key), type == "f", 0, 0};
      if (type == "f") {
        if (!FiniteBits(value, e.floatValue)) return bad("bad pref value");
      } else if (type != "i" || !Number(value, e.intValue, INT32_MIN, INT32_MAX)) {
        return bad("bad pref value");
      }
      out.prefs.push_back(std::move(e));
    } else {
      InputEvent e;
      std::string_view kind;
      // A line whose first word is none of those above must start with a tick. The limit is one
      // past MAX_TICKS because an input made after the last tick is stamped for the one that would
      // follow.
      if (!Number(word, e.tick, uint64_t{0}, MAX_TICKS + 1)) return bad("unknown line");
      // Playback walks the events once from front to back, so they must be in order. Equal ticks
      // are fine and keep their order: 5, 5, 7 passes, 7, 5 does not.
      if (e.tick < lastTick) return bad("inputs out of order");
      if (out.events.size() >= limits.events) return bad("too many inputs");
      if (!f.Word(kind)) return bad("unknown input");
      if (kind == "touch") {
        std::string_view d;
        bool down = false;
        if (!f.Word(d) || !Flag(d, down) || !f.Done()) return bad("bad touch");
        e.kind = down ? InputEvent::Kind::TouchDown : InputEvent::Kind::TouchUp;
      } else if (kind == "click") {
        std::string_view path;
        e.kind = InputEvent::Kind::Click;
        if (!f.Text(path)) return bad("bad click");
        e.path = path;
      } else if (kind == "key") {
        std::string_view k, d;
        e.kind = InputEvent::Kind::Key;
        // Playback casts this number back to Key, so a value outside the enum's range is stopped
        // here. The pointer phase below is held to its range for the same reason.
        if (!f.Word(k) || !f.Word(d) || !Number(k, e.key, 0, static_cast<int>(Key::Other)) || !Flag(d, e.down) ||
            !f.Done())
          return bad("bad key");
      } else if (kind == "pointer") {
        std::string_view phase, id, x, y;
        e.kind = InputEvent::Kind::Pointer;
        if (!f.Word(phase) || !f.Word(id) || !f.Word(x) || !f.Word(y) || !f.Done() ||
            !Number(phase, e.key, 0, static_cast<int>(PointerPhase::Move)) || !Number(id, e.pointerId, 0, INT32_MAX) ||
            !FiniteBits(x, e.x) || !FiniteBits(y, e.y))
          return bad("bad pointer");
      } else {
        return bad("unknown input");
      }
      lastTick = e.tick;
      out.events.push_back(std::move(e));
    }
  }
  error = "the recording is cut short";
  out = Recording{};
  return false;
}

bool Recording::Save(const std::string& path, std::string& error) const {
  const std::string text = Serialize();
  Recording back;
  if (!Parse(text, back, error)) {
    error = "cannot record this run (" + error + ")";
    return false;
  }
  if (text.size() > MAX_FILE_BYTES) {
    error = "cannot record this run: " + std::to_string(text.size() >> 20) + " MB is more than a recording may hold";
    return false;
  }
  return WriteWholeFile(path, text.data(), text.size(), error);
}

bool Recording::Load(const std::string& path, Recording& out, std::string& error) {
  // Non-blocking, so that a pipe is refused rather than waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  struct stat st {};
  bool ok = false;
  // Asks about the open descriptor, not the path, so the answer is for the very file that is read
  // below.
  if (::fstat(fd, &st) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = path + " is not a regular file, so not a recording";
  } else if (static_cast<uint64_t>(st.st_size) > MAX_FILE_BYTES) {
    error = path + " is too large for a recording (at most " + std::to_string(MAX_FILE_BYTES >> 20) + " MB)";
  } else {
    // Read to the end, but never past the limit: the file may grow while we read.
    text.resize(static_cast<size_t>(st.st_size) + 1);
    // The buffer is one byte larger than the file, so its end shows without growing. For 100 bytes
    // the first read may return all 100, and the next asks for 1 more and gets 0.
    size_t got = 0;
    ok = true;
    while (ok) {
      if (got == text.size()) {
        if (text.size() > MAX_FILE_BYTES) {
          error = path + " is too large for a recording (at most " + std::to_string(MAX_FILE_BYTES >> 20) + " MB)";
          ok = false;
          break;
        }
        // Growth stops at one byte past the limit. That byte tells a file of exactly
        // MAX_FILE_BYTES, which is accepted, from a larger one, which fills the buffer and is
        // refused above.
        text.resize(std::min(text.size() * 2 + 4096, MAX_FILE_BYTES + 1));
      }
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        ok = false;
      } else if (n == 0) {
        break;
      } else {
        got += static_cast<size_t>(n);
      }
    }
    text.resize(got);
  }
  ::close(fd);
  if (!ok) return false;
  if (!Parse(text, out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- recording

Recorder::Recorder(Game& game, Recording& out) : game_(game), out_(out) {}

uint64_t Recorder::NextTick() const {
  // An input made between two ticks belongs to the coming one. After tick 41 a touch is stamped
  // 42, and BeforeTick, which adds the same 1, plays it ahead of tick 42. The two sums must stay
  // alike.
  return game_.scene.time.tick + 1;
}

void Recorder::Begin(int mission) {
  // Drops whatever was recorded before, so call this before the first input. The progress is
  // copied as it stands now, not as it is at the end.
  out_ = Recording{};
  out_.seed = game_.options.seed;
  out_.mission = mission;
  out_.screenWidth = game_.scene.screen.width;
  out_.screenHeight = game_.scene.screen.height;
  out_.prefs = game_.prefs.Entries();
}

void Recorder::Touch(bool down) {
  InputEvent e;
  e.tick = NextTick();
  e.kind = down ? InputEvent::Kind::TouchDown : InputEvent::Kind::TouchUp;
  out_.events.push_back(e);
}

void Recorder::Click(const GameObject* button) {
  InputEvent e;
  e.tick = NextTick();
  e.kind = InputEvent::Kind::Click;
  // Stored as a path because a pointer means nothing in another run. An object outside the canvas
  // has an empty path, which makes Save fail.
  e.path = game_.PathOf(button);
  out_.events.push_back(e);
}

void Recorder::Key(KeyEvent k) {
  InputEvent e;
  e.tick = NextTick();
  e.kind = InputEvent::Kind::Key;
  e.key = static_cast<int>(k.key);
  e.down = k.down;
  out_.events.push_back(e);
}

void Recorder::Pointer(PointerEvent p) {
  InputEvent e;
  e.tick = NextTick();
  e.kind = InputEvent::Kind::Pointer;
  // The key field doubles as the phase for pointer events.
  e.key = static_cast<int>(p.phase);
  e.pointerId = p.pointerId;
  e.x = p.position.x;
  e.y = p.position.y;
  out_.events.push_back(e);
}

void Recorder::Listen(Autopilot& pilot) {
  // The callback holds this, so the recorder must outlive the pilot's use of it. An input that is
  // neither a click nor a touch down is taken as a release.
  pilot.onInput = [this](Autopilot::Input in, GameObject* button) {
    if (in == Autopilot::Input::Click)
      Click(button);
    else
      Touch(in == Autopilot::Input::TouchDown);
  };
}

void Recorder::End() {
  // Call after the last tick and before Save, as nothing else here fills in the length.
  out_.ticks = game_.scene.time.tick;
}

// ---------------------------------------------------------------- playing back

Player::Player(Game& game, const Recording& rec) : game_(game), rec_(rec) {}

void Player::Prepare() {
  // Sets the recorded keys and no others: a key the recording lacks keeps the value it already
  // has.
  for (const auto& e : rec_.prefs) {
    if (e.isFloat)
      game_.prefs.SetFloat(e.key, e.floatValue);
    else
      game_.prefs.SetInt(e.key, e.intValue);
  }
}

void Player::BeforeTick() {
  const uint64_t tick = game_.scene.time.tick + 1;
  // Several events may share a tick and are played in the order recorded. The cursor moves on
  // before an event is handled, so none is played twice.
  while (next_ < rec_.events.size() && rec_.events[next_].tick <= tick) {
    const InputEvent& e = rec_.events[next_++];
    switch (e.kind) {
      case InputEvent::Kind::TouchDown:
        game_.PressTouch();
        break;
      case InputEvent::Kind::TouchUp:
        game_.ReleaseTouch();
        break;
      case InputEvent::Kind::Click: {
        GameObject* o = game_.FindUI(e.path);
        Button* b = o ? o->GetComponent<Button>() : nullptr;
        // A missing button doesn't stop the playback. The first one is kept in error, since later
        // misses often follow from it.
        if (b && b->onClick)
          b->onClick();
        else if (error.empty())
          error = "tick " + std::to_string(e.tick) + ": no button " + e.path;
        break;
      }
      case InputEvent::Kind::Key:
        // Keys and pointers go in through the scene, while touches and clicks act on the game
        // directly.
        game_.scene.PushKey({static_cast<Key>(e.key), e.down});
        break;
      case InputEvent::Kind::Pointer:
        game_.scene.PushPointer({static_cast<PointerPhase>(e.key), e.pointerId, {e.x, e.y}});
        break;
    }
  }
}
