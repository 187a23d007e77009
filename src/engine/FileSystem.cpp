#include "engine/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace eng {
namespace {

// Some file systems (FUSE mounts, a few network ones, emscripten's in-memory one) cannot sync
// and say so; there is no stronger guarantee to be had from them, so this is not an error.
bool SyncUnsupported(int err) {
  return err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP;
}

int SyncFd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    return SyncUnsupported(errno) ? 0 : errno;
  }
  return 0;
}

std::string ParentOf(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

class PosixFileSystem final : public FileSystem {
 public:
  int MakeDirs(const std::string& folder) override {
    if (folder.empty()) return 0;
    std::size_t pos = 0;
    while (pos < folder.size()) {
      std::size_t slash = folder.find('/', pos);
      std::size_t end = slash == std::string::npos ? folder.size() : slash;
      if (end > 0) {
        std::string prefix = folder.substr(0, end);
        if (::mkdir(prefix.c_str(), 0755) == 0) {
          // A new folder's own entry lives in its parent: sync that too, or a power cut could
          // take the folder (and the save inside it) away again.
          SyncDir(ParentOf(prefix));
        } else {
          int err = errno;
          struct stat st {};
          if (err != EEXIST) {
            // mkdir reports EACCES/EROFS even for a folder that already exists in some setups.
            if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return err;
          } else if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return ENOTDIR;
          }
        }
      }
      if (slash == std::string::npos) break;
      pos = slash + 1;
    }
    return 0;
  }

  int Open(const std::string& path, OpenMode mode, int& handle) override {
    int flags = O_WRONLY | O_CLOEXEC;
    if (mode == OpenMode::CREATE_TRUNCATE) flags |= O_CREAT | O_TRUNC;
    for (;;) {
      int fd = ::open(path.c_str(), flags, 0644);
      if (fd >= 0) {
        handle = fd;
        return 0;
      }
      if (errno != EINTR) return errno;
    }
  }

  int Write(int handle, const void* data, std::size_t size) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = ::write(handle, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) return EIO;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return 0;
  }

  // Writes go straight to the kernel, so there is nothing buffered here.
  int Flush(int) override { return 0; }

  int Sync(int handle) override { return SyncFd(handle); }

  int Close(int handle) override {
    // Retrying close after EINTR may close an unrelated descriptor on Linux: never retry.
    if (::close(handle) != 0 && errno != EINTR) return errno;
    return 0;
  }

  int Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int SyncDir(const std::string& folder) override {
#ifdef __EMSCRIPTEN__
    // The browser file systems persist through their own sync step; a folder has no fsync.
    (void)folder;
    return 0;
#else
    int flags = O_RDONLY | O_CLOEXEC;
#ifdef O_DIRECTORY
    flags |= O_DIRECTORY;
#endif
    int fd;
    do {
      fd = ::open(folder.empty() ? "." : folder.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    int err = SyncFd(fd);
    ::close(fd);
    return err;
#endif
  }

  int ReadFile(const std::string& path, std::string& out, std::size_t maxBytes) override {
    out.clear();
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    int err = 0;
    char buf[16384];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      if (n == 0) break;
      if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
        err = EFBIG;
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (err != 0) out.clear();
    return err;
  }

  int Remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
  }

  int List(const std::string& folder, std::vector<std::string>& names) override {
    names.clear();
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return errno;
    for (;;) {
      errno = 0;
      dirent* e = ::readdir(dir);
      if (e == nullptr) break;
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    int err = errno;
    ::closedir(dir);
    return err;
  }

  bool Exists(const std::string& path) override {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }

  std::int64_t EpochSeconds() override {
    return static_cast<std::int64_t>(std::time(nullptr));
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace eng
