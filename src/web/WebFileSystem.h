#pragma once
// The browser keeps the data folder in memory and copies it to IndexedDB only when asked. This
// file system is the real one, plus a note each time a save lands (the rename that replaces the
// old file), so the page can copy the folder out right after every save.
#include <string>

#include "engine/FileSystem.h"

namespace web {

class WebFileSystem : public eng::FileSystem {
 public:
  explicit WebFileSystem(eng::FileSystem& inner) : inner_(inner) {}

  int MakeDirs(const std::string& folder) override { return inner_.MakeDirs(folder); }
  int Open(const std::string& path, OpenMode mode, int& handle) override { return inner_.Open(path, mode, handle); }
  int Write(int handle, const void* data, std::size_t size) override { return inner_.Write(handle, data, size); }
  int Flush(int handle) override { return inner_.Flush(handle); }
  int Sync(int handle) override { return inner_.Sync(handle); }
  int Close(int handle) override { return inner_.Close(handle); }
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDir(const std::string& folder) override { return inner_.SyncDir(folder); }
  int ReadFile(const std::string& path, std::string& out, std::size_t maxBytes, Links links) override {
    return inner_.ReadFile(path, out, maxBytes, links);
  }
  // Moving a damaged file aside is a change worth keeping too.
  int Remove(const std::string& path) override;
  int List(const std::string& folder, std::vector<std::string>& names) override { return inner_.List(folder, names); }
  bool Exists(const std::string& path) override { return inner_.Exists(path); }
  std::int64_t EpochSeconds() override { return inner_.EpochSeconds(); }

  // A save has landed since the last TakeChanges().
  bool TakeChanges() {
    const bool c = changed_;
    changed_ = false;
    return c;
  }
  int renames() const { return renames_; }

 private:
  eng::FileSystem& inner_;
  bool changed_ = false;
  int renames_ = 0;
};

// Starts copying the data folder to persistent storage; one copy at a time, a request made
// during a copy runs once it ends.
void PersistDataFolder();
// Copies the persistent storage into the data folder, then calls onReady (once).
void RestoreDataFolder(const char* folder, void (*onReady)());

}  // namespace web
