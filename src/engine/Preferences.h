#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class FileSystem;

// Saved progress and settings: ints and 32-bit floats by string key, kept in memory and written
// to "prefs.txt" in the data folder whenever a tick changed something. This is the game's only
// persistence, so a save is atomic and durable (temp file, fsync, rename, folder fsync), a
// failing disk only delays saving, and loading picks the newest intact state that survived.
//
// File format (text, '\n' line ends):
//   rotorstrike-prefs <format version, 1 here>
//   i <key> <decimal int>
//   f <key> <8 hex digits: the float's bits> <shortest decimal, for people only>
//   end <line count> <crc32 of every byte before this line, 8 lowercase hex digits>
// Keys are written with bytes <= 0x20, 0x7f and '%' as %XX, so a key never holds a space or a
// line break; any other byte (UTF-8 included) is written as is.
//
// A later version of the game keeps this frame (header, end line, the i and f lines) and may add
// lines of kinds of its own. A file of a later version is read for the values this one knows;
// its other lines are kept in their order and written back under the file's own version, so a
// newer save is never replaced by an older format. A later file that does not fit the frame is
// left as it is, and nothing is saved over it.
class Preferences {
 public:
  struct Entry {
    std::string key;
    bool isFloat;
    int intValue;
    float floatValue;
  };

  // The lines of a file: what this version reads and what it only carries along.
  struct Contents {
    int version = 1;
    std::vector<Entry> entries;
    std::vector<std::string> otherLines;  // of a later format's own kinds, as they were
  };

  static constexpr int FORMAT_VERSION = 1;
  static constexpr const char* FILE_NAME = "prefs.txt";
  static constexpr const char* TEMP_NAME = "prefs.txt.tmp";
  static constexpr const char* CORRUPT_PREFIX = "prefs.corrupt-";
  // After a failed save, automatic saves wait this long before trying again.
  static constexpr double RETRY_SECONDS = 2.0;
  // Anything larger is not a file this game wrote.
  static constexpr std::size_t MAX_FILE_BYTES = 64u << 20;

  // Memory only: never touches disk; Load() finds nothing and Save() succeeds trivially.
  Preferences();
  // Keeps its file in `folder` (created with parents on the first save); fs null = real disk.
  explicit Preferences(std::string folder, FileSystem* fs = nullptr);

  // Reads the saved state (call once at start). Values set before Load stay on top of what is
  // read, since they are newer. Returns a message to show the player once if something was
  // wrong (damaged file moved aside, file that can't be read), empty otherwise.
  std::string Load();

  // A key holds the type it was last written with. Reading it as the other type converts, so
  // that a value stored by hand or by an older build as the other type is never lost: an int
  // reads as the nearest float, a float as the nearest int (clamped to the int range; NaN
  // gives the default).
  int GetInt(const std::string& key, int defaultValue) const;
  float GetFloat(const std::string& key, float defaultValue) const;
  // Writing a value of the other type replaces the key's value and type. Writing the value the
  // key already holds (same bits for floats) is not a change.
  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);

  // Something changed since the last successful save.
  bool Dirty() const { return dirty_; }
  // Saves if dirty, unless a recent failure asks to wait (nowSeconds: monotonic clock).
  void SaveIfDirty(double nowSeconds);
  // Saves now, whatever the back-off; true on success.
  bool Save();

  // A short line to show the player once, on screen: the saved file was damaged and moved
  // aside, comes from a later version, or saving started failing (or works again). Taking it
  // clears it; the full story goes to the logger.
  bool HasNotice() const { return !notice_.empty(); }
  std::string TakeNotice();

  std::vector<Entry> Entries() const;
  void SetLogger(std::function<void(const std::string&)> log);

  static bool Parse(std::string_view text, Contents& out);
  static bool Parse(std::string_view text, std::vector<Entry>& out);  // the entries alone
  // Entries must have distinct keys; they are written in the order given, the other lines
  // after them. The entries alone are written in this version's format.
  static std::string Serialize(const Contents& contents);
  static std::string Serialize(const std::vector<Entry>& entries);

 private:
  struct Value {
    bool isFloat;
    std::int32_t intValue;
    std::uint32_t floatBits;
    bool operator==(const Value&) const = default;
  };

  void Set(const std::string& key, Value value);
  std::string LoadFromDisk();
  bool SaveToDisk();
  int WriteAndRename(const std::string& text, const char*& step);
  std::string AsideBase() const;
  bool MoveAside(std::string& movedTo, int& err);
  void Notice(std::string text);
  void Log(const std::string& message) const;
  std::string FolderForSync() const;

  std::map<std::string, Value> values_;
  int version_ = FORMAT_VERSION;         // of the file read, kept for writing it back
  std::vector<std::string> otherLines_;  // of that file, carried along
  std::string notice_;
  std::string folder_;
  std::string mainPath_;
  std::string tempPath_;
  FileSystem* fs_ = nullptr;  // null: memory only
  std::function<void(const std::string&)> log_;
  bool dirty_ = false;
  bool loaded_ = false;
  // A main file we could not read must be moved aside before anything may replace it.
  bool mainNeedsMovingAside_ = false;
  // A file of a later version that this one cannot read: it is never replaced.
  bool mainIsNewerUnreadable_ = false;
  bool failing_ = false;
  double failedAt_ = 0.0;
  double lastNow_ = 0.0;
};

}  // namespace eng
