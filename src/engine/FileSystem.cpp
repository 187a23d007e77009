#include "engine/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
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
    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
    if (mode == OpenMode::CREATE_NEW) flags |= O_CREAT | O_EXCL;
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

  int ReadFile(const std::string& path, std::string& out, std::size_t maxBytes, Links links) override {
    out.clear();
    // Non-blocking, so that opening a FIFO does not wait for a writer; a plain file ignores it.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    if (links == Links::REFUSE) flags |= O_NOFOLLOW;
    int fd;
    do {
      fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0)
      err = errno;
    else if (S_ISDIR(st.st_mode))
      err = EISDIR;
    else if (!S_ISREG(st.st_mode))
      err = EINVAL;
    if (err != 0) {
      ::close(fd);
      return err;
    }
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

int MoveAsideUnique(FileSystem& fs, const std::string& from, const std::string& base, std::string& movedTo) {
  movedTo = base;
  for (int n = 1; fs.Exists(movedTo) && n < 10000; ++n) movedTo = base + "-" + std::to_string(n);
  return fs.Rename(from, movedTo);
}

int CreateFresh(FileSystem& fs, const std::string& path, const std::string& asideBase, int& handle,
                std::string& movedAside) {
  movedAside.clear();
  int err = 0;
  // Whatever is removed may be put back before the next open; exclusive and never through a
  // link, that open can then only fail, never write somewhere else. A few rounds, then give up.
  for (int round = 0; round < 3; ++round) {
    err = fs.Open(path, FileSystem::OpenMode::CREATE_NEW, handle);
    if (err != EEXIST) return err;
    const int removeErr = fs.Remove(path);
    if (removeErr != 0 && removeErr != ENOENT) {
      // A folder cannot be unlinked, and emptying it could destroy what someone keeps there.
      const int moveErr = MoveAsideUnique(fs, path, asideBase, movedAside);
      if (moveErr != 0) {
        movedAside.clear();
        return moveErr;
      }
    }
  }
  return err;
}

namespace {
bool Absolute(const char* path) {
  return path != nullptr && path[0] == '/';
}
std::string Under(const char* folder, const std::string& rest) {
  std::string s = folder;
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s + "/" + rest;
}
}  // namespace

std::string UserDataFolder(const std::string& app, const char* xdgDataHome, const char* home, const char* userDbHome) {
  if (Absolute(xdgDataHome)) return Under(xdgDataHome, app);
  if (Absolute(home)) return Under(home, ".local/share/" + app);
  if (Absolute(userDbHome)) return Under(userDbHome, ".local/share/" + app);
  return {};
}

std::string UserDataFolder(const std::string& app) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (Absolute(xdg) || Absolute(home)) return UserDataFolder(app, xdg, home, nullptr);
  // The user database may be a network service: asked only when the environment says nothing.
  const passwd* pw = ::getpwuid(::getuid());
  return UserDataFolder(app, xdg, home, pw != nullptr ? pw->pw_dir : nullptr);
}

bool WriteWholeFile(const std::string& path, const void* data, std::size_t n, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(data, 1, n, f) == n && std::fflush(f) == 0;
  const int writeErr = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    error = "cannot write " + path + ": " + std::strerror(written ? errno : writeErr);
    return false;
  }
  return true;
}

}  // namespace eng
