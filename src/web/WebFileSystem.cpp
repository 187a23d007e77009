/*
 * Passes renames and removals to the inner file system, noting successes for TakeChanges(), and
 * hands the data folder's copying to JavaScript.
 */
#include "web/WebFileSystem.h"

namespace web {

int WebFileSystem::Rename(const std::string& from, const std::string& to) {
  const int err = inner_.Rename(from, to);
  if (err == 0) {
    changed_ = true;
    ++renames_;
  }
  return err;
}

int WebFileSystem::Remove(const std::string& path) {
  const int err = inner_.Remove(path);
  // Leaves renames_ alone, since the page's state reports that count as saves.
  if (err == 0) changed_ = true;
  return err;
}

}  // namespace web

// In library_web.js: JavaScript that the C++ formatter must not touch.
extern "C" {
void rs_persist_data_folder();
// onReady crosses into JavaScript as a plain function pointer, so it cannot carry captures.
void rs_restore_data_folder(const char* folder, void (*onReady)());
}

namespace web {

void PersistDataFolder() {
  rs_persist_data_folder();
}

void RestoreDataFolder(const char* folder, void (*onReady)()) {
  rs_restore_data_folder(folder, onReady);
}

}  // namespace web
