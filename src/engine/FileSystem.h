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
  enum class OpenMode { CREATE_TRUNCATE, EXISTING };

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
  // Reads a whole file; ENOENT when it does not exist, EFBIG past maxBytes.
  virtual int ReadFile(const std::string& path, std::string& out, std::size_t maxBytes) = 0;
  virtual int Remove(const std::string& path) = 0;
  // Names (not paths) of the entries of a folder, without "." and "..", in no particular order.
  virtual int List(const std::string& folder, std::vector<std::string>& names) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // Wall-clock seconds since the epoch, used to name files that are moved aside.
  virtual std::int64_t EpochSeconds() = 0;
};

// POSIX implementation (Linux, and the emscripten file system).
FileSystem& RealFileSystem();

}  // namespace eng
