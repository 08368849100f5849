// POSIX implementation of the file service (open, read, write, seek, mmap, folders, case-free lookup).
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/utf.h"

namespace platform {

// The UTF-16 path becomes its UTF-8 bytes as they are; separators are not translated, so a
// backslash stays a backslash in the file name.
std::string HostPath(std::u16string_view path) {
  return WideToUtf8(path);
}

// A negative m_Fd means the object holds no descriptor.
File::~File() {
  if (m_Fd >= 0) ::close(m_Fd);
}

std::unique_ptr<File> File::OpenRead(std::u16string_view path) {
  const std::string host = HostPath(path);
  // Opened without blocking, so that a named pipe in place of a data file cannot hang the
  // open; only a regular file is kept (a pipe, device or folder has no whole-file bytes).
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // Once the file is known to be regular, blocking mode is restored so that later reads and writes
  // wait normally. If F_GETFL fails, the descriptor stays non-blocking.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::unique_ptr<File>(new File(fd));
}

std::unique_ptr<File> File::CreateWrite(std::u16string_view path) {
  const std::string host = HostPath(path);
  // As OpenRead: a named pipe in the way is refused at once instead of waited on.
  const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::unique_ptr<File>(new File(fd));
}

// Asks fstat on every call, so the result follows the file as it grows or shrinks. Returns -1 when
// fstat fails.
int64_t File::Size() const {
  struct stat st {};
  if (::fstat(m_Fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// Loops over short reads and retries after EINTR. It returns fewer than count bytes only at end of
// file. A later error returns -1, and the count of bytes already placed in the buffer is lost.
int64_t File::Read(void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(m_Fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

// pread takes the offset on every call and leaves the file position alone. That is why this method
// can be const and can be mixed with Read and Seek.
int64_t File::ReadAt(uint64_t offset, void* buffer, size_t count) const {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(m_Fd, static_cast<char*>(buffer) + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

// Loops until every byte is written, restarting after each partial write at the first unwritten
// byte, and retries after EINTR.
int64_t File::Write(const void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(m_Fd, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t File::Seek(int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  const off_t pos = ::lseek(m_Fd, static_cast<off_t>(offset), whence);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t File::Tell() const {
  const off_t pos = ::lseek(m_Fd, 0, SEEK_CUR);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

// fsync pushes the written data to the device; there is no user-space buffer to empty.
bool File::Flush() {
  return ::fsync(m_Fd) == 0;
}

// mmap offsets must be a multiple of the page size. If sysconf cannot report the page size, 4096
// is assumed.
size_t AllocationGranularity() {
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<size_t>(page) : 4096;
}

FileMapping::~FileMapping() {
  if (m_Base) ::munmap(m_Base, m_BaseSize);
}

// The bounds are checked as count > size - offset, which cannot overflow the way offset + count
// could. The mapping starts at the page below offset, and m_Data skips the extra lead bytes. For
// example, with 4096-byte pages and offset 10000: base is 8192, lead is 1808, 1808 + count bytes
// are mapped, and m_Data is p + 1808.
std::unique_ptr<FileMapping> FileMapping::Map(const File& file, uint64_t offset, size_t count) {
  const int64_t size = file.Size();
  if (size < 0 || offset > static_cast<uint64_t>(size) || count > static_cast<uint64_t>(size) - offset) return nullptr;
  std::unique_ptr<FileMapping> map(new FileMapping());
  // With no m_Base set, the destructor skips munmap.
  if (count == 0) return map;  // an empty view: valid, no bytes
  const uint64_t gran = AllocationGranularity();
  const uint64_t base = offset - offset % gran;
  const size_t lead = static_cast<size_t>(offset - base);
  void* p = ::mmap(nullptr, count + lead, PROT_READ, MAP_SHARED, file.Descriptor(), static_cast<off_t>(base));
  if (p == MAP_FAILED) return nullptr;
  map->m_Base = p;
  map->m_BaseSize = count + lead;
  map->m_Data = static_cast<const uint8_t*>(p) + lead;
  map->m_Size = count;
  return map;
}

// Fails when the file shrinks between Size and Read, because fewer bytes arrive than expected. If
// the file grows, only the first size bytes are read. On failure, out may already be resized.
bool ReadWholeFile(std::u16string_view path, std::vector<uint8_t>& out) {
  auto file = File::OpenRead(path);
  if (!file) return false;
  const int64_t size = file->Size();
  if (size < 0 || static_cast<uint64_t>(size) > out.max_size()) return false;
  try {
    out.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const int64_t n = file->Read(out.data(), out.size());
  if (n != size) return false;
  return true;
}

namespace {

PathKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::File;
  if (S_ISDIR(mode)) return PathKind::Folder;
  if (S_ISLNK(mode)) return PathKind::SymbolicLink;
  if (S_ISFIFO(mode)) return PathKind::Pipe;
  if (S_ISSOCK(mode)) return PathKind::Socket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return PathKind::Device;
  return PathKind::Unknown;
}

// ENOTDIR means a component on the way is not a folder. That still means nothing stands at the
// full path.
bool IsMissingError(int error) {
  return error == ENOENT || error == ENOTDIR;
}

// At most `limit` bytes of a UTF-8 name, never cutting a character in two.
std::string Utf8Prefix(const std::string& name, size_t limit) {
  if (name.size() <= limit) return name;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// The temporary file of a write of a file name, without the six characters mkstemp adds: short
// whatever the name's length (a name may use all 255 bytes).
std::string TempPrefix(const std::string& name) {
  return "." + Utf8Prefix(name, 64) + ".tmp";
}

// The folder part of a host path, with its '/' (empty for a bare name), and the name.
void SplitHostPath(const std::string& host, std::string& folder, std::string& name) {
  const size_t slash = host.rfind('/');
  folder = slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
  name = slash == std::string::npos ? host : host.substr(slash + 1);
}

}  // namespace

// lstat looks at the path itself, so a link is reported as a link unless followLinks is set. In
// that case stat judges the target, and a missing target is reported as DanglingLink rather than
// Missing.
PathKind GetPathKind(std::u16string_view path, bool followLinks) {
  const std::string host = HostPath(path);
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0) {
    if (errno == ELOOP) return PathKind::LinkLoop;  // a folder on the way loops
    return IsMissingError(errno) ? PathKind::Missing : PathKind::Unknown;
  }
  if (!S_ISLNK(st.st_mode) || !followLinks) return KindOfMode(st.st_mode);
  if (::stat(host.c_str(), &st) != 0) {
    if (errno == ELOOP) return PathKind::LinkLoop;
    return IsMissingError(errno) ? PathKind::DanglingLink : PathKind::Unknown;
  }
  return KindOfMode(st.st_mode);
}

const char* DescribePathKind(PathKind kind) {
  switch (kind) {
    case PathKind::Missing:
      return "missing";
    case PathKind::File:
      return "a regular file";
    case PathKind::Folder:
      return "a folder";
    case PathKind::SymbolicLink:
      return "a symbolic link";
    case PathKind::LinkLoop:
      return "a symbolic-link loop";
    case PathKind::DanglingLink:
      return "a symbolic link to nothing";
    case PathKind::Pipe:
      return "a named pipe";
    case PathKind::Socket:
      return "a socket";
    case PathKind::Device:
      return "a device";
    case PathKind::Unknown:
      break;
  }
  return "not a regular file";
}

// The temporary file sits in the target's own folder, so the final rename stays on one file system
// and replaces the target in a single step. A reader then sees either the old bytes or the new
// ones. The order is write, fsync, set owner and mode, rename. failure->standing records what
// stood at the path.
bool WriteWholeFileAtomic(std::u16string_view path, const void* data, size_t size, WriteFailure* failure) {
  const std::string host = HostPath(path);
  auto fail = [&](PathKind standing, std::string reason) {
    if (failure) {
      failure->standing = standing;
      failure->reason = std::move(reason);
    }
    return false;
  };
  // Only a regular file is replaced: renaming over a link, pipe or device would silently put
  // a file in its place, and a folder cannot be replaced at all.
  struct stat st {};
  bool replacing = false;
  if (::lstat(host.c_str(), &st) == 0) {
    const PathKind kind = KindOfMode(st.st_mode);
    if (kind != PathKind::File) return fail(kind, std::string("is ") + DescribePathKind(kind));
    replacing = true;
  } else if (!IsMissingError(errno)) {
    return fail(errno == ELOOP ? PathKind::LinkLoop : PathKind::Unknown, std::strerror(errno));
  }
  std::string folder, name;
  SplitHostPath(host, folder, name);
  if (name.empty()) return fail(PathKind::Missing, "has no file name");
  // mkstemp fills in the trailing XXXXXX in place and creates the file with mode 0600, which is
  // why fchmod follows. The file is closed by File's destructor when this function returns, after
  // the rename.
  std::string temp = folder + TempPrefix(name) + "XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail(PathKind::Missing, std::strerror(errno));
  File file(fd);
  if (file.Write(data, size) != static_cast<int64_t>(size) || !file.Flush()) {
    const int error = errno;
    ::unlink(temp.c_str());
    return fail(replacing ? PathKind::File : PathKind::Missing, std::strerror(error));
  }
  if (replacing) {
    // The new file takes the old one's owner where that is allowed (a user cannot give a file
    // away, and then it stays the writer's) and always its mode.
    const int owned = ::fchown(fd, st.st_uid, st.st_gid);
    (void)owned;
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    ::fchmod(fd, 0644);
  }
  // If the rename fails, the temporary file is removed, so only RemoveWriteLeftovers' case
  // remains: a process that ended between mkstemp and here.
  if (::rename(temp.c_str(), host.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return fail(replacing ? PathKind::File : PathKind::Missing, std::strerror(error));
  }
  return true;
}

// A name matches only if it is the exact TempPrefix of this name followed by six letters or
// digits. It must be a regular file as lstat sees it, so a link is never followed or removed.
// Returns how many files were unlinked.
size_t RemoveWriteLeftovers(std::u16string_view path) {
  std::string folder, name;
  SplitHostPath(HostPath(path), folder, name);
  if (name.empty()) return 0;
  const std::string prefix = TempPrefix(name);
  size_t removed = 0;
  for (const DirEntry& entry : ListDirectory(Utf8ToWide(folder.empty() ? "." : folder))) {
    const std::string other = WideToUtf8(entry.name);
    // mkstemp's six characters are letters and digits.
    if (entry.isDirectory || other.size() != prefix.size() + 6 || other.compare(0, prefix.size(), prefix) != 0 ||
        !std::all_of(other.begin() + static_cast<std::ptrdiff_t>(prefix.size()), other.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
      continue;
    struct stat st {};
    const std::string leftover = folder + other;
    if (::lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(leftover.c_str()) == 0) ++removed;
  }
  return removed;
}

// stat follows links, so IsRegularFile and IsDirectory judge a link by its target, and PathExists
// is false for a dangling link.
static bool StatPath(std::u16string_view path, struct stat& st) {
  const std::string host = HostPath(path);
  return ::stat(host.c_str(), &st) == 0;
}

bool IsRegularFile(std::u16string_view path) {
  struct stat st {};
  return StatPath(path, st) && S_ISREG(st.st_mode);
}

bool IsDirectory(std::u16string_view path) {
  struct stat st {};
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool PathExists(std::u16string_view path) {
  struct stat st {};
  return StatPath(path, st);
}

bool RemoveFile(std::u16string_view path) {
  return ::unlink(HostPath(path).c_str()) == 0;
}

// An empty path lists the current folder, and a folder that cannot be opened gives an empty list.
// The "." and ".." entries are skipped. Each entry is judged by stat, which follows links. If stat
// fails, the entry keeps DirEntry's own field values. The result is sorted by UTF-16 code unit, so
// the order is case-sensitive.
std::vector<DirEntry> ListDirectory(std::u16string_view path) {
  std::vector<DirEntry> entries;
  std::string host = HostPath(path);
  if (host.empty()) host.assign(1, '.');
  DIR* dir = ::opendir(host.c_str());
  if (!dir) return entries;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    DirEntry entry;
    entry.name = Utf8ToWide(e->d_name);
    std::string full = host;
    if (full.back() != '/') full += '/';
    full += e->d_name;
    struct stat st {};
    if (::stat(full.c_str(), &st) == 0) {
      entry.isDirectory = S_ISDIR(st.st_mode);
      entry.size = entry.isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

static char16_t FoldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

static bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// Splits on either slash and drops empty and "." parts. Each part is first tried as written;
// otherwise the first entry of the sorted listing that matches without ASCII case and is of the
// right kind is used. Every part but the last must be a folder, and the last must be a regular
// file unless wantDirectory is set. For example, "Data\Maps\L1.MAP" can resolve to
// "data/maps/l1.map". Returns "" when any part fails.
std::u16string ResolvePathNoCase(std::u16string_view path, bool wantDirectory) {
  std::vector<std::u16string> parts;
  std::u16string current;
  std::u16string resolved;
  size_t start = 0;
  if (!path.empty() && (path[0] == u'/' || path[0] == u'\\')) {
    resolved = u"/";
    start = 1;
  }
  for (size_t i = start; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == u'/' || path[i] == u'\\') {
      if (!current.empty() && current != u".") parts.push_back(current);
      current.clear();
    } else {
      current += path[i];
    }
  }
  // With no parts left (for example "/" or "."), only a folder answer is possible.
  if (parts.empty())
    return wantDirectory && IsDirectory(resolved.empty() ? u"." : resolved) ? (resolved.empty() ? u"." : resolved)
                                                                            : u"";
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const bool needDir = !last || wantDirectory;
    const std::u16string base = resolved;
    auto fits = [&](const std::u16string& candidate) {
      return needDir ? IsDirectory(candidate) : IsRegularFile(candidate);
    };
    std::u16string candidate = base + parts[i];
    // ".." is kept literally without a case search; the part only has to name a folder.
    if (parts[i] == u"..") {
      if (!IsDirectory(candidate)) return u"";
      resolved = candidate + u"/";
      continue;
    }
    if (!fits(candidate)) {
      candidate.clear();
      for (const DirEntry& e : ListDirectory(base.empty() ? u"." : base)) {
        if (EqualNoCase(e.name, parts[i]) && fits(base + e.name)) {
          candidate = base + e.name;
          break;
        }
      }
      if (candidate.empty()) return u"";
    }
    resolved = last ? candidate : candidate + u"/";
  }
  return resolved;
}

}  // namespace platform
