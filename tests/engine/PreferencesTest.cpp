/*
 * Checks a key/value store of ints and floats: its values in memory, its text format, and how
 * saved progress survives damaged files, failing calls and power cuts. The usual path is to put a
 * state on disk, load it, change values, save, and then load with a fresh store and compare
 * entries bit for bit. Real temporary folders serve for links, folders and round trips, while
 * FakeFileSystem stands in where a call must fail or the power must go at a chosen moment. A save
 * goes to prefs.txt.tmp and is then renamed over prefs.txt, so the tests look at both names and at
 * the prefs.corrupt- files that bad ones are moved to.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/FileSystem.h"
#include "engine/Preferences.h"

namespace {

using eng::FileSystem;
using eng::Preferences;
namespace stdfs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Helpers

std::uint32_t Bits(float f) {
  // Copying the bytes is the defined way to see a float's bits; reading it through a cast pointer
  // breaks the aliasing rules. Comparing bits also tells +0 from -0 and lets a NaN equal itself,
  // which == does not.
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// The inverse of Bits, used to make values that no plain literal gives, such as a NaN with a
// chosen payload.
float FromBits(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// The float field is only a filler here, as the int field is in FloatEntry: SameEntries compares
// just the field that isFloat selects.
Preferences::Entry IntEntry(std::string key, int v) {
  return {std::move(key), false, v, 0.0f};
}
Preferences::Entry FloatEntry(std::string key, float v) {
  return {std::move(key), true, 0, v};
}

::testing::AssertionResult SameEntries(const std::vector<Preferences::Entry>& expected,
                                       const std::vector<Preferences::Entry>& actual) {
  // Comparing the sizes first keeps the index into the second list in range below. Order counts
  // too: the same entries in another order are reported as different.
  if (expected.size() != actual.size()) {
    return ::testing::AssertionFailure() << "expected " << expected.size() << " entries, got " << actual.size();
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& e = expected[i];
    const auto& a = actual[i];
    // Floats are compared by bits, so a lost NaN payload or a changed sign of zero counts as a
    // difference.
    bool same = e.key == a.key && e.isFloat == a.isFloat &&
                (e.isFloat ? Bits(e.floatValue) == Bits(a.floatValue) : e.intValue == a.intValue);
    if (!same) {
      // Prints the key sizes and not the keys, which in these tests can be thousands of random
      // bytes. std::hex comes last because it stays in force for the numbers after it.
      return ::testing::AssertionFailure()
             << "entry " << i << " differs: key size " << e.key.size() << " vs " << a.key.size() << ", float "
             << e.isFloat << " vs " << a.isFloat << ", int " << e.intValue << " vs " << a.intValue << ", bits "
             << std::hex << Bits(e.floatValue) << " vs " << Bits(a.floatValue);
    }
  }
  return ::testing::AssertionSuccess();
}

// A fresh folder on the real disk, removed afterwards.
class TempDir {
 public:
  // mkdtemp overwrites the X's in the buffer it is given, so it needs a writable string and not a
  // literal. On failure it returns null and path_ stays empty.
  TempDir() {
    std::string pattern = (stdfs::temp_directory_path() / "rs-prefs-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (made != nullptr) path_ = made;
  }
  // The error_code form ignores a removal that fails instead of throwing from a destructor. An
  // empty path means that no folder was made, so there is nothing to remove.
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) stdfs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// prefix + number (spelled out: GCC 12 warns falsely on "x" + std::to_string(n)).
std::string Named(const char* prefix, long long n) {
  std::string s = prefix;
  s += std::to_string(n);
  return s;
}

// Binary mode keeps the bytes as they are. A file that can't be opened reads as an empty string,
// so a comparison with non-empty text fails for a missing file as well.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// directory_iterator gives entries in no fixed order, so the names are sorted to be compared with
// a literal list. Hidden and temporary files are listed too, which is how the tests notice
// leftovers.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : stdfs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The CRC the file's end line carries (IEEE CRC-32), so malformed cases below can be given a
// correct end line and fail only for the fault they contain.
std::uint32_t Crc32(const std::string& s) {
  // Works bit by bit from the low end: the byte is mixed into the low eight bits, then eight
  // shifts follow, with the polynomial mixed in whenever a 1 is shifted out. The unsigned loop
  // variable matters, as a sign-extended byte of 0x80 or more would disturb the upper bits. For
  // empty input the two inversions cancel out to 0.
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char ch : s) {
    c ^= ch;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// The checksum covers everything before the end line, header and last newline included. The count
// is written as given, so a test can pass a wrong one on purpose. %08x keeps leading zeros and
// gives lower-case digits, so the field is eight characters wide whatever the value.
std::string WithEnd(const std::string& body, std::size_t count) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(Crc32(body)));
  return body + "end " + std::to_string(count) + " " + crc + "\n";
}

// ---------------------------------------------------------------------------------------------
// An in-memory file system that can fail any call and can show what a power cut would leave:
// file contents become durable only through Sync, folder entries (creations, renames,
// removals) only through SyncDir.

class FakeFileSystem final : public FileSystem {
 public:
  // FaultLabel uses these values as indexes into its list of names, so a new operation must be
  // added at the same place in both.
  enum class Op { MAKE_DIRS, OPEN, WRITE, FLUSH, SYNC, CLOSE, RENAME, SYNC_DIR, READ, REMOVE };
  // Matched by operation and, if set, by path. Write, Flush, Sync and Close work on a handle and
  // report an empty path, so a fault for one of them must leave path empty or it will not fire.
  // For Rename the path is the source.
  struct Fault {
    Op op;
    int err;
    bool once;              // fail one call, or every call until cleared
    std::string path = {};  // only calls on this path, if set
  };

  std::vector<Fault> faults;
  // Counts calls that are made to fail as well as those that succeed, so an unchanged count proves
  // that the store did not touch the disk. Asking for the time is not counted.
  int calls = 0;
  std::int64_t epochSeconds = 1700000000;
  // Power cut: the durable image as it was just before call number crashAtCall.
  int crashAtCall = -1;
  // Stays null until the chosen call is reached. The power-cut loops rely on that: a null image
  // after a save means the save ended before that call number.
  std::shared_ptr<FakeFileSystem> crashImage;

  void AddDir(const std::string& dir) { dirs_.insert(dir); }

  // A file as an earlier run left it; its entry is durable, its data durable if asked.
  void PutFile(const std::string& path, const std::string& text, bool durableData = true) {
    // Each file gets a fresh inode, which both entry maps point to. Without durable data the name
    // survives a power cut but the content comes back empty, like a file whose data was not
    // synced.
    int id = nextInode_++;
    inodes_[id] = Inode{text, durableData ? text : std::string()};
    entries_[path] = id;
    durableEntries_[path] = id;
  }

  // An absent file gives nullopt and an empty file gives "", so the tests can tell the two apart.
  std::optional<std::string> Text(const std::string& path) const {
    auto it = entries_.find(path);
    if (it == entries_.end()) return std::nullopt;
    return inodes_.at(it->second).data;
  }

  // Only direct children match, because the parent must equal the folder exactly. The map is
  // ordered by path, so the names come out sorted.
  std::vector<std::string> NamesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& [path, id] : entries_) {
      if (ParentOf(path) == folder) names.push_back(path.substr(folder.size() + 1));
    }
    return names;
  }

  // Builds the disk as the next start would find it: names from the durable entries, content from
  // the last Sync of each inode. A file created or renamed without SyncDir is therefore missing or
  // still under its old name. Faults, open handles and the call count start afresh; folders are
  // carried over as they are.
  FakeFileSystem AfterPowerCut() const {
    FakeFileSystem img;
    img.dirs_ = dirs_;
    img.epochSeconds = epochSeconds;
    img.nextInode_ = nextInode_;
    for (const auto& [path, id] : durableEntries_) {
      img.entries_[path] = id;
      img.durableEntries_[path] = id;
      const Inode& node = inodes_.at(id);
      img.inodes_[id] = Inode{node.durable, node.durable};
    }
    return img;
  }

  // Walks the slashes and adds each prefix, then the folder itself: "/a/b" adds "/", "/a" and
  // "/a/b". Open depends on this, since it refuses to create a file whose parent is not in the
  // set.
  int MakeDirs(const std::string& folder) override {
    if (int err = Enter(Op::MAKE_DIRS, folder)) return err;
    for (std::size_t pos = 1; pos != std::string::npos; pos = folder.find('/', pos + 1)) {
      dirs_.insert(folder.substr(0, pos));
    }
    dirs_.insert(folder);
    return 0;
  }

  // An existing file is opened with its content intact in the modes that accept it; CREATE_NEW
  // refuses it with EEXIST. A new file goes into the live entries only, so it needs SyncDir to
  // survive a cut. The handle points to the inode and not to the name, so a later rename does not
  // disturb it.
  int Open(const std::string& path, OpenMode mode, int& handle) override {
    if (int err = Enter(Op::OPEN, path)) return err;
    auto it = entries_.find(path);
    int id;
    if (it != entries_.end()) {
      if (mode == OpenMode::CREATE_NEW) return EEXIST;
      id = it->second;
    } else {
      if (mode == OpenMode::EXISTING || dirs_.count(ParentOf(path)) == 0) return ENOENT;
      id = nextInode_++;
      inodes_[id] = Inode{};
      entries_[path] = id;
    }
    handle = nextHandle_++;
    handles_[handle] = id;
    return 0;
  }

  // There is no file position: data is added at the end. When a fault fires, size / 2 bytes still
  // land, so a 50-byte write leaves 25 bytes and a torn file.
  int Write(int handle, const void* data, std::size_t size) override {
    if (int err = Enter(Op::WRITE, "")) {
      // A failing write may still have put part of the data in the file.
      inodes_[handles_.at(handle)].data.append(static_cast<const char*>(data), size / 2);
      return err;
    }
    inodes_[handles_.at(handle)].data.append(static_cast<const char*>(data), size);
    return 0;
  }

  // No buffer is modelled, so a flush changes nothing; it exists to be counted and to fail.
  int Flush(int) override { return Enter(Op::FLUSH, ""); }

  // Makes the content durable but not the name, which is SyncDir's part. A failed sync leaves the
  // durable content as it was.
  int Sync(int handle) override {
    if (int err = Enter(Op::SYNC, "")) return err;
    Inode& node = inodes_[handles_.at(handle)];
    node.durable = node.data;
    return 0;
  }

  // The handle is given up before a fault is reported, so it is gone even when Close returns an
  // error, as on Linux.
  int Close(int handle) override {
    handles_.erase(handle);
    return Enter(Op::CLOSE, "");
  }

  // Moves the name to the same inode and replaces whatever the target name stood for, as POSIX
  // rename does. Only the live entries change: until SyncDir, a power cut brings back the old name
  // and the old target.
  int Rename(const std::string& from, const std::string& to) override {
    if (int err = Enter(Op::RENAME, from)) return err;
    auto it = entries_.find(from);
    if (it == entries_.end()) return ENOENT;
    int id = it->second;
    entries_.erase(it);
    entries_[to] = id;
    return 0;
  }

  // First drops the durable names of this folder that no longer exist, then records those that do.
  // Both halves of a rename thus become durable in one call. File content is untouched, so a name
  // can be durable while its data is not.
  int SyncDir(const std::string& folder) override {
    if (int err = Enter(Op::SYNC_DIR, folder)) return err;
    for (auto it = durableEntries_.begin(); it != durableEntries_.end();) {
      if (ParentOf(it->first) == folder && entries_.count(it->first) == 0) {
        it = durableEntries_.erase(it);
      } else {
        ++it;
      }
    }
    for (const auto& [path, id] : entries_) {
      if (ParentOf(path) == folder) durableEntries_[path] = id;
    }
    return 0;
  }

  // The output is emptied before anything can fail, so no stale text is left behind on an error. A
  // file above the limit gives EFBIG and no partial content. The link mode is ignored, as this
  // fake has no links.
  int ReadFile(const std::string& path, std::string& out, std::size_t maxBytes, Links) override {
    out.clear();
    if (int err = Enter(Op::READ, path)) return err;
    auto it = entries_.find(path);
    if (it == entries_.end()) return ENOENT;
    const std::string& data = inodes_.at(it->second).data;
    if (data.size() > maxBytes) return EFBIG;
    out = data;
    return 0;
  }

  // Takes away the live name only; the durable one stays until SyncDir, so a removed file can come
  // back after a power cut.
  int Remove(const std::string& path) override {
    if (int err = Enter(Op::REMOVE, path)) return err;
    return entries_.erase(path) == 1 ? 0 : ENOENT;
  }

  // Counts but does not look at the faults, so it can't be made to fail. An unknown folder gives
  // an empty list and success.
  int List(const std::string& folder, std::vector<std::string>& names) override {
    Count();
    names = NamesIn(folder);
    return 0;
  }

  bool Exists(const std::string& path) override {
    Count();
    return entries_.count(path) != 0 || dirs_.count(path) != 0;
  }

  std::int64_t EpochSeconds() override { return epochSeconds; }

 private:
  struct Inode {
    std::string data;
    std::string durable;
  };

  // "/data/prefs.txt" gives "/data"; "/data" gives "/", and so does a name without a slash.
  static std::string ParentOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
  }

  // The image is taken before the count goes up and before the call has any effect, so calls are
  // numbered from 0 and the cut falls just ahead of the numbered one.
  void Count() {
    if (calls == crashAtCall) crashImage = std::make_shared<FakeFileSystem>(AfterPowerCut());
    ++calls;
  }

  // Counts first, then looks for a fault, so failed calls have numbers too. The first match in the
  // list wins. The error is copied before a one-time fault is erased, as erasing ends the life of
  // the element that holds it.
  int Enter(Op op, const std::string& path) {
    Count();
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      if (it->op != op || (!it->path.empty() && it->path != path)) continue;
      int err = it->err;
      if (it->once) faults.erase(it);
      return err;
    }
    return 0;
  }

  // Content is kept by inode number and names are kept apart from it, so the live and durable maps
  // can show the same file under different names, as between a rename and the folder sync.
  std::map<int, Inode> inodes_;
  std::map<std::string, int> entries_;
  std::map<std::string, int> durableEntries_;
  std::set<std::string> dirs_;
  std::map<int, int> handles_;
  int nextInode_ = 1;
  int nextHandle_ = 3;
};

constexpr const char* DATA = "/data";
constexpr const char* MAIN = "/data/prefs.txt";
constexpr const char* TEMP = "/data/prefs.txt.tmp";

// The state an earlier run saved ("old") and the one the current run wants to save ("new").
const std::vector<Preferences::Entry> OLD_STATE = {IntEntry("score", 1), FloatEntry("volume", 0.5f)};
// Sorted by key, the order in which Entries returns them, and holding both keys of OLD_STATE. So
// applying it over the old state gives exactly this list, and "score" is at index 1, which one
// test relies on.
const std::vector<Preferences::Entry> NEW_STATE = {IntEntry("medals", 3), IntEntry("score", 2),
                                                   FloatEntry("volume", 0.25f)};

// Sets values but removes none, so keys that the store already has and the state lacks stay.
void Apply(Preferences& p, const std::vector<Preferences::Entry>& state) {
  for (const auto& e : state) {
    if (e.isFloat) {
      p.SetFloat(e.key, e.floatValue);
    } else {
      p.SetInt(e.key, e.intValue);
    }
  }
}

// Loads what a fresh start would see on `fs`; `message` gets what Load reported.
std::vector<Preferences::Entry> LoadState(FakeFileSystem& fs, std::string* message = nullptr) {
  // Works on the caller's disk and not on a copy: loading may move a bad file aside or turn a temp
  // file into the main one. Tests that need the disk unchanged pass a copy.
  Preferences p(DATA, &fs);
  p.SetLogger([](const std::string&) {});
  std::string m = p.Load();
  if (message != nullptr) *message = m;
  return p.Entries();
}

// A fake disk holding OLD_STATE as a previous run saved it.
FakeFileSystem DiskWithOldState() {
  // Set up without counted calls, so a store that uses this disk starts at call 0.
  FakeFileSystem fs;
  fs.AddDir(DATA);
  fs.PutFile(MAIN, Preferences::Serialize(OLD_STATE));
  return fs;
}

// ---------------------------------------------------------------------------------------------
// Values in memory

TEST(PreferencesValues, AbsentKeysGiveTheDefault) {
  // Keys match byte for byte: another case or a trailing space makes another key, which still
  // gives the default.
  Preferences p;
  EXPECT_EQ(p.GetInt("missing", 7), 7);
  EXPECT_EQ(p.GetFloat("missing", 1.5f), 1.5f);
  p.SetInt("present", 1);
  EXPECT_EQ(p.GetInt("Present", -3), -3);
  EXPECT_EQ(p.GetInt("present ", -3), -3);
}

// A key has one value of one type at a time. The list of entries shows that the old one is gone
// and not kept beside the new.
TEST(PreferencesValues, WritingTheOtherTypeReplacesTheKey) {
  Preferences p;
  p.SetInt("k", 5);
  p.SetFloat("k", 2.25f);
  EXPECT_EQ(p.GetFloat("k", 0.0f), 2.25f);
  EXPECT_TRUE(SameEntries({FloatEntry("k", 2.25f)}, p.Entries()));
  p.SetInt("k", 6);
  EXPECT_EQ(p.GetInt("k", -1), 6);
  EXPECT_TRUE(SameEntries({IntEntry("k", 6)}, p.Entries()));
}

// A value stored with the other number type (by hand, or by an older build) is read, never
// taken for absent: reading it as a default would let the next write replace it.
TEST(PreferencesValues, ReadingTheOtherTypeConverts) {
  struct IntCase {
    int stored;
    float asFloat;
  };
  // 16777217 is 2^24 + 1 and has no exact float, so it becomes 16777216; INT32_MAX likewise rounds
  // up to 2147483648. The stored int must stay exact, since a read does not rewrite the entry.
  for (IntCase c : {IntCase{5000, 5000.0f}, IntCase{-7, -7.0f}, IntCase{0, 0.0f}, IntCase{16777217, 16777216.0f},
                    IntCase{INT32_MAX, 2147483648.0f}, IntCase{INT32_MIN, -2147483648.0f}}) {
    Preferences p;
    p.SetInt("k", c.stored);
    EXPECT_EQ(p.GetFloat("k", -1.0f), c.asFloat) << c.stored;
    EXPECT_TRUE(SameEntries({IntEntry("k", c.stored)}, p.Entries())) << "reading changes nothing";
  }
  const float inf = std::numeric_limits<float>::infinity();
  struct FloatCase {
    float stored;
    int asInt;
  };
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Values outside the int range,
  // infinities included, stop at the nearest limit, because a plain cast of them is undefined in
  // C++. 2147483520 is the largest float below 2^31 and still converts exactly.
  for (FloatCase c : {FloatCase{5.0f, 5}, FloatCase{2.4f, 2}, FloatCase{2.5f, 3}, FloatCase{-2.5f, -3},
                      FloatCase{-0.0f, 0}, FloatCase{2147483520.0f, 2147483520}, FloatCase{1e20f, INT32_MAX},
                      FloatCase{-1e20f, INT32_MIN}, FloatCase{inf, INT32_MAX}, FloatCase{-inf, INT32_MIN}}) {
    Preferences p;
    p.SetFloat("k", c.stored);
    EXPECT_EQ(p.GetInt("k", -1), c.asInt) << c.stored;
  }
  Preferences p;
  p.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(p.GetInt("nan", 77), 77) << "NaN is no number: the default";
}

TEST(PreferencesValues, DirtyOnlyAfterRealChanges) {
  Preferences p;
  EXPECT_FALSE(p.Dirty());
  p.SetInt("a", 1);
  EXPECT_TRUE(p.Dirty());
  EXPECT_TRUE(p.Save());  // memory only: nothing to write, always succeeds
  EXPECT_FALSE(p.Dirty());
  p.SetInt("a", 1);
  EXPECT_FALSE(p.Dirty()) << "same value again is not a change";
  p.SetFloat("a", 1.0f);
  EXPECT_TRUE(p.Dirty()) << "type change is a change";
  p.Save();
  // +0 and -0 are equal under ==, so this only holds if the store compares bits. Saving in between
  // clears the flag, so the check sees the last change alone.
  p.SetFloat("a", -0.0f);
  p.Save();
  p.SetFloat("a", 0.0f);
  EXPECT_TRUE(p.Dirty()) << "+0 and -0 are different values";
  p.SetFloat("n", FromBits(0x7fc12345u));
  // A NaN is unequal to itself under ==, so a store that compared that way would turn dirty each
  // time the same NaN was set.
  p.Save();
  p.SetFloat("n", FromBits(0x7fc12345u));
  EXPECT_FALSE(p.Dirty()) << "NaN with the same bits is the same value";
  p.SetFloat("n", FromBits(0x7fc00000u));
  EXPECT_TRUE(p.Dirty()) << "NaN with other bits is a change";
}

TEST(PreferencesValues, EntriesAreSortedByKeyWithTheirTypes) {
  Preferences p;
  p.SetFloat("b", 0.5f);
  p.SetInt("c", 3);
  p.SetInt("a", -1);
  EXPECT_TRUE(SameEntries({IntEntry("a", -1), FloatEntry("b", 0.5f), IntEntry("c", 3)}, p.Entries()));
}

TEST(PreferencesValues, MemoryOnlyStoreLoadsNothing) {
  Preferences p;
  // With no folder given, Load must leave alone what was set before it and report nothing.
  p.SetInt("a", 1);
  EXPECT_EQ(p.Load(), "");
  EXPECT_EQ(p.GetInt("a", 0), 1);
  EXPECT_TRUE(p.Save());
}

// ---------------------------------------------------------------------------------------------
// File format

TEST(PreferencesFormat, IsVersionedReadableText) {
  // Entries are written in the order given, not sorted. The space becomes %20 and the percent sign
  // %25, so a key holds neither a field separator nor a bare escape sign. A float has its exact
  // bits in hex first and a readable decimal after them.
  std::string text =
      Preferences::Serialize({IntEntry("score", 42), FloatEntry("music volume", 0.5f), IntEntry("100%", -7)});
  std::string body =
      "rotorstrike-prefs 1\n"
      "i score 42\n"
      "f music%20volume 3f000000 0.5\n"
      "i 100%25 -7\n";
  EXPECT_EQ(text, WithEnd(body, 3));
}

TEST(PreferencesFormat, RejectsMalformedText) {
  const std::string header = "rotorstrike-prefs 1\n";
  const std::string good = header + "i k 1\n";
  struct Case {
    const char* why;
    std::string text;
  };
  // The bad version numbers are forms of 2 and not of 1, because a proper 2 is accepted as a later
  // format: a loose number parser would let "02" or "+2" through. For the wrong checksum, the end
  // line is computed for "i k 2" and the value is then changed to 1; header.size() + 4 is the
  // place just after "i k ".
  const Case cases[] = {
      {"empty", ""},
      {"header only", header},
      {"format version 0", WithEnd("rotorstrike-prefs 0\ni k 1\n", 1)},
      {"version with a leading zero", WithEnd("rotorstrike-prefs 02\ni k 1\n", 1)},
      {"version with a sign", WithEnd("rotorstrike-prefs +2\ni k 1\n", 1)},
      {"version past int", WithEnd("rotorstrike-prefs 2147483648\ni k 1\n", 1)},
      {"space after version", WithEnd("rotorstrike-prefs 2 \ni k 1\n", 1)},
      {"other format name", WithEnd("rotorstrike-save 1\ni k 1\n", 1)},
      {"unknown type", WithEnd(header + "x k 1\n", 1)},
      {"int too large", WithEnd(header + "i k 2147483648\n", 1)},
      {"int with junk", WithEnd(header + "i k 12a\n", 1)},
      {"int missing", WithEnd(header + "i k\n", 1)},
      {"extra field", WithEnd(header + "i k 1 2\n", 1)},
      {"double space", WithEnd(header + "i  k 1\n", 1)},
      {"float bits too short", WithEnd(header + "f k 3f80000 1\n", 1)},
      {"float bits upper case", WithEnd(header + "f k 3F800000 1\n", 1)},
      {"float without decimal", WithEnd(header + "f k 3f800000\n", 1)},
      {"raw tab in key", WithEnd(header + "i a\tb 1\n", 1)},
      {"cut escape", WithEnd(header + "i k%4 1\n", 1)},
      {"bad escape", WithEnd(header + "i %GG 1\n", 1)},
      {"duplicate key", WithEnd(header + "i k 1\ni k 2\n", 2)},
      {"duplicate key through escape", WithEnd(header + "i A 1\nf %41 3f800000 1\n", 2)},
      {"CRLF line end", WithEnd(header + "i k 1\r\n", 1)},
      {"no end line", good},
      {"wrong count", WithEnd(good, 2)},
      {"wrong checksum", WithEnd(header + "i k 2\n", 1).replace(header.size() + 4, 1, "1")},
      {"data after end line", WithEnd(good, 1) + "i j 2\n"},
      {"no final newline", WithEnd(good, 1).substr(0, WithEnd(good, 1).size() - 1)},
  };
  std::vector<Preferences::Entry> out;
  // If the well-formed text did not parse, the rejections below would prove nothing.
  ASSERT_TRUE(Preferences::Parse(WithEnd(good, 1), out)) << "control case must parse";
  EXPECT_TRUE(SameEntries({IntEntry("k", 1)}, out));
  for (const Case& c : cases) {
    // Starts from an old entry to show that a failed parse empties the output, so a caller can't
    // mistake earlier entries for the file's.
    out = {IntEntry("stale", 1)};
    EXPECT_FALSE(Preferences::Parse(c.text, out)) << c.why;
    EXPECT_TRUE(out.empty()) << c.why;
  }
}

// Damage anywhere in a file (a torn write, a flipped byte) must never yield other values.
TEST(PreferencesFormat, DamagedTextNeverParsesToOtherValues) {
  // A fixed seed makes a failure repeatable. The state includes an empty key, a key with spaces
  // and a NaN with a payload, so damage also hits those encodings.
  std::mt19937 rng(20240611);
  const std::vector<Preferences::Entry> state = {IntEntry("score", 123456), FloatEntry("volume", 0.75f),
                                                 IntEntry("key with spaces", -5),
                                                 FloatEntry("nan", FromBits(0x7fc00001u)), IntEntry("", 0)};
  const std::string text = Preferences::Serialize(state);
  std::vector<Preferences::Entry> out;
  ASSERT_TRUE(Preferences::Parse(text, out));
  // Overwrites a byte, inserts one, erases up to eight, or cuts the text short. An overwrite can
  // happen to write the byte that was there, so a successful parse is allowed, provided the
  // entries are unchanged.
  for (int i = 0; i < 20000; ++i) {
    std::string damaged = text;
    std::size_t at = rng() % text.size();
    switch (rng() % 4) {
      case 0:
        damaged[at] = static_cast<char>(rng() % 256);
        break;
      case 1:
        damaged.insert(at, 1, static_cast<char>(rng() % 256));
        break;
      case 2:
        damaged.erase(at, 1 + rng() % 8);
        break;
      default:
        damaged.resize(at);
        break;
    }
    if (Preferences::Parse(damaged, out)) {
      ASSERT_TRUE(SameEntries(state, out)) << "damage at " << at << " gave other values";
    }
  }
  for (int i = 0; i < 2000; ++i) {
    // Half of the noise gets a proper first line; otherwise the parser would reject nearly all of
    // it at the header and the code behind it would go untried.
    std::string noise(rng() % 200, '\0');
    for (char& ch : noise) ch = static_cast<char>(rng() % 256);
    if (i % 2 == 0) noise = "rotorstrike-prefs 1\n" + noise;
    Preferences::Parse(noise, out);  // must simply not crash
  }
}

// ---------------------------------------------------------------------------------------------
// Round trips through the real disk

TEST(PreferencesDisk, ValuesSurviveAReload) {
  // The first store goes out of scope before the second opens the folder, so what is read back
  // comes from the disk and not from shared memory.
  TempDir dir;
  {
    Preferences p(dir.Path());
    EXPECT_EQ(p.Load(), "");
    p.SetInt("score", 9001);
    p.SetInt("min", INT32_MIN);
    p.SetInt("max", INT32_MAX);
    p.SetFloat("volume", 0.8f);
    p.SetInt("changes type", 1);
    p.SetFloat("changes type", 1.5f);
    EXPECT_TRUE(p.Save());
    EXPECT_FALSE(p.Dirty());
  }
  Preferences q(dir.Path());
  EXPECT_EQ(q.Load(), "");
  EXPECT_FALSE(q.Dirty());
  EXPECT_EQ(q.GetInt("score", 0), 9001);
  EXPECT_EQ(q.GetInt("min", 0), INT32_MIN);
  EXPECT_EQ(q.GetInt("max", 0), INT32_MAX);
  EXPECT_EQ(q.GetFloat("volume", 0.0f), 0.8f);
  EXPECT_EQ(q.GetFloat("changes type", 0.0f), 1.5f);
  EXPECT_EQ(q.GetInt("changes type", -1), 2) << "the float, read as an int";
  EXPECT_EQ(q.GetInt("never set", 4), 4);
  // An exact list, so a temp file left behind after the save would fail here.
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"prefs.txt"});
  EXPECT_EQ(ReadText(dir / "prefs.txt").rfind("rotorstrike-prefs 1\n", 0), 0u);
}

TEST(PreferencesDisk, FloatsRoundTripBitForBit) {
  const std::uint32_t patterns[] = {
      0x00000000u,  // +0
      0x80000000u,  // -0
      0x7f800000u,  // +inf
      0xff800000u,  // -inf
      0x7fc00000u,  // quiet NaN
      0xffc00000u,  // negative NaN
      0x7fc12345u,  // NaN with payload
      0x7f800001u,  // signalling NaN
      0x00000001u,  // smallest denormal
      0x807fffffu,  // largest negative denormal
      0x00800000u,  // FLT_MIN
      0x7f7fffffu,  // FLT_MAX
      0xff7fffffu,  // -FLT_MAX
      0x3eaaaaabu,  // 1/3
      0x40490fdbu,  // pi
  };
  TempDir dir;
  {
    Preferences p(dir.Path());
    p.Load();
    // The key is the bit pattern in decimal, so each value can be found again without comparing
    // floats. On the way back the default is 1.0f, whose bits are not in the list, so a lost key
    // can't pass for a match.
    for (std::uint32_t b : patterns) p.SetFloat(Named("f", b), FromBits(b));
    ASSERT_TRUE(p.Save());
  }
  Preferences q(dir.Path());
  ASSERT_EQ(q.Load(), "");
  for (std::uint32_t b : patterns) {
    EXPECT_EQ(Bits(q.GetFloat(Named("f", b), 1.0f)), b) << std::hex << b;
  }
}

TEST(PreferencesDisk, AnyKeyRoundTrips) {
  std::string longKey;
  std::mt19937 rng(7);
  // Random bytes include newlines, spaces, percent signs and NULs, so the long key tests the
  // escaping as well as the length.
  for (int i = 0; i < 10000; ++i) longKey += static_cast<char>(rng() % 256);
  // Chosen to look like the format itself: separators, line ends, escapes and a fake end line.
  // "%41" and "A" must stay two keys, although the first is the escaped form of the second. The
  // key with the NUL is given a length of 10, because a plain literal would stop at "nul".
  const std::vector<std::string> keys = {"",
                                         " ",
                                         "two words",
                                         "a=b",
                                         "=",
                                         "line\nbreak",
                                         "\r\n",
                                         "%",
                                         "%41",
                                         "A",
                                         "%%20",
                                         "tab\there",
                                         "\x01\x1f\x7f",
                                         "end 1 0",
                                         "ヘリコプター 🚁",
                                         "\xff\xfe",
                                         std::string("nul\0inside", 10),
                                         longKey};
  TempDir dir;
  {
    Preferences p(dir.Path());
    p.Load();
    for (std::size_t i = 0; i < keys.size(); ++i) p.SetInt(keys[i], static_cast<int>(i));
    ASSERT_TRUE(p.Save());
  }
  Preferences q(dir.Path());
  ASSERT_EQ(q.Load(), "");
  // The count shows that no two keys were merged; the loop below then shows that each kept its own
  // value.
  EXPECT_EQ(q.Entries().size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(q.GetInt(keys[i], -1), static_cast<int>(i)) << "key #" << i;
  }
}

TEST(PreferencesDisk, RandomMapsRoundTrip) {
  std::mt19937 rng(424242);
  TempDir dir;
  for (int round = 0; round < 200; ++round) {
    // The map holds one entry for a key drawn twice, the later one, just as the store should. Its
    // order is the order of Entries, so the two lists can be compared index by index.
    std::map<std::string, Preferences::Entry> expected;
    // From 0 to 39 entries, so saving and reloading an empty store comes up as well.
    int count = static_cast<int>(rng() % 40);
    for (int i = 0; i < count; ++i) {
      std::string key(rng() % 24, '\0');
      // A small alphabet in half the rounds makes keys that share prefixes and collide.
      for (char& ch : key) ch = static_cast<char>(round % 2 ? rng() % 256 : "ab %\n="[rng() % 6]);
      expected[key] = rng() % 2 ? FloatEntry(key, FromBits(static_cast<std::uint32_t>(rng())))
                                : IntEntry(key, static_cast<int>(rng()));
    }
    std::string folder = dir / Named("r", round);
    {
      Preferences p(folder);
      p.Load();
      for (const auto& [key, e] : expected) {
        if (e.isFloat) {
          p.SetFloat(key, e.floatValue);
        } else {
          p.SetInt(key, e.intValue);
        }
      }
      ASSERT_TRUE(p.Save());
    }
    std::vector<Preferences::Entry> want;
    for (const auto& [key, e] : expected) want.push_back(e);
    Preferences q(folder);
    ASSERT_EQ(q.Load(), "");
    ASSERT_TRUE(SameEntries(want, q.Entries())) << "round " << round;
  }
}

TEST(PreferencesDisk, MissingFolderIsCreatedWithParents) {
  TempDir dir;
  // A missing folder is an ordinary first start: Load reports nothing, and Save creates the whole
  // chain.
  std::string folder = dir / "a/b/c";
  Preferences p(folder);
  EXPECT_EQ(p.Load(), "");
  p.SetInt("x", 1);
  EXPECT_TRUE(p.Save());
  Preferences q(folder);
  q.Load();
  EXPECT_EQ(q.GetInt("x", 0), 1);
}

TEST(PreferencesDisk, UnusableFolderKeepsProgressInMemory) {
  TempDir dir;
  WriteText(dir / "file", "not a folder");
  std::vector<std::string> logs;
  Preferences p(dir / "file/prefs");  // every path inside gives ENOTDIR
  p.SetLogger([&](const std::string& m) { logs.push_back(m); });
  EXPECT_EQ(p.Load(), "");
  p.SetInt("x", 1);
  EXPECT_FALSE(p.Save());
  // The two times are far apart, so the back-off does not hide the second attempt. Even then there
  // is a single log line, the changes stay marked as unsaved, and the value can still be read.
  p.SaveIfDirty(100.0);
  p.SaveIfDirty(200.0);
  EXPECT_EQ(logs.size(), 1u) << "warn once, not per attempt";
  EXPECT_TRUE(p.Dirty());
  EXPECT_EQ(p.GetInt("x", 0), 1);
  EXPECT_EQ(ReadText(dir / "file"), "not a folder");
}

// ---------------------------------------------------------------------------------------------
// Leftovers from earlier runs, on the real disk

enum class MainFile { ABSENT, VALID, EMPTY, GARBAGE, TORN, FOLDER };
// Both enums are indexes into the name lists of the PrintTo functions below, so their order must
// match there.
enum class TempFile { ABSENT, VALID, TORN };

class PreferencesLeftovers : public ::testing::TestWithParam<std::tuple<MainFile, TempFile>> {};

TEST_P(PreferencesLeftovers, NewestValidStateWins) {
  auto [main, temp] = GetParam();
  TempDir dir;
  const std::string oldText = Preferences::Serialize(OLD_STATE);
  const std::string newText = Preferences::Serialize(NEW_STATE);
  std::string mainBytes;
  switch (main) {
    case MainFile::ABSENT:
      break;
    case MainFile::VALID:
      mainBytes = oldText;
      break;
    case MainFile::EMPTY:
      break;
    case MainFile::GARBAGE:
      // The explicit length of 11 keeps the NUL in the middle and the "junk" after it; without it
      // the string would end at the NUL.
      mainBytes = std::string("\x89PNG\r\n\0junk", 11);
      break;
    case MainFile::TORN:
      mainBytes = oldText.substr(0, oldText.size() / 2);
      break;
    case MainFile::FOLDER:
      break;
  }
  // A folder sits where the file belongs, with something in it, to show that it is moved with its
  // contents and not deleted.
  if (main == MainFile::FOLDER) {
    stdfs::create_directory(dir / "prefs.txt");
    WriteText(dir / "prefs.txt/inside", "kept");
  } else if (main != MainFile::ABSENT) {
    WriteText(dir / "prefs.txt", mainBytes);
  }
  if (temp == TempFile::VALID) WriteText(dir / "prefs.txt.tmp", newText);
  // Only the last three bytes are missing, so the header and the entries look right and just the
  // cut end line gives it away.
  if (temp == TempFile::TORN) WriteText(dir / "prefs.txt.tmp", newText.substr(0, newText.size() - 3));

  // An empty main file counts as damage, unlike an absent one: a finished save has at least a
  // header and an end line.
  const bool mainBad = main != MainFile::ABSENT && main != MainFile::VALID;
  // A complete temp file wins even over a valid main file, since it comes from a newer save that
  // was not renamed. A torn one is dropped without a message, because the main file still holds
  // the last finished save.
  const std::vector<Preferences::Entry> want = temp == TempFile::VALID   ? NEW_STATE
                                               : main == MainFile::VALID ? OLD_STATE
                                                                         : std::vector<Preferences::Entry>{};
  Preferences p(dir.Path());
  p.SetLogger([](const std::string&) {});
  std::string message = p.Load();
  EXPECT_TRUE(SameEntries(want, p.Entries()));
  EXPECT_EQ(message.empty(), !mainBad) << message;
  // A restored temp file has already become the main file during Load, so there is nothing left to
  // write.
  EXPECT_FALSE(p.Dirty());

  // What is left: the winning state as the main file, no temp file, the bad file moved aside.
  std::vector<std::string> names = Names(dir.Path());
  std::vector<std::string> corrupt;
  for (const auto& n : names) {
    if (n.rfind("prefs.corrupt-", 0) == 0) corrupt.push_back(n);
  }
  EXPECT_EQ(std::count(names.begin(), names.end(), "prefs.txt.tmp"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "prefs.txt"), want.empty() ? 0 : 1);
  if (!want.empty()) {
    EXPECT_EQ(ReadText(dir / "prefs.txt"), Preferences::Serialize(want));
  }
  ASSERT_EQ(corrupt.size(), mainBad ? 1u : 0u);
  if (mainBad) {
    // On a real disk with one bad file the stamp is digits only; a "-1" is added only when the
    // name is taken.
    std::string stamp = corrupt[0].substr(std::strlen("prefs.corrupt-"));
    EXPECT_FALSE(stamp.empty());
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << corrupt[0];
    EXPECT_NE(message.find(corrupt[0]), std::string::npos) << "message names where it went";
    if (main == MainFile::FOLDER) {
      EXPECT_EQ(ReadText(dir / (corrupt[0] + "/inside")), "kept");
    } else {
      EXPECT_EQ(ReadText(dir / corrupt[0]), mainBytes) << "moved aside byte for byte";
    }
  }

  // Reported once: the next start finds a clean folder and the same state.
  Preferences again(dir.Path());
  EXPECT_EQ(again.Load(), "");
  EXPECT_TRUE(SameEntries(want, again.Entries()));
}

// GoogleTest finds this by argument type when it prints a parameter. LeftoverName joins the words
// into the test name, so they must be letters and digits and must differ from one another.
void PrintTo(MainFile m, std::ostream* os) {
  const char* names[] = {"NoMain", "ValidMain", "EmptyMain", "GarbageMain", "TornMain", "FolderMain"};
  *os << names[static_cast<int>(m)];
}

void PrintTo(TempFile t, std::ostream* os) {
  const char* names[] = {"NoTemp", "ValidTemp", "TornTemp"};
  *os << names[static_cast<int>(t)];
}

// Gives names such as TornMainValidTemp, so a failing mix can be read from the test's name.
std::string LeftoverName(const ::testing::TestParamInfo<std::tuple<MainFile, TempFile>>& info) {
  return ::testing::PrintToString(std::get<0>(info.param)) + ::testing::PrintToString(std::get<1>(info.param));
}

// Six states of the main file times three of the temp file make 18 tests.
INSTANTIATE_TEST_SUITE_P(PrefsAllMixes, PreferencesLeftovers,
                         ::testing::Combine(::testing::Values(MainFile::ABSENT, MainFile::VALID, MainFile::EMPTY,
                                                              MainFile::GARBAGE, MainFile::TORN, MainFile::FOLDER),
                                            ::testing::Values(TempFile::ABSENT, TempFile::VALID, TempFile::TORN)),
                         LeftoverName);

// The fake clock stands still, so the first choice of name is known. With the plain stamp and "-1"
// both taken, the file must go to "-2" and the two older ones must keep their text.
TEST(PreferencesCorrupt, EarlierCorruptFilesAreNeverOverwritten) {
  FakeFileSystem fs;
  fs.AddDir(DATA);
  fs.PutFile("/data/prefs.corrupt-1700000000", "first");
  fs.PutFile("/data/prefs.corrupt-1700000000-1", "second");
  fs.PutFile(MAIN, "third");
  std::string message;
  EXPECT_TRUE(LoadState(fs, &message).empty());
  EXPECT_NE(message.find("prefs.corrupt-1700000000-2"), std::string::npos) << message;
  EXPECT_EQ(fs.Text("/data/prefs.corrupt-1700000000"), "first");
  EXPECT_EQ(fs.Text("/data/prefs.corrupt-1700000000-1"), "second");
  EXPECT_EQ(fs.Text("/data/prefs.corrupt-1700000000-2"), "third");
  EXPECT_FALSE(fs.Text(MAIN));
}

TEST(PreferencesCorrupt, UnreadableFileIsMovedAsideAndReportedOnce) {
  FakeFileSystem fs = DiskWithOldState();
  const std::string oldText = *fs.Text(MAIN);
  // Tied to the main file's path and to one call, so reading the temp file is not affected and the
  // second start meets a healthy disk.
  fs.faults = {{FakeFileSystem::Op::READ, EIO, true, MAIN}};
  std::string message;
  EXPECT_TRUE(LoadState(fs, &message).empty());
  EXPECT_NE(message.find(std::strerror(EIO)), std::string::npos) << message;
  EXPECT_EQ(fs.Text("/data/prefs.corrupt-1700000000"), oldText);
  // The file was moved away by the first load, so this start finds an empty folder and has nothing
  // to report.
  EXPECT_TRUE(LoadState(fs, &message).empty());
  EXPECT_EQ(message, "");
}

// A file we cannot read may still hold the player's progress: while it cannot be moved aside,
// nothing may replace it, not even a newer temp file.
TEST(PreferencesCorrupt, UnreadableFileThatCannotBeMovedIsNeverReplaced) {
  using Op = FakeFileSystem::Op;
  FakeFileSystem fs = DiskWithOldState();
  const std::string oldText = *fs.Text(MAIN);
  fs.PutFile(TEMP, Preferences::Serialize(NEW_STATE));
  // The rename fault matches the source path, so only moving the main file away fails. Renaming
  // the temp file over it would still work on this disk, so the unchanged old text shows that the
  // store itself holds back.
  fs.faults = {{Op::READ, EACCES, false, MAIN}, {Op::RENAME, EACCES, false, MAIN}};
  Preferences p(DATA, &fs);
  p.SetLogger([](const std::string&) {});
  std::string message = p.Load();
  EXPECT_NE(message.find("moved aside"), std::string::npos) << message;
  EXPECT_TRUE(SameEntries(NEW_STATE, p.Entries())) << "the interrupted save is still restored";
  EXPECT_TRUE(p.Dirty()) << "restored but not yet on disk as the main file";
  p.SetInt("score", 5);
  EXPECT_FALSE(p.Save());
  EXPECT_EQ(fs.Text(MAIN), oldText);

  // Once the disk works, the same Save first moves the old file aside and then writes the new one,
  // so both states exist afterwards.
  fs.faults.clear();
  EXPECT_TRUE(p.Save());
  EXPECT_EQ(fs.Text("/data/prefs.corrupt-1700000000"), oldText);
  std::vector<Preferences::Entry> want = NEW_STATE;
  // Index 1 is "score" in NEW_STATE, the value that was changed after the restore.
  want[1].intValue = 5;
  EXPECT_TRUE(SameEntries(want, LoadState(fs)));
}

// ---------------------------------------------------------------------------------------------
// Failing disks

TEST(PreferencesFaults, CleanStoreMakesNoFileCalls) {
  FakeFileSystem fs = DiskWithOldState();
  Preferences p(DATA, &fs);
  p.Load();
  int calls = fs.calls;
  p.SetInt("score", 1);  // the value it already has
  // Setting the value it already had left the store clean, so a hundred polls must not make a
  // single call, not even to list the folder.
  for (int tick = 0; tick < 100; ++tick) p.SaveIfDirty(tick / 60.0);
  EXPECT_EQ(fs.calls, calls);
}

// The store has to take in the file before it writes: "volume" was never set in this run and must
// survive, while "score" must keep the value of this run.
TEST(PreferencesFaults, SaveBeforeLoadKeepsSavedProgress) {
  FakeFileSystem fs = DiskWithOldState();
  Preferences p(DATA, &fs);
  p.SetLogger([](const std::string&) {});
  p.SetInt("score", 2);  // newer than the file: wins
  p.SetInt("medals", 3);
  ASSERT_TRUE(p.Save());
  EXPECT_TRUE(SameEntries({IntEntry("medals", 3), IntEntry("score", 2), FloatEntry("volume", 0.5f)}, LoadState(fs)));
}

TEST(PreferencesFaults, ThrowingLoggerDoesNotStopSaving) {
  FakeFileSystem fs = DiskWithOldState();
  fs.faults = {{FakeFileSystem::Op::WRITE, ENOSPC, true}};
  Preferences p(DATA, &fs);
  p.SetLogger([](const std::string&) { throw std::runtime_error("logger broke"); });
  ASSERT_EQ(p.Load(), "");
  p.SetInt("score", 2);
  // Starts as true so that the false below must have come from Save. The second Save works at
  // once, because the back-off holds back SaveIfDirty and not a direct Save.
  bool first = true;
  EXPECT_NO_THROW(first = p.Save());
  EXPECT_FALSE(first);
  EXPECT_TRUE(p.Save());
  EXPECT_EQ(LoadState(fs)[0].intValue, 2);
}

// Turned into a Fault with no path, so it hits the first call of that operation on whichever file
// it comes, and later ones too unless once is set.
struct FaultCase {
  FakeFileSystem::Op op;
  int err;
  bool once;
};

class PreferencesFaultInjection : public ::testing::TestWithParam<FaultCase> {};

// Each call of the save path fails in turn: the saved file stays as it was (or, when only the
// final folder sync failed, already holds the new state), the failure is logged once, memory
// keeps the new state, nothing is retried before the back-off, and a later retry saves it.
TEST_P(PreferencesFaultInjection, FailedSaveKeepsOldFileAndRetriesLater) {
  using Op = FakeFileSystem::Op;
  const FaultCase fc = GetParam();
  FakeFileSystem fs = DiskWithOldState();
  const std::string oldText = *fs.Text(MAIN);
  const std::string newText = Preferences::Serialize(NEW_STATE);
  std::vector<std::string> logs;
  Preferences p(DATA, &fs);
  p.SetLogger([&](const std::string& m) { logs.push_back(m); });
  // Loaded before the fault is set, so the failure can only fall in the save.
  ASSERT_EQ(p.Load(), "");
  Apply(p, NEW_STATE);

  fs.faults = {{fc.op, fc.err, fc.once}};
  p.SaveIfDirty(10.0);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].find(std::strerror(fc.err)), std::string::npos) << logs[0];
  EXPECT_TRUE(p.Dirty());
  EXPECT_TRUE(SameEntries(NEW_STATE, p.Entries()));
  // The folder sync is the last step, so when it fails the rename is already done and the main
  // file shows the new text, though it is not yet known to be durable.
  const bool renamed = fc.op == Op::SYNC_DIR;
  EXPECT_EQ(fs.Text(MAIN), renamed ? newText : oldText);
  // A start right now would find a complete state, never a mix; the temp file is only kept
  // when it is complete.
  FakeFileSystem now = fs;
  now.faults.clear();
  std::string message;
  // After a failed rename the temp file is complete and synced, so a new start takes it. After a
  // failed flush, sync or close the old state is expected, although the full text had been written
  // by then.
  const bool newerOnDisk = renamed || fc.op == Op::RENAME;
  EXPECT_TRUE(SameEntries(newerOnDisk ? NEW_STATE : OLD_STATE, LoadState(now, &message)));
  EXPECT_EQ(message, "");

  // The failure was at 10.0, so 11.0 is too early and 12.5 is late enough. The attempt at 12.5
  // fails and starts the wait again, so 13.0 is too early and 15.0 is not.
  int calls = fs.calls;
  p.SaveIfDirty(11.0);
  EXPECT_EQ(fs.calls, calls) << "no attempt during the back-off";
  if (!fc.once) {
    p.SaveIfDirty(12.5);
    EXPECT_GT(fs.calls, calls) << "retried after the back-off";
    EXPECT_TRUE(p.Dirty());
    EXPECT_EQ(logs.size(), 1u) << "a lasting failure is reported once";
    fs.faults.clear();
    calls = fs.calls;
    p.SaveIfDirty(13.0);
    EXPECT_EQ(fs.calls, calls) << "the back-off restarts with each failed attempt";
  }
  p.SaveIfDirty(15.0);
  EXPECT_FALSE(p.Dirty());
  // One line for the failure and one for the recovery, however many attempts lay between them.
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_NE(logs[1].find("works again"), std::string::npos) << logs[1];
  EXPECT_EQ(fs.Text(MAIN), newText);
  EXPECT_EQ(fs.NamesIn(DATA), std::vector<std::string>{"prefs.txt"});
  FakeFileSystem cut = fs.AfterPowerCut();
  EXPECT_TRUE(SameEntries(NEW_STATE, LoadState(cut))) << "the retried save is durable";
}

// Seven operations, three errors, and once or lasting: 42 cases. Creating the folder and reading
// have tests of their own.
std::vector<FaultCase> AllFaults() {
  using Op = FakeFileSystem::Op;
  std::vector<FaultCase> cases;
  for (Op op : {Op::OPEN, Op::WRITE, Op::FLUSH, Op::SYNC, Op::CLOSE, Op::RENAME, Op::SYNC_DIR}) {
    for (int err : {ENOSPC, EIO, EROFS}) {
      for (bool once : {true, false}) cases.push_back({op, err, once});
    }
  }
  return cases;
}

// The names follow the order of Op. An error other than ENOSPC or EIO is labelled Erofs, so adding
// a fourth error needs a label here; otherwise two tests would get the same name, which GoogleTest
// refuses.
std::string FaultLabel(const FaultCase& c) {
  const char* ops[] = {"MakeDirs", "Open", "Write", "Flush", "Sync", "Close", "Rename", "SyncDir", "Read", "Remove"};
  std::string err = c.err == ENOSPC ? "Enospc" : c.err == EIO ? "Eio" : "Erofs";
  return std::string(ops[static_cast<int>(c.op)]) + err + (c.once ? "Once" : "UntilCleared");
}

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << FaultLabel(c);
}

std::string FaultName(const ::testing::TestParamInfo<FaultCase>& info) {
  return FaultLabel(info.param);
}

INSTANTIATE_TEST_SUITE_P(PrefsEachCall, PreferencesFaultInjection, ::testing::ValuesIn(AllFaults()), FaultName);

TEST(PreferencesFaults, FolderThatCannotBeCreatedIsRetried) {
  // With the folder missing, Open can't create a file until MakeDirs has succeeded, so the last
  // attempt only works if the store tries to create the folder again.
  FakeFileSystem fs;  // no data folder yet
  fs.faults = {{FakeFileSystem::Op::MAKE_DIRS, EROFS, false}};
  std::vector<std::string> logs;
  Preferences p(DATA, &fs);
  p.SetLogger([&](const std::string& m) { logs.push_back(m); });
  ASSERT_EQ(p.Load(), "");
  p.SetInt("score", 1);
  // The first attempt is made at time 0, so a time of zero must not be taken for a running
  // back-off.
  p.SaveIfDirty(0.0);
  p.SaveIfDirty(5.0);
  EXPECT_TRUE(p.Dirty());
  EXPECT_EQ(logs.size(), 1u);
  fs.faults.clear();
  p.SaveIfDirty(10.0);
  EXPECT_FALSE(p.Dirty());
  EXPECT_EQ(logs.size(), 2u);
  EXPECT_TRUE(SameEntries({IntEntry("score", 1)}, LoadState(fs)));
}

// ---------------------------------------------------------------------------------------------
// Power cuts: what survives is only what was synced

// Cuts the power before each call of a save in turn: the next start finds the old or the new
// state, complete; once Save returned true, the new state is what survives.
TEST(PreferencesPowerCut, AtAnyCallOfASaveLeavesOldOrNew) {
  // Has no upper limit: it moves the cut one call later each round and ends with the round in
  // which the save finishes before the cut is reached.
  for (int at = 0;; ++at) {
    SCOPED_TRACE("power cut before call " + std::to_string(at));
    FakeFileSystem fs = DiskWithOldState();
    Preferences p(DATA, &fs);
    ASSERT_EQ(p.Load(), "");
    Apply(p, NEW_STATE);
    // Counted from the calls that Load has already made, so 0 means just before the save's first
    // call.
    fs.crashAtCall = fs.calls + at;
    bool saved = p.Save();
    // The cut only takes a picture; the run itself goes on undisturbed, so the save is expected to
    // succeed in each round.
    ASSERT_TRUE(saved);
    bool after = fs.crashImage == nullptr;
    // When the cut was not reached, the power goes right after Save returned. By then only the new
    // state is acceptable.
    FakeFileSystem image = after ? fs.AfterPowerCut() : *fs.crashImage;
    std::string message;
    std::vector<Preferences::Entry> state = LoadState(image, &message);
    EXPECT_EQ(message, "");
    if (after) {
      EXPECT_TRUE(SameEntries(NEW_STATE, state));
      EXPECT_GE(at, 6) << "a save is at least open, write, flush, sync, close, rename, sync dir";
      break;
    }
    EXPECT_TRUE(SameEntries(OLD_STATE, state) || SameEntries(NEW_STATE, state));
  }
}

// A crashed run left a complete temp file whose data may not have reached the disk yet; the
// start that restores it must make it durable before it becomes the main file.
TEST(PreferencesPowerCut, DuringRecoveryOfAnInterruptedSave) {
  for (bool tempDurable : {true, false}) {
    for (int at = 0;; ++at) {
      SCOPED_TRACE("temp durable " + std::to_string(tempDurable) + ", cut before call " + std::to_string(at));
      FakeFileSystem fs = DiskWithOldState();
      fs.PutFile(TEMP, Preferences::Serialize(NEW_STATE), tempDurable);
      // Nothing has been called on this disk yet, so the number counts from the first call of Load
      // itself.
      fs.crashAtCall = at;
      EXPECT_TRUE(SameEntries(NEW_STATE, LoadState(fs)));
      bool after = fs.crashImage == nullptr;
      FakeFileSystem image = after ? fs.AfterPowerCut() : *fs.crashImage;
      std::string message;
      std::vector<Preferences::Entry> state = LoadState(image, &message);
      EXPECT_EQ(message, "");
      if (after) {
        EXPECT_TRUE(SameEntries(NEW_STATE, state)) << "the restored state is durable";
        break;
      }
      // A temp file with durable data must win at whichever call the cut falls. Otherwise the old
      // state is fine too, but an empty main file is not: that is what renaming before syncing
      // would leave, and the message check above would catch it.
      EXPECT_TRUE(SameEntries(tempDurable ? NEW_STATE : OLD_STATE, state) || SameEntries(NEW_STATE, state));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Values stored with the other number type

// The loss this guards against: a coin balance stored as an int read as "no coins", then the
// run's coins written over it.
TEST(PreferencesDisk, ValueOfTheOtherTypeIsReadAndNeverDropped) {
  TempDir dir;
  // "armorLvl" is stored as a float and "coin" as an int, each the opposite of the type used to
  // read it below.
  WriteText(dir / "prefs.txt", WithEnd("rotorstrike-prefs 1\nf armorLvl 40400000 3\ni coin 5000\n", 2));
  {
    Preferences p(dir.Path());
    ASSERT_EQ(p.Load(), "");
    EXPECT_EQ(p.GetInt("armorLvl", 1), 3);
    p.SetFloat("coin", p.GetFloat("coin", 0) + 35);  // what the end of a mission does
    ASSERT_TRUE(p.Save());
  }
  Preferences q(dir.Path());
  ASSERT_EQ(q.Load(), "");
  // "armorLvl" was only read and stays a float. "coin" gives 5000 + 35 = 5035 and is now a float,
  // because writing decides the type.
  EXPECT_TRUE(SameEntries({FloatEntry("armorLvl", 3), FloatEntry("coin", 5035)}, q.Entries()));
}

// ---------------------------------------------------------------------------------------------
// Saves of a later version

// A version-2 file as a later game could write it: the values this version knows first, then
// lines of kinds of its own (anything but a line starting with "i ", "f " or "end ").
const std::string LATER_BODY =
    "rotorstrike-prefs 2\n"
    "f coin 45fa0000 8000\n"
    "i score 7\n"
    "s pilotName Ada\n"
    "x\n"
    "\n"
    "list medals 1,2,3\n";
// In file order and with the empty line as an entry of its own, since leaving it out would change
// both the count and the text written back.
const std::vector<std::string> LATER_OTHER_LINES = {"s pilotName Ada", "x", "", "list medals 1,2,3"};

TEST(PreferencesFormat, LaterFormatIsReadForWhatItKnows) {
  // The count in the end line is for all lines between header and end: two known ones and four
  // others.
  const std::string text = WithEnd(LATER_BODY, 6);
  Preferences::Contents c;
  ASSERT_TRUE(Preferences::Parse(text, c));
  EXPECT_EQ(c.version, 2);
  EXPECT_TRUE(SameEntries({FloatEntry("coin", 8000), IntEntry("score", 7)}, c.entries));
  EXPECT_EQ(c.otherLines, LATER_OTHER_LINES);
  EXPECT_EQ(Preferences::Serialize(c), text) << "written back exactly as it was";
  std::vector<Preferences::Entry> entries;
  EXPECT_TRUE(Preferences::Parse(text, entries));
  EXPECT_TRUE(SameEntries(c.entries, entries));

  // The frame is checked as strictly as in this version's own files.
  const std::string later = "rotorstrike-prefs 2\n";
  // For the wrong checksum, later.size() + 7 is the first hex digit of "f coin 45fa0000". A "b" is
  // still a valid digit there, so the line looks well formed and the checksum has to catch it.
  // Lines of the known kinds "i" and "f" must follow the known rules even in a later file.
  const std::pair<const char*, std::string> bad[] = {
      {"count of the known lines only", WithEnd(LATER_BODY, 2)},
      {"wrong checksum", WithEnd(LATER_BODY, 6).replace(later.size() + 7, 1, "b")},
      {"known kind, malformed", WithEnd(later + "i score seven\ns x\n", 2)},
      {"known kind, duplicate key", WithEnd(later + "i k 1\ns x\nf k 3f800000 1\n", 3)},
      {"no end line", later + "s x\n"},
      {"broken end line", later + "s x\nend two 00000000\n"},
  };
  for (const auto& [why, t] : bad) {
    c = Preferences::Contents{};
    EXPECT_FALSE(Preferences::Parse(t, c)) << why;
    // One bad line spoils the whole file: the good line before it must not be handed out either.
    EXPECT_TRUE(c.entries.empty() && c.otherLines.empty()) << why;
  }
}

TEST(PreferencesDisk, LaterVersionsSaveIsKeptAndWrittenBackInItsFormat) {
  TempDir dir;
  const std::string text = WithEnd(LATER_BODY, 6);
  WriteText(dir / "prefs.txt", text);
  std::vector<std::string> logs;
  Preferences p(dir.Path());
  p.SetLogger([&](const std::string& m) { logs.push_back(m); });
  const std::string message = p.Load();
  EXPECT_NE(message.find("newer version"), std::string::npos) << message;
  ASSERT_TRUE(p.HasNotice());
  EXPECT_NE(p.TakeNotice().find("newer version"), std::string::npos);
  EXPECT_FALSE(p.Dirty()) << "nothing to write until something changes";
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"prefs.txt"}) << "nothing moved aside";
  EXPECT_EQ(ReadText(dir / "prefs.txt"), text);
  EXPECT_EQ(p.GetFloat("coin", 0), 8000.0f);
  EXPECT_EQ(p.GetInt("score", 0), 7);

  // Two saves in a row, to show that the version and the foreign lines are kept in the store and
  // not just copied over once.
  p.SetInt("score", 8);
  p.SetInt("medals", 1);
  ASSERT_TRUE(p.Save());
  p.SetInt("medals", 2);
  ASSERT_TRUE(p.Save());
  EXPECT_FALSE(p.HasNotice()) << "said once";
  EXPECT_EQ(logs.size(), 1u);
  // Known entries are sorted by key, ints and floats mixed, and the foreign lines follow in their
  // old order. The header still says 2, and the count is now three plus four.
  EXPECT_EQ(ReadText(dir / "prefs.txt"), WithEnd("rotorstrike-prefs 2\n"
                                                 "f coin 45fa0000 8000\n"
                                                 "i medals 2\n"
                                                 "i score 8\n"
                                                 "s pilotName Ada\n"
                                                 "x\n"
                                                 "\n"
                                                 "list medals 1,2,3\n",
                                                 7));
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"prefs.txt"});
}

// A later file this version cannot make sense of may be perfectly good to the version that
// wrote it: it stays where that version looks for it, and this run saves nothing over it.
TEST(PreferencesCorrupt, LaterFileThatCannotBeReadIsLeftAlone) {
  // Three ways to be unreadable: no frame that this version knows, a correct frame around a
  // malformed known line, and a bare header.
  const std::string texts[] = {
      "rotorstrike-prefs 3\nsomething else entirely\n",
      WithEnd("rotorstrike-prefs 3\ni k one\n", 1),
      "rotorstrike-prefs 3\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    TempDir dir;
    WriteText(dir / "prefs.txt", text);
    WriteText(dir / "prefs.txt.tmp", Preferences::Serialize(OLD_STATE));  // ours, never promoted over it
    // The second run must meet the same situation as the first, which it can only do if the first
    // left the file in place.
    for (int run = 0; run < 2; ++run) {
      Preferences p(dir.Path());
      p.SetLogger([](const std::string&) {});
      const std::string message = p.Load();
      EXPECT_NE(message.find("newer version"), std::string::npos) << message;
      EXPECT_TRUE(p.HasNotice());
      p.SetInt("score", 5);
      EXPECT_FALSE(p.Save());
      p.SaveIfDirty(100.0);
      EXPECT_EQ(p.GetInt("score", 0), 5) << "play goes on from memory";
      EXPECT_EQ(ReadText(dir / "prefs.txt"), text);
      std::vector<std::string> names = Names(dir.Path());
      // Whether the temp file is still there is left open here; what matters is that the main file
      // stays and no prefs.corrupt- file appears.
      names.erase(std::remove(names.begin(), names.end(), "prefs.txt.tmp"), names.end());
      EXPECT_EQ(names, std::vector<std::string>{"prefs.txt"}) << "nothing moved aside";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Whatever sits where the temp file goes

enum class InTheWay { LINK_TO_FILE, DANGLING_LINK, LINK_TO_FOLDER, EMPTY_FOLDER, FOLDER, STALE_FILE, FIFO };

// Before the start or turning up during the run: the save goes through the first time, nothing
// is ever written through a link (nor a link's missing target created), a FIFO never blocks, and
// a folder is moved aside with what it holds instead of stopping every save of the run.
TEST(PreferencesDisk, TempFileIsNeverFollowed) {
  const InTheWay kinds[] = {InTheWay::LINK_TO_FILE, InTheWay::DANGLING_LINK, InTheWay::LINK_TO_FOLDER,
                            InTheWay::EMPTY_FOLDER, InTheWay::FOLDER,        InTheWay::STALE_FILE,
                            InTheWay::FIFO};
  for (InTheWay kind : kinds) {
    for (bool beforeLoad : {true, false}) {
      SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + (beforeLoad ? ", at start" : ", later"));
      TempDir dir;
      const std::string tmp = dir / "prefs.txt.tmp";
      WriteText(dir / "victim", "victim");
      stdfs::create_directory(dir / "victimFolder");
      WriteText(dir / "prefs.txt", Preferences::Serialize(OLD_STATE));
      // The ASSERT inside leaves only this lambda and not the test, so a failed setup is reported
      // but the round goes on.
      auto plant = [&] {
        std::error_code ec;
        switch (kind) {
          case InTheWay::LINK_TO_FILE:
            stdfs::create_symlink(dir / "victim", tmp, ec);
            break;
          case InTheWay::DANGLING_LINK:
            stdfs::create_symlink(dir / "nowhere", tmp, ec);
            break;
          case InTheWay::LINK_TO_FOLDER:
            stdfs::create_directory_symlink(dir / "victimFolder", tmp, ec);
            break;
          case InTheWay::EMPTY_FOLDER:
            stdfs::create_directory(tmp, ec);
            break;
          case InTheWay::FOLDER:
            stdfs::create_directory(tmp, ec);
            WriteText(tmp + "/inside", "kept");
            break;
          case InTheWay::STALE_FILE:
            // Thirty bytes are the 20-byte header line and "i medals 3" without its newline, so it
            // starts like a newer save but is not complete.
            WriteText(tmp, Preferences::Serialize(NEW_STATE).substr(0, 30));
            break;
          case InTheWay::FIFO:
            // Opening a FIFO for reading normally waits for a writer. There is none here, so a
            // store that opened it that way would hang the test instead of failing it.
            if (::mkfifo(tmp.c_str(), 0644) != 0) ec = std::error_code(errno, std::generic_category());
            break;
        }
        ASSERT_FALSE(ec) << ec.message();
      };
      if (beforeLoad) plant();
      Preferences p(dir.Path());
      p.SetLogger([](const std::string&) {});
      p.Load();
      // None of the things in the way is a complete save, so the main file must win in each round
      // that plants one before loading.
      EXPECT_TRUE(SameEntries(OLD_STATE, p.Entries()));
      if (!beforeLoad) plant();
      Apply(p, NEW_STATE);
      EXPECT_TRUE(p.Save());
      EXPECT_EQ(ReadText(dir / "victim"), "victim");
      EXPECT_FALSE(stdfs::exists(dir / "nowhere"));
      EXPECT_TRUE(stdfs::is_empty(dir / "victimFolder"));
      // symlink_status looks at the entry itself. is_regular_file on the plain path would follow a
      // link and accept one that had been renamed into place.
      EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(dir / "prefs.txt")));
      EXPECT_EQ(ReadText(dir / "prefs.txt"), Preferences::Serialize(NEW_STATE));
      // Checked without following links, because a dangling link left at this name would otherwise
      // count as absent.
      EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(tmp)));
      std::vector<std::string> aside;
      for (const std::string& n : Names(dir.Path()))
        if (n.rfind("prefs.corrupt-", 0) == 0) aside.push_back(n);
      // Only folders are kept under a new name, even an empty one; links, the FIFO and the stale
      // file leave nothing behind.
      const bool folder = kind == InTheWay::EMPTY_FOLDER || kind == InTheWay::FOLDER;
      ASSERT_EQ(aside.size(), folder ? 1u : 0u);
      if (kind == InTheWay::FOLDER) {
        EXPECT_EQ(ReadText(dir / (aside[0] + "/inside")), "kept");
      }
      p.SetInt("score", 9);
      EXPECT_TRUE(p.Save()) << "and the next save too";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// What the player is told on screen

TEST(PreferencesNotice, DamagedFileIsToldOnce) {
  FakeFileSystem fs;
  fs.AddDir(DATA);
  fs.PutFile(MAIN, "junk");
  Preferences p(DATA, &fs);
  p.SetLogger([](const std::string&) {});
  EXPECT_FALSE(p.HasNotice());
  p.Load();
  ASSERT_TRUE(p.HasNotice());
  // Taking the notice also clears it, so the screen shows it once; a second call gives an empty
  // string.
  const std::string notice = p.TakeNotice();
  EXPECT_NE(notice.find("set aside"), std::string::npos) << notice;
  EXPECT_LE(notice.size(), 80u) << "a short line: " << notice;
  EXPECT_FALSE(p.HasNotice());
  EXPECT_EQ(p.TakeNotice(), "");
  // Uses the same disk, where the first store has already moved the damaged file away.
  Preferences again(DATA, &fs);
  again.Load();
  EXPECT_FALSE(again.HasNotice()) << "the next start finds nothing wrong";
}

// A failing save is told when it starts failing, not at each retry, and again when it works.
TEST(PreferencesNotice, FailingSavesAreToldOnceByCause) {
  struct Case {
    int err;
    std::string says;
  };
  // Three errors have wording of their own; EIO has none and falls back to the system's text for
  // the error.
  const Case cases[] = {
      {ENOSPC, "disk is full"}, {EROFS, "read-only"}, {EACCES, "can't be written"}, {EIO, std::strerror(EIO)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    FakeFileSystem fs = DiskWithOldState();
    Preferences p(DATA, &fs);
    p.SetLogger([](const std::string&) {});
    ASSERT_EQ(p.Load(), "");
    EXPECT_FALSE(p.HasNotice());
    // Set after Load and lasting until cleared, so the three attempts below fail for the same
    // reason.
    fs.faults = {{FakeFileSystem::Op::OPEN, c.err, false}};
    Apply(p, NEW_STATE);
    p.SaveIfDirty(0.0);
    ASSERT_TRUE(p.HasNotice());
    const std::string notice = p.TakeNotice();
    EXPECT_NE(notice.find(c.says), std::string::npos) << notice;
    EXPECT_LE(notice.size(), 80u) << notice;
    // Five seconds apart, well past the back-off, so these are real attempts that fail and still
    // give no new notice.
    p.SaveIfDirty(5.0);
    p.SaveIfDirty(10.0);
    EXPECT_FALSE(p.HasNotice()) << "retries say nothing new";
    fs.faults.clear();
    p.SaveIfDirty(15.0);
    EXPECT_FALSE(p.Dirty());
    // The recovery is a notice of its own, so the player who was told of the failure also learns
    // that it is over.
    ASSERT_TRUE(p.HasNotice());
    EXPECT_NE(p.TakeNotice().find("saved again"), std::string::npos);
  }
}

}  // namespace
