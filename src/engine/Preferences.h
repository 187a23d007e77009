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
//   rotorstrike-prefs 1
//   i <key> <decimal int>
//   f <key> <8 hex digits: the float's bits> <shortest decimal, for people only>
//   end <entry count> <crc32 of every byte before this line, 8 lowercase hex digits>
// Keys are written with bytes <= 0x20, 0x7f and '%' as %XX, so a key never holds a space or a
// line break; any other byte (UTF-8 included) is written as is.
class Preferences {
 public:
  struct Entry {
    std::string key;
    bool isFloat;
    int intValue;
    float floatValue;
  };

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

  std::vector<Entry> Entries() const;
  void SetLogger(std::function<void(const std::string&)> log);

  static bool Parse(std::string_view text, std::vector<Entry>& out);
  // Entries must have distinct keys; they are written in the order given.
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
  bool MoveAside(std::string& movedTo, int& err);
  void Log(const std::string& message) const;
  std::string FolderForSync() const;

  std::map<std::string, Value> values_;
  std::string folder_;
  std::string mainPath_;
  std::string tempPath_;
  FileSystem* fs_ = nullptr;  // null: memory only
  std::function<void(const std::string&)> log_;
  bool dirty_ = false;
  bool loaded_ = false;
  // A main file we could not read must be moved aside before anything may replace it.
  bool mainNeedsMovingAside_ = false;
  bool failing_ = false;
  double failedAt_ = 0.0;
  double lastNow_ = 0.0;
};

}  // namespace eng
