#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace eng {

// The few file operations the saved-progress store needs, behind an interface so tests can
// make any single call fail (full disk, I/O error, read-only medium) or simulate a power cut.
// Every operation returns 0 on success or an errno value; nothing throws.
class FileSystem {
 public:
  // Files are opened for writing only as temp files, so never through a symbolic link:
  // CREATE_NEW fails with EEXIST when anything of that name is there (CreateFresh below deals
  // with it), EXISTING with ELOOP on a link.
  enum class OpenMode { CREATE_NEW, EXISTING };
  enum class Links { FOLLOW, REFUSE };

  virtual ~FileSystem() = default;

  // Creates the folder and any missing parents; 0 if it already exists as a folder.
  virtual int MakeDirs(const std::string& folder) = 0;
  // Opens a file for writing and hands back a handle for Write/Flush/Sync/Close.
  virtual int Open(const std::string& path, OpenMode mode, int& handle) = 0;
  // Writes all of data (short writes are retried inside).
  virtual int Write(int handle, const void* data, std::size_t size) = 0;
  // Pushes anything buffered in user space to the operating system.
  virtual int Flush(int handle) = 0;
  // Makes the file's contents durable (fsync).
  virtual int Sync(int handle) = 0;
  // Releases the handle; it is released even when an error is returned.
  virtual int Close(int handle) = 0;
  // Atomically replaces `to` with `from`.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Makes the folder's entries (creations, renames, removals) durable.
  virtual int SyncDir(const std::string& folder) = 0;
  // Reads a whole regular file; ENOENT when it does not exist, EFBIG past maxBytes, EISDIR for
  // a folder, EINVAL for anything else that is not a plain file (a FIFO must not block a start),
  // ELOOP for a link when links are refused.
  virtual int ReadFile(const std::string& path, std::string& out, std::size_t maxBytes, Links links) = 0;
  virtual int Remove(const std::string& path) = 0;
  // Names (not paths) of the entries of a folder, without "." and "..", in no particular order.
  virtual int List(const std::string& folder, std::vector<std::string>& names) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // Wall-clock seconds since the epoch, used to name files that are moved aside.
  virtual std::int64_t EpochSeconds() = 0;
};

// POSIX implementation (Linux, and the emscripten file system).
FileSystem& RealFileSystem();

// Renames `from` to `base`, or to `base`-1, -2, ... when taken, so that nothing moved aside
// earlier is ever overwritten; `movedTo` gets the name used.
int MoveAsideUnique(FileSystem& fs, const std::string& from, const std::string& base, std::string& movedTo);

// Creates the temp file `path` afresh and exclusively: whatever is in the way (a stale temp file,
// a symbolic link, a FIFO) is removed first, and a folder, which cannot be, is moved aside to
// `asideBase` (see MoveAsideUnique; `movedAside` gets its new name, empty if nothing moved).
int CreateFresh(FileSystem& fs, const std::string& path, const std::string& asideBase, int& handle,
                std::string& movedAside);

// Writes `n` bytes to `path` (created or truncated) with plain stdio, every step checked: false,
// with "cannot write <path>: <reason>", when any of the write, the flush or the close failed.
// For files a user asked for (a screenshot, a recording), not for saved progress.
bool WriteWholeFile(const std::string& path, const void* data, std::size_t n, std::string& error);

// The per-user folder of an application's data, by the XDG rules: $XDG_DATA_HOME/<app> when that
// is an absolute path (a relative one is ignored), else <home>/.local/share/<app>, where home is
// $HOME when absolute, else the home folder of the user's database entry. Empty when none of
// them gives an absolute path: there is then no folder to keep progress in.
std::string UserDataFolder(const std::string& app, const char* xdgDataHome, const char* home, const char* userDbHome);
// The same from this process's environment and user entry (getpwuid).
std::string UserDataFolder(const std::string& app);

}  // namespace eng
