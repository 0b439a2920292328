// What a disk may hold after the power goes, from the log of changes that the
// fault injector keeps (FAULT_LOG, see faultshim.c).  A run is killed at some
// call, as if the power went there; its log is replayed over the files laid
// out before it, and each cut of the power then draws one state the disk may
// come back in:
//   - a file holds its bytes as of its last sync, plus some of the writes
//     and truncations made since, each write possibly torn at 512-byte
//     sectors: any subset of them (Order::kAny, the disk writes back in any
//     order), or the first ones in the order they were made, the last
//     possibly torn after some whole sectors (Order::kInOrder);
//   - a name whose file has changed since its directory's last sync (made,
//     removed, or renamed to or from) names its file as of that sync or its
//     file now.
// Files are known apart from their names, so that a rename moves a file's
// bytes, pending ones too, to the name it takes.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace power_model {

using Files = std::map<std::string, std::string>;

constexpr std::size_t kSector = 512;

// One change since a file's last sync.
struct Change {
  bool truncate = false;
  std::int64_t offset = 0;  // or the length of a truncation
  std::string bytes;
};

// One file, whatever names it.
struct File {
  std::string current;          // as the program sees it
  std::string synced;           // as of its last sync
  std::vector<Change> changes;  // since then
};

constexpr int kNoFile = -1;

// One name: the file it leads to now and as of its directory's last sync.
struct Entry {
  int current = kNoFile;
  int durable = kNoFile;
};

struct Disk {
  std::vector<File> files;
  std::map<std::string, Entry> names;  // by absolute path
};

// The directory a host path is in, as the host resolves it.
inline std::string canonical(const std::string& dir) {
  char* real = ::realpath(dir.c_str(), nullptr);
  if (real == nullptr) return dir;
  std::string resolved = real;
  ::free(real);
  return resolved;
}

inline void apply_change(std::string& bytes, const Change& c) {
  if (c.truncate) {
    bytes.resize(std::size_t(c.offset), '\0');
    return;
  }
  std::size_t end = std::size_t(c.offset) + c.bytes.size();
  if (bytes.size() < end) bytes.resize(end, '\0');
  bytes.replace(std::size_t(c.offset), c.bytes.size(), c.bytes);
}

inline std::string parent_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

inline int hex_digit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

inline std::string unhex(const std::string& hex) {
  std::string out(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = char(hex_digit(hex[2 * i]) << 4 | hex_digit(hex[2 * i + 1]));
  return out;
}

// The file a name leads to now.  A change logged under a name that leads to
// no file (a file written after its name was removed, which the host shows
// as "NAME (deleted)") goes to a file that no name leads to.
inline File& file_at(Disk& disk, const std::string& path) {
  auto it = disk.names.find(path);
  if (it == disk.names.end() || it->second.current == kNoFile) {
    disk.files.emplace_back();
    return disk.files.back();
  }
  return disk.files[std::size_t(it->second.current)];
}

// The state at the cut: the files of `before` laid out in `dir` (its
// canonical path) and synced, with their names, then the log replayed.
inline Disk replay(const std::string& dir, const Files& before, const std::string& log) {
  Disk disk;
  for (const auto& [name, bytes] : before) {
    int id = int(disk.files.size());
    disk.files.push_back(File{bytes, bytes, {}});
    disk.names[dir + "/" + name] = Entry{id, id};
  }
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string verb, path;
    in >> verb >> path;
    if (verb == "dirsync") {
      for (auto& [p, e] : disk.names)
        if (parent_of(p) == path) e.durable = e.current;
    } else if (verb == "create") {
      disk.names[path].current = int(disk.files.size());
      disk.files.emplace_back();
    } else if (verb == "write" || verb == "truncate") {
      Change c;
      c.truncate = verb == "truncate";
      in >> c.offset;
      if (!c.truncate) {
        std::string hex;
        in >> hex;
        c.bytes = unhex(hex);
      }
      File& f = file_at(disk, path);
      apply_change(f.current, c);
      f.changes.push_back(c);
    } else if (verb == "sync") {
      File& f = file_at(disk, path);
      f.synced = f.current;
      f.changes.clear();
    } else if (verb == "unlink") {
      disk.names[path].current = kNoFile;
    } else if (verb == "rename") {
      std::string to;
      in >> to;
      int moved = disk.names[path].current;
      disk.names[path].current = kNoFile;
      disk.names[to].current = moved;
    } else {
      ADD_FAILURE() << "a line of the log not understood: " << line.substr(0, 200);
    }
    if (in.fail()) ADD_FAILURE() << "a line of the log not understood: " << line.substr(0, 200);
  }
  return disk;
}

enum class Order { kAny, kInOrder };

// What one cut leaves at each name: nothing, or these bytes.
using Left = std::map<std::string, std::optional<std::string>>;

// The sectors of a write, as pieces of it.
inline std::vector<Change> sectors_of(const Change& c) {
  std::vector<Change> pieces;
  std::size_t at = std::size_t(c.offset);
  std::size_t end = at + c.bytes.size();
  while (at < end) {
    std::size_t piece_end = std::min(end, (at / kSector + 1) * kSector);
    pieces.push_back(Change{false, std::int64_t(at),
                            c.bytes.substr(at - std::size_t(c.offset), piece_end - at)});
    at = piece_end;
  }
  return pieces;
}

// What reached the disk of one file.
inline std::string bytes_on_disk(const File& f, Order order, std::mt19937& random) {
  auto coin = [&random] { return (random() & 1u) != 0; };
  std::string bytes = f.synced;
  if (order == Order::kInOrder) {
    // The first `kept` changes whole, then some whole sectors of the next.
    std::size_t kept = std::size_t(random() % (f.changes.size() + 1));
    for (std::size_t i = 0; i < kept; ++i) apply_change(bytes, f.changes[i]);
    if (kept < f.changes.size() && !f.changes[kept].truncate) {
      std::vector<Change> pieces = sectors_of(f.changes[kept]);
      std::size_t torn = std::size_t(random() % (pieces.size() + 1));
      for (std::size_t i = 0; i < torn; ++i) apply_change(bytes, pieces[i]);
    }
    return bytes;
  }
  for (const Change& c : f.changes) {
    if (c.truncate) {
      if (coin()) apply_change(bytes, c);
      continue;
    }
    for (const Change& piece : sectors_of(c))
      if (coin()) apply_change(bytes, piece);
  }
  return bytes;
}

// One cut of the power: each name's file drawn, then each file's bytes, the
// same for every name that leads to it.
inline Left cut_power(const Disk& disk, std::mt19937& random, Order order = Order::kAny) {
  auto coin = [&random] { return (random() & 1u) != 0; };
  std::map<int, std::string> drawn;
  Left left;
  for (const auto& [path, e] : disk.names) {
    int id = e.current == e.durable ? e.current : coin() ? e.current : e.durable;
    if (id == kNoFile) {
      left[path] = std::nullopt;
      continue;
    }
    auto it = drawn.find(id);
    if (it == drawn.end())
      it = drawn.emplace(id, bytes_on_disk(disk.files[std::size_t(id)], order, random)).first;
    left[path] = it->second;
  }
  return left;
}

// Puts the directory in the state `left`, a file that keeps its name
// rewritten in place (so the file keeps its inode); whatever else is at a
// name (a FIFO, a second link to a file) goes first.
inline void lay_out(const Left& left) {
  for (const auto& [path, bytes] : left) {
    struct stat st {};
    bool there = ::lstat(path.c_str(), &st) == 0;
    if (!bytes || (there && (!S_ISREG(st.st_mode) || st.st_nlink > 1))) ::unlink(path.c_str());
    if (!bytes) continue;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    ASSERT_EQ(::pwrite(fd, bytes->data(), bytes->size(), 0), ssize_t(bytes->size()));
    ::close(fd);
  }
}

}  // namespace power_model
