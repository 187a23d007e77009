#include "content/Replay.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "content/Autopilot.h"
#include "content/Game.h"
#include "ui/UIManager.h"

using namespace eng;

namespace {

constexpr const char* MAGIC = "rotorstrike-recording 1";

uint32_t Bits(float f) {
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

bool Recording::Parse(const std::string& text, Recording& out, std::string& error) {
  out = Recording{};
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != MAGIC) {
    error = "not a recording of this game";
    return false;
  }
  int lineNo = 1;
  bool ended = false;
  auto bad = [&](const char* what) {
    error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (line == "end") {
      ended = true;
      break;
    }
    std::istringstream l(line);
    std::string word;
    l >> word;
    if (word == "seed") {
      if (!(l >> out.seed)) return bad("bad seed");
    } else if (word == "mission") {
      if (!(l >> out.mission)) return bad("bad mission");
    } else if (word == "screen") {
      if (!(l >> out.screenWidth >> out.screenHeight)) return bad("bad screen");
    } else if (word == "ticks") {
      if (!(l >> out.ticks)) return bad("bad tick count");
    } else if (word == "pref") {
      std::string type, value, key;
      if (!(l >> type >> value)) return bad("bad pref");
      l.get();
      std::getline(l, key);
      Preferences::Entry e{key, type == "f", 0, 0};
      if (e.isFloat)
        e.floatValue = FromBits(static_cast<uint32_t>(std::stoul(value, nullptr, 16)));
      else
        e.intValue = std::stoi(value);
      out.prefs.push_back(e);
    } else {
      InputEvent e;
      try {
        e.tick = std::stoull(word);
      } catch (...) {
        return bad("unknown line");
      }
      std::string kind;
      l >> kind;
      if (kind == "touch") {
        int d = 0;
        l >> d;
        e.kind = d ? InputEvent::Kind::TouchDown : InputEvent::Kind::TouchUp;
      } else if (kind == "click") {
        e.kind = InputEvent::Kind::Click;
        l.get();
        std::getline(l, e.path);
      } else if (kind == "key") {
        int d = 0;
        e.kind = InputEvent::Kind::Key;
        if (!(l >> e.key >> d)) return bad("bad key");
        e.down = d != 0;
      } else if (kind == "pointer") {
        std::string x, y;
        e.kind = InputEvent::Kind::Pointer;
        if (!(l >> e.key >> e.pointerId >> x >> y)) return bad("bad pointer");
        e.x = FromBits(static_cast<uint32_t>(std::stoul(x, nullptr, 16)));
        e.y = FromBits(static_cast<uint32_t>(std::stoul(y, nullptr, 16)));
      } else {
        return bad("unknown input");
      }
      out.events.push_back(e);
    }
  }
  if (!ended) {
    error = "the recording is cut short";
    return false;
  }
  return true;
}

bool Recording::Save(const std::string& path, std::string& error) const {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << Serialize();
  f.flush();
  if (!f) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool Recording::Load(const std::string& path, Recording& out, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot read " + path;
    return false;
  }
  std::ostringstream s;
  s << f.rdbuf();
  return Parse(s.str(), out, error);
}

// ---------------------------------------------------------------- recording

Recorder::Recorder(Game& game, Recording& out) : game_(game), out_(out) {}

uint64_t Recorder::NextTick() const {
  return game_.scene.time.tick + 1;
}

void Recorder::Begin(int mission) {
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
  e.key = static_cast<int>(p.phase);
  e.pointerId = p.pointerId;
  e.x = p.position.x;
  e.y = p.position.y;
  out_.events.push_back(e);
}

void Recorder::Listen(Autopilot& pilot) {
  pilot.onInput = [this](Autopilot::Input in, GameObject* button) {
    if (in == Autopilot::Input::Click)
      Click(button);
    else
      Touch(in == Autopilot::Input::TouchDown);
  };
}

void Recorder::End() {
  out_.ticks = game_.scene.time.tick;
}

// ---------------------------------------------------------------- playing back

Player::Player(Game& game, const Recording& rec) : game_(game), rec_(rec) {}

void Player::Prepare() {
  for (const auto& e : rec_.prefs) {
    if (e.isFloat)
      game_.prefs.SetFloat(e.key, e.floatValue);
    else
      game_.prefs.SetInt(e.key, e.intValue);
  }
}

void Player::BeforeTick() {
  const uint64_t tick = game_.scene.time.tick + 1;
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
        if (b && b->onClick)
          b->onClick();
        else if (error.empty())
          error = "tick " + std::to_string(e.tick) + ": no button " + e.path;
        break;
      }
      case InputEvent::Kind::Key:
        game_.scene.PushKey({static_cast<Key>(e.key), e.down});
        break;
      case InputEvent::Kind::Pointer:
        game_.scene.PushPointer({static_cast<PointerPhase>(e.key), e.pointerId, {e.x, e.y}});
        break;
    }
  }
}
