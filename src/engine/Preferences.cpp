#include "engine/Preferences.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/FileSystem.h"
#include "engine/FloatChars.h"

namespace eng {
namespace {

constexpr std::string_view HEADER_NAME = "rotorstrike-prefs ";
constexpr std::string_view END_TAG = "end ";
constexpr char HEX_LOWER[] = "0123456789abcdef";
constexpr char HEX_UPPER[] = "0123456789ABCDEF";

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> CRC_TABLE = MakeCrcTable();

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (char ch : bytes) c = CRC_TABLE[(c ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void AppendHex32(std::string& out, std::uint32_t v) {
  for (int shift = 28; shift >= 0; shift -= 4) out += HEX_LOWER[(v >> shift) & 0xFu];
}

// Exactly eight lowercase hex digits, the only form the writer produces.
bool ParseHex32(std::string_view s, std::uint32_t& v) {
  if (s.size() != 8) return false;
  v = 0;
  for (char ch : s) {
    int d;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
      d = ch - 'a' + 10;
    else
      return false;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  return true;
}

int UpperHexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

bool NeedsEscape(unsigned char c) {
  return c <= 0x20 || c == 0x7F || c == '%';
}

void AppendEscapedKey(std::string& out, const std::string& key) {
  for (char ch : key) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      out += '%';
      out += HEX_UPPER[c >> 4];
      out += HEX_UPPER[c & 0xFu];
    } else {
      out += ch;
    }
  }
}

bool UnescapeKey(std::string_view s, std::string& key) {
  key.clear();
  key.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      if (i + 2 >= s.size()) return false;
      int hi = UpperHexDigit(s[i + 1]);
      int lo = UpperHexDigit(s[i + 2]);
      if (hi < 0 || lo < 0) return false;
      key += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (NeedsEscape(c)) {
      return false;
    } else {
      key += static_cast<char>(c);
    }
  }
  return true;
}

template <typename T>
bool ParseDecimal(std::string_view s, T& v) {
  if (s.empty()) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && ptr == s.data() + s.size();
}

// Splits on single spaces; false if there are not exactly `count` fields.
bool SplitFields(std::string_view line, std::string_view* fields, std::size_t count) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t space = line.find(' ', start);
    bool last = i + 1 == count;
    if (last != (space == std::string_view::npos)) return false;
    std::size_t end = last ? line.size() : space;
    fields[i] = line.substr(start, end - start);
    start = end + 1;
  }
  return true;
}

std::string Join(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string ErrorText(int err) {
  return std::strerror(err);
}

std::uint32_t FloatBits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

float BitsToFloat(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The format version of a file's header line, or 0 when the first line is not one; `bodyStart`
// gets the offset just past it. Plain decimal digits, no sign, no leading zero.
int HeaderVersion(std::string_view text, std::size_t* bodyStart = nullptr) {
  if (text.substr(0, HEADER_NAME.size()) != HEADER_NAME) return 0;
  const std::size_t nl = text.find('\n', HEADER_NAME.size());
  if (nl == std::string_view::npos) return 0;
  const std::string_view digits = text.substr(HEADER_NAME.size(), nl - HEADER_NAME.size());
  int version = 0;
  if (digits.empty() || digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string_view::npos ||
      !ParseDecimal(digits, version)) {
    return 0;
  }
  if (bodyStart != nullptr) *bodyStart = nl + 1;
  return version;
}

// The nearest int, clamped to the int range.
int NearestInt(float f) {
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int>(std::round(f));
}

// What the player reads on screen when saving starts failing: the cause in a few words.
std::string SaveFailureNotice(int err) {
  switch (err) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return "Progress can't be saved: the disk is full. Still trying.";
    case EROFS:
      return "Progress can't be saved: the disk is read-only. Still trying.";
    case EACCES:
    case EPERM:
      return "Progress can't be saved: its folder can't be written to.";
    default:
      return "Progress can't be saved (" + ErrorText(err) + "). Still trying.";
  }
}

void AppendEntries(std::string& out, const std::vector<Preferences::Entry>& entries) {
  for (const Preferences::Entry& e : entries) {
    out += e.isFloat ? "f " : "i ";
    AppendEscapedKey(out, e.key);
    out += ' ';
    char buf[64];
    if (e.isFloat) {
      AppendHex32(out, FloatBits(e.floatValue));
      out += ' ';
      // Shortest decimal that reads back as the same float; only there for people reading the
      // file, the bits above are what counts.
      auto res = ShortestFloatChars(buf, buf + sizeof buf, e.floatValue);
      out.append(buf, res.ptr);
    } else {
      auto res = std::to_chars(buf, buf + sizeof buf, e.intValue);
      out.append(buf, res.ptr);
    }
    out += '\n';
  }
}

std::string SerializeParts(int version, const std::vector<Preferences::Entry>& entries,
                           const std::vector<std::string>& otherLines) {
  std::string out(HEADER_NAME);
  out += std::to_string(version);
  out += '\n';
  AppendEntries(out, entries);
  for (const std::string& line : otherLines) {
    out += line;
    out += '\n';
  }
  std::uint32_t crc = Crc32(out);
  out += END_TAG;
  out += std::to_string(entries.size() + otherLines.size());
  out += ' ';
  AppendHex32(out, crc);
  out += '\n';
  return out;
}

}  // namespace

Preferences::Preferences() = default;

Preferences::Preferences(std::string folder, FileSystem* fs)
    : folder_(std::move(folder)), fs_(fs != nullptr ? fs : &RealFileSystem()) {
  mainPath_ = Join(folder_, FILE_NAME);
  tempPath_ = Join(folder_, TEMP_NAME);
}

void Preferences::SetLogger(std::function<void(const std::string&)> log) {
  log_ = std::move(log);
}

void Preferences::Log(const std::string& message) const {
  try {
    if (log_) {
      log_(message);
    } else {
      std::fprintf(stderr, "%s\n", message.c_str());
    }
  } catch (...) {
    // A throwing logger must not take saving down with it.
  }
}

int Preferences::GetInt(const std::string& key, int defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (!it->second.isFloat) return it->second.intValue;
  const float f = BitsToFloat(it->second.floatBits);
  return std::isnan(f) ? defaultValue : NearestInt(f);
}

float Preferences::GetFloat(const std::string& key, float defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (!it->second.isFloat) return static_cast<float>(it->second.intValue);
  return BitsToFloat(it->second.floatBits);
}

std::string Preferences::TakeNotice() {
  std::string notice = std::move(notice_);
  notice_.clear();
  return notice;
}

void Preferences::Notice(std::string text) {
  // Only the latest matters: "can't be saved" followed by "saved again" needs no reading.
  notice_ = std::move(text);
}

void Preferences::SetInt(const std::string& key, int value) {
  Set(key, Value{false, value, 0});
}

void Preferences::SetFloat(const std::string& key, float value) {
  Set(key, Value{true, 0, FloatBits(value)});
}

void Preferences::Set(const std::string& key, Value value) {
  auto [it, inserted] = values_.try_emplace(key, value);
  if (inserted) {
    dirty_ = true;
  } else if (!(it->second == value)) {
    it->second = value;
    dirty_ = true;
  }
}

std::vector<Preferences::Entry> Preferences::Entries() const {
  std::vector<Entry> out;
  out.reserve(values_.size());
  for (const auto& [key, v] : values_) {
    out.push_back(Entry{key, v.isFloat, v.isFloat ? 0 : v.intValue, v.isFloat ? BitsToFloat(v.floatBits) : 0.0f});
  }
  return out;
}

std::string Preferences::Serialize(const std::vector<Entry>& entries) {
  return SerializeParts(FORMAT_VERSION, entries, {});
}

std::string Preferences::Serialize(const Contents& contents) {
  return SerializeParts(contents.version, contents.entries, contents.otherLines);
}

bool Preferences::Parse(std::string_view text, std::vector<Entry>& out) {
  Contents contents;
  const bool ok = Parse(text, contents);
  out = std::move(contents.entries);
  return ok;
}

bool Preferences::Parse(std::string_view text, Contents& out) {
  out.version = FORMAT_VERSION;
  out.entries.clear();
  out.otherLines.clear();
  try {
    std::size_t pos = 0;
    const int version = HeaderVersion(text, &pos);
    if (version < 1) return false;
    for (;;) {
      std::size_t nl = text.find('\n', pos);
      if (nl == std::string_view::npos) break;  // torn: no end line
      std::string_view line = text.substr(pos, nl - pos);
      std::string_view f[4];
      if (line.substr(0, END_TAG.size()) == END_TAG) {
        std::size_t count;
        std::uint32_t crc;
        if (!SplitFields(line.substr(END_TAG.size()), f, 2) || !ParseDecimal(f[0], count) || !ParseHex32(f[1], crc) ||
            count != out.entries.size() + out.otherLines.size() || crc != Crc32(text.substr(0, pos)) ||
            nl + 1 != text.size()) {
          break;
        }
        std::vector<const std::string*> keys;
        keys.reserve(out.entries.size());
        for (const Entry& e : out.entries) keys.push_back(&e.key);
        std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
        bool distinct = true;
        for (std::size_t i = 1; i < keys.size(); ++i) distinct = distinct && *keys[i - 1] != *keys[i];
        if (!distinct) break;
        out.version = version;
        return true;
      }
      Entry e{{}, false, 0, 0.0f};
      if (line.substr(0, 2) == "i ") {
        if (!SplitFields(line, f, 3) || !UnescapeKey(f[1], e.key) || !ParseDecimal(f[2], e.intValue)) {
          break;
        }
      } else if (line.substr(0, 2) == "f ") {
        std::uint32_t bits;
        if (!SplitFields(line, f, 4) || !UnescapeKey(f[1], e.key) || !ParseHex32(f[2], bits) || f[3].empty()) {
          break;
        }
        e.isFloat = true;
        e.floatValue = BitsToFloat(bits);
      } else if (version > FORMAT_VERSION) {
        // A kind of line of a later version: carried along untouched.
        out.otherLines.emplace_back(line);
        pos = nl + 1;
        continue;
      } else {
        break;
      }
      out.entries.push_back(std::move(e));
      pos = nl + 1;
    }
  } catch (...) {
  }
  out.entries.clear();
  out.otherLines.clear();
  return false;
}

std::string Preferences::FolderForSync() const {
  return folder_.empty() ? "." : folder_;
}

std::string Preferences::Load() {
  if (fs_ == nullptr) {
    loaded_ = true;
    return {};
  }
  try {
    return LoadFromDisk();
  } catch (...) {
    // Out of memory while reading. Stay unloaded so no save can replace the file unread.
    std::string message = "Saved progress could not be loaded (out of memory).";
    Log(message);
    return message;
  }
}

std::string Preferences::AsideBase() const {
  return Join(folder_, CORRUPT_PREFIX) + std::to_string(fs_->EpochSeconds());
}

bool Preferences::MoveAside(std::string& movedTo, int& err) {
  // Never overwrites what an earlier damaged file left behind.
  err = MoveAsideUnique(*fs_, mainPath_, AsideBase(), movedTo);
  if (err != 0) return false;
  fs_->SyncDir(FolderForSync());
  return true;
}

std::string Preferences::LoadFromDisk() {
  std::string mainText;
  std::string tempText;
  Contents mainContents;
  Contents tempContents;
  int mainErr = fs_->ReadFile(mainPath_, mainText, MAX_FILE_BYTES, FileSystem::Links::FOLLOW);
  // The temp file is ours alone: a link there is somebody else's and is never read through.
  int tempErr = fs_->ReadFile(tempPath_, tempText, MAX_FILE_BYTES, FileSystem::Links::REFUSE);
  // ENOTDIR: the folder path runs through a plain file, so there is no file of ours there.
  bool mainPresent = mainErr != ENOENT && mainErr != ENOTDIR;
  bool tempPresent = tempErr != ENOENT && tempErr != ENOTDIR;
  bool mainValid = mainErr == 0 && Parse(mainText, mainContents);
  bool tempValid = tempErr == 0 && Parse(tempText, tempContents);
  // A later version's file that does not fit this version's frame may be perfectly good to the
  // version that wrote it: it is not damaged, just not ours to judge.
  const int mainVersion = mainErr == 0 ? HeaderVersion(mainText) : 0;
  const bool mainLaterUnreadable = mainPresent && !mainValid && mainVersion > FORMAT_VERSION;
  std::string why = mainErr != 0 ? ErrorText(mainErr) : mainText.empty() ? "empty file" : "damaged file";
  mainText = std::string();
  tempText = std::string();

  std::string message;
  mainNeedsMovingAside_ = false;
  mainIsNewerUnreadable_ = false;
  if (mainLaterUnreadable) {
    mainIsNewerUnreadable_ = true;
    message = "Saved progress in " + mainPath_ + " comes from a newer version of the game (format " +
              std::to_string(mainVersion) +
              ") and cannot be read by this one; it is left as it is and nothing is saved over it, so this "
              "run's progress is kept in memory only.";
    Notice("Save of a newer version kept as it is; this run can't be saved.");
  } else if (mainPresent && !mainValid) {
    std::string movedTo;
    int moveErr = 0;
    if (MoveAside(movedTo, moveErr)) {
      message = "Saved progress could not be read (" + why + "); the file was moved to " + movedTo + ".";
      Notice(tempValid ? "Damaged save set aside; the last complete save was restored."
                       : "Saved progress was damaged and set aside: starting afresh.");
    } else {
      // Replacing a file we could not read could destroy progress that is still in it.
      mainNeedsMovingAside_ = true;
      message = "Saved progress in " + mainPath_ + " could not be read (" + why + ") nor moved aside (" +
                ErrorText(moveErr) + "); nothing will be saved over it until it can be moved.";
      Notice("Saved progress can't be read: kept, and not saved over.");
    }
    message += tempValid ? " The last interrupted save was restored." : " The game starts from default settings.";
  }

  // A complete temp file is only left behind when a run died (or its rename failed) after
  // writing it and before renaming it over the main file. Every save goes through the temp
  // file first, so a complete one is always newer than the main file: it wins.
  bool needsSave = false;
  Contents* source = nullptr;
  if (tempValid) {
    source = &tempContents;
    Log("Preferences: restoring an interrupted save from " + tempPath_ + ".");
    int err = -1;  // not promoted while a main file that must not be replaced is in the way
    if (!mainNeedsMovingAside_ && !mainIsNewerUnreadable_) {
      int handle = -1;
      // The crashed process may have died before its fsync: make the data durable before the
      // rename can make it the only copy.
      err = fs_->Open(tempPath_, FileSystem::OpenMode::EXISTING, handle);
      if (err == 0) {
        err = fs_->Sync(handle);
        int closeErr = fs_->Close(handle);
        if (err == 0) err = closeErr;
      }
      if (err == 0) err = fs_->Rename(tempPath_, mainPath_);
      if (err == 0) err = fs_->SyncDir(FolderForSync());
    }
    needsSave = err != 0;
  } else {
    if (mainValid) source = &mainContents;
    if (tempPresent) {
      // Torn by a crash while being written (or something else of that name): the main file
      // is the newest complete state. A folder stays; the next save moves it out of the way.
      fs_->Remove(tempPath_);
    }
  }

  std::map<std::string, Value> loadedValues;
  version_ = FORMAT_VERSION;
  otherLines_.clear();
  if (source != nullptr) {
    for (const Entry& e : source->entries) {
      Value v = e.isFloat ? Value{true, 0, FloatBits(e.floatValue)} : Value{false, e.intValue, 0};
      loadedValues.emplace(e.key, v);
    }
    version_ = source->version;
    otherLines_ = std::move(source->otherLines);
  }
  if (version_ > FORMAT_VERSION) {
    if (!message.empty()) message += ' ';
    message += "Saved progress comes from a newer version of the game (format " + std::to_string(version_) +
               "): this version uses the values it knows and keeps the rest as it is.";
    Notice("Save of a newer version: kept, and used where understood.");
  }
  // Anything set before Load is newer than the file.
  bool changed = false;
  for (auto& [key, v] : values_) {
    auto [it, inserted] = loadedValues.try_emplace(key, v);
    if (inserted || !(it->second == v)) {
      it->second = v;
      changed = true;
    }
  }
  values_ = std::move(loadedValues);
  dirty_ = changed || needsSave;
  loaded_ = true;
  if (!message.empty()) Log("Preferences: " + message);
  return message;
}

bool Preferences::Save() {
  if (fs_ == nullptr) {
    dirty_ = false;
    return true;
  }
  try {
    if (!loaded_) {
      // Saving before loading would replace the player's file with a nearly empty one.
      Load();
      if (!loaded_) return false;
    }
    // A later version's file is never replaced by what this version would write.
    if (mainIsNewerUnreadable_) return false;
    return SaveToDisk();
  } catch (...) {
    return false;
  }
}

void Preferences::SaveIfDirty(double nowSeconds) {
  lastNow_ = nowSeconds;
  if (!dirty_) return;
  // After a failure wait a while: a full disk must not cost a round of syscalls every tick.
  // A clock that went backwards (failedAt_ in the future) does not block saving forever.
  if (failing_ && nowSeconds >= failedAt_ && nowSeconds < failedAt_ + RETRY_SECONDS) return;
  Save();
}

int Preferences::WriteAndRename(const std::string& text, const char*& step) {
  int handle = -1;
  std::string movedAside;
  step = "creating the temp file";
  int err = CreateFresh(*fs_, tempPath_, AsideBase(), handle, movedAside);
  if (err == ENOENT && !folder_.empty()) {
    step = "creating the data folder";
    err = fs_->MakeDirs(folder_);
    if (err == 0) {
      step = "creating the temp file";
      err = CreateFresh(*fs_, tempPath_, AsideBase(), handle, movedAside);
    }
  }
  if (!movedAside.empty()) {
    Log("Preferences: " + tempPath_ + " was a folder, in the way of saving; it was moved to " + movedAside + ".");
  }
  if (err != 0) return err;
  step = "writing the temp file";
  err = fs_->Write(handle, text.data(), text.size());
  if (err == 0) {
    step = "flushing the temp file";
    err = fs_->Flush(handle);
  }
  if (err == 0) {
    step = "syncing the temp file";
    err = fs_->Sync(handle);
  }
  int closeErr = fs_->Close(handle);
  if (err == 0 && closeErr != 0) {
    step = "closing the temp file";
    err = closeErr;
  }
  if (err != 0) {
    // Incomplete and useless; removing it also gives the space back on a full disk.
    fs_->Remove(tempPath_);
    return err;
  }
  step = "replacing the saved file";
  err = fs_->Rename(tempPath_, mainPath_);
  // On a failed rename the temp file stays: it is complete and synced, so the next start
  // restores it should the game die before a retry succeeds.
  if (err != 0) return err;
  step = "syncing the data folder";
  return fs_->SyncDir(FolderForSync());
}

bool Preferences::SaveToDisk() {
  const char* step = "moving the unreadable file aside";
  int err = 0;
  if (mainNeedsMovingAside_) {
    std::string movedTo;
    if (MoveAside(movedTo, err)) {
      mainNeedsMovingAside_ = false;
      Log("Preferences: the unreadable saved file was moved to " + movedTo + ".");
    }
  }
  // A later version's file is written back under its own version, with its own lines.
  if (err == 0) err = WriteAndRename(SerializeParts(version_, Entries(), otherLines_), step);
  if (err == 0) {
    dirty_ = false;
    if (failing_) {
      failing_ = false;
      Log("Preferences: saving to " + mainPath_ + " works again.");
      Notice("Progress is saved again.");
    }
    return true;
  }
  if (!failing_) {
    failing_ = true;
    Notice(SaveFailureNotice(err));
    Log("Preferences: could not save to " + mainPath_ + " (" + ErrorText(err) + ", while " + step +
        "); progress is kept in memory and saving is retried every " + std::to_string(static_cast<int>(RETRY_SECONDS)) +
        " s.");
  }
  failedAt_ = lastNow_;
  return false;
}

}  // namespace eng
