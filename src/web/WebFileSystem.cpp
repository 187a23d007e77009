#include "web/WebFileSystem.h"

#include <emscripten.h>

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
  if (err == 0) changed_ = true;
  return err;
}

}  // namespace web

// JavaScript below: the C++ formatter would break its arrows.
// clang-format off
// One copy to IndexedDB at a time; a save made during a copy is carried by one more copy.
EM_JS(void, rs_persist_data_folder, (), {
  const s = Module.rsStore = Module.rsStore || {busy : false, again : false, done : 0, failed : 0};
  if (s.busy) {
    s.again = true;
    return;
  }
  const run = () => {
    s.busy = true;
    FS.syncfs(
        false, (err) => {
          s.busy = false;
          if (err) {
            s.failed++;
            console.warn("rotorstrike: could not keep the progress in this browser's storage", err);
          } else {
            s.done++;
          }
          if (s.again) {
            s.again = false;
            run();
          }
        });
  };
  run();
});

EM_JS(void, rs_restore_data_folder, (const char* folder, int onReady), {
  const dir = UTF8ToString(folder);
  const go = () => dynCall("v", onReady, []);
  try {
    FS.mkdir(dir);
  } catch (e) {
    // already there
  }
  try {
    FS.mount(IDBFS, {}, dir);
  } catch (e) {
    console.warn("rotorstrike: no persistent storage, progress lasts until the tab closes", e);
    go();
    return;
  }
  FS.syncfs(
      true, (err) => {
        if (err) console.warn("rotorstrike: could not read the saved progress", err);
        go();
      });
});
// clang-format on

namespace web {

void PersistDataFolder() {
  rs_persist_data_folder();
}

void RestoreDataFolder(const char* folder, void (*onReady)()) {
  rs_restore_data_folder(folder, reinterpret_cast<int>(onReady));
}

}  // namespace web
