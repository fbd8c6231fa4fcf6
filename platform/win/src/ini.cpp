// INI files with the Windows profile semantics: sections and keys matched without regard
// to case, values trimmed and unquoted, list answers as "a\0b\0\0". Files are UTF-8 (a
// byte-order mark is skipped and kept); writes replace the file atomically (a temporary
// file in the same folder, then rename), and lines not touched are kept byte for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kernel_internal.h"
#include "win/kernel.h"

namespace {

using winstub::internal::GuardedCall;
using winstub::internal::Utf16ToUtf8;
using winstub::internal::Utf8ToUtf16;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

enum class LineKind { Blank, Comment, Section, Entry, Other };

struct IniLine {
  std::string raw;  // the bytes as read (without the line end)
  LineKind kind = LineKind::Blank;
  std::u16string name;   // section name or key, trimmed
  std::u16string value;  // the value of an entry (trimmed), or the trimmed text of another line
};

struct IniFile {
  std::vector<IniLine> lines;
  bool exists = false;
  bool bom = false;
  bool crlf = false;
  mode_t mode = 0600;
};

std::u16string_view Trim(std::u16string_view s) {
  constexpr std::u16string_view kBlanks = u" \t";
  auto b = s.find_first_not_of(kBlanks);
  if (b == std::u16string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

// Case folding for names: ASCII and the Latin-1 letters.
char16_t Fold(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 0x20);
  return c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

IniLine ParseLine(std::string raw) {
  IniLine line;
  std::u16string text = Utf8ToUtf16(raw);
  std::u16string_view t = Trim(text);
  line.raw = std::move(raw);
  if (t.empty()) {
    line.kind = LineKind::Blank;
  } else if (t.front() == u';') {
    line.kind = LineKind::Comment;
  } else if (t.front() == u'[') {
    line.kind = LineKind::Section;
    auto close = t.find(u']');
    line.name = Trim(t.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
  } else if (auto eq = t.find(u'='); eq != std::u16string_view::npos) {
    line.kind = LineKind::Entry;
    line.name = Trim(t.substr(0, eq));
    line.value = Trim(t.substr(eq + 1));
  } else {
    line.kind = LineKind::Other;
    line.value = t;
  }
  return line;
}

// Reads and splits the file; a missing file is an empty one. Nothing on a read error, on
// anything but a regular file (a FIFO never blocks the reader) and on a file larger than
// the cap.
std::optional<IniFile> Load(const std::string& path) {
  IniFile file;
  std::string data;
  if (int err = winstub::ReadRegularFile(path, winstub::kMaxTextFileBytes, &data)) {
    if (err == ENOENT) return file;
    SetLastError(winstub::Win32FromReadError(err));
    return std::nullopt;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) file.mode = st.st_mode & 07777;
  file.exists = true;
  std::string_view rest = data;
  if (rest.substr(0, kBom.size()) == kBom) {
    file.bom = true;
    rest.remove_prefix(kBom.size());
  }
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      file.crlf = true;
    }
    file.lines.push_back(ParseLine(std::string(line)));
  }
  return file;
}

// What tells a file's contents apart without reading them: the file, its size and its
// modification and change times.
struct FileStamp {
  dev_t dev;
  ino_t ino;
  off_t size;
  timespec modified, changed;
  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The file last read, kept while its stamp is the same, as Windows keeps profile files: a
// caller that reads n values of a file no longer reads and splits the whole file n times
// (n records of a recipients file cost n whole reads). The stamp is taken before the read,
// so a change during the read is seen by the next call.
std::mutex g_cacheMutex;
std::string g_cachedPath;
FileStamp g_cachedStamp{};
std::shared_ptr<const IniFile> g_cached;

void DropCachedFile() {
  std::lock_guard lock(g_cacheMutex);
  g_cached.reset();
  g_cachedPath.clear();
}

// The file for reading; null when it cannot be read (a missing file is an empty one).
std::shared_ptr<const IniFile> LoadW(LPCWSTR path) {
  auto p = winstub::internal::LinuxPath(path);
  if (!p) return nullptr;
  const std::optional<FileStamp> stamp = StampOf(*p);
  if (stamp) {
    std::lock_guard lock(g_cacheMutex);
    if (g_cached && g_cachedPath == *p && g_cachedStamp == *stamp) return g_cached;
  }
  std::optional<IniFile> loaded = Load(*p);
  if (!loaded) return nullptr;
  auto file = std::make_shared<const IniFile>(std::move(*loaded));
  if (stamp && file->exists) {
    std::lock_guard lock(g_cacheMutex);
    g_cachedPath = *p;
    g_cachedStamp = *stamp;
    g_cached = file;
  }
  return file;
}

// Index range [begin, end) of the lines under the first section of that name (the header
// excluded); nothing when the section is absent.
std::optional<std::pair<size_t, size_t>> FindSection(const IniFile& f, std::u16string_view section) {
  for (size_t i = 0; i < f.lines.size(); ++i) {
    if (f.lines[i].kind != LineKind::Section || !SameName(f.lines[i].name, section)) continue;
    size_t end = i + 1;
    while (end < f.lines.size() && f.lines[end].kind != LineKind::Section) ++end;
    return std::make_pair(i + 1, end);
  }
  return std::nullopt;
}

const IniLine* FindEntry(const IniFile& f, std::u16string_view section, std::u16string_view key) {
  auto range = FindSection(f, section);
  if (!range) return nullptr;
  for (size_t i = range->first; i < range->second; ++i)
    if (f.lines[i].kind == LineKind::Entry && SameName(f.lines[i].name, key)) return &f.lines[i];
  return nullptr;
}

std::u16string Unquote(std::u16string_view v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::u16string(v);
}

// One string: as much as fits with its NUL; answers the characters copied.
DWORD StringOut(std::u16string_view s, LPWSTR buf, DWORD cch) {
  size_t n = std::min<size_t>(s.size(), cch - 1);
  s.copy(buf, n);
  buf[n] = u'\0';
  return static_cast<DWORD>(n);
}

// A list "a\0b\0\0". When it does not fit, the buffer is cut and ends in two NULs, and
// the answer is cch - 2, as Windows answers.
DWORD ListOut(const std::vector<std::u16string>& items, LPWSTR buf, DWORD cch) {
  std::u16string all;
  for (const auto& s : items) {
    all += s;
    all.push_back(u'\0');
  }
  if (all.size() + 1 <= cch) {
    all.copy(buf, all.size());
    buf[all.size()] = u'\0';
    return static_cast<DWORD>(all.size());
  }
  if (cch < 2) {
    buf[0] = u'\0';
    return 0;
  }
  all.copy(buf, cch - 2);
  buf[cch - 2] = buf[cch - 1] = u'\0';
  return cch - 2;
}

// Whether a name or value can be written without changing the file's structure.
bool Writable(LPCWSTR s, std::u16string_view forbidden) {
  std::u16string_view v(s);
  return v.find_first_of(u"\r\n") == std::u16string_view::npos && v.find_first_of(forbidden) == std::u16string_view::npos;
}

bool Save(const std::string& path, const IniFile& f) {
  // Replace the file the name leads to, so that a link stays a link.
  char* real = realpath(path.c_str(), nullptr);
  std::string target = real ? real : path;
  std::free(real);
  std::string content = f.bom ? std::string(kBom) : std::string();
  const char* eol = f.crlf ? "\r\n" : "\n";
  for (const auto& line : f.lines) content += line.raw + eol;
  std::string tmp = target + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return SetLastError(winstub::internal::Win32FromErrno(errno, ERROR_ACCESS_DENIED)), false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  int err = ok ? 0 : (errno ? errno : EIO);
  if (ok && (fchmod(fd, f.mode) != 0 || fsync(fd) != 0)) ok = false, err = errno;
  if (close(fd) != 0 && ok) ok = false, err = errno;
  if (ok && rename(tmp.c_str(), target.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    unlink(tmp.c_str());
    SetLastError(winstub::internal::Win32FromErrno(err, ERROR_WRITE_FAULT));
  }
  return ok;
}

// Read-modify-write of one file at a time in this process.
std::mutex g_writeMutex;

DWORD ReadSection(LPCWSTR section, LPWSTR buf, DWORD cch, LPCWSTR path) {
  if (!buf || cch == 0) return 0;
  buf[0] = u'\0';
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ListOut({}, buf, cch);
  }
  auto f = LoadW(path);
  std::vector<std::u16string> lines;
  if (f) {
    if (auto range = FindSection(*f, section)) {
      for (size_t i = range->first; i < range->second; ++i) {
        const IniLine& l = f->lines[i];
        if (l.kind == LineKind::Entry) lines.push_back(l.name + u"=" + l.value);
        if (l.kind == LineKind::Other) lines.push_back(l.value);
      }
    }
  }
  return ListOut(lines, buf, cch);
}

DWORD ReadString(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD cch, LPCWSTR path) {
  if (!buf || cch == 0) return 0;
  auto f = LoadW(path);
  if (!f) f = std::make_shared<const IniFile>();
  if (!section) {  // the names of all sections
    std::vector<std::u16string> names;
    for (const auto& l : f->lines)
      if (l.kind == LineKind::Section) names.push_back(l.name);
    return ListOut(names, buf, cch);
  }
  if (!key) {  // the keys of the section
    std::vector<std::u16string> keys;
    if (auto range = FindSection(*f, section))
      for (size_t i = range->first; i < range->second; ++i)
        if (f->lines[i].kind == LineKind::Entry) keys.push_back(f->lines[i].name);
    return ListOut(keys, buf, cch);
  }
  if (const IniLine* e = FindEntry(*f, section, key)) return StringOut(Unquote(e->value), buf, cch);
  std::u16string_view d = def ? std::u16string_view(def) : std::u16string_view();
  while (!d.empty() && d.back() == u' ') d.remove_suffix(1);
  return StringOut(d, buf, cch);
}

UINT ReadInt(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR path) {
  if (!section || !key) return static_cast<UINT>(def);
  auto f = LoadW(path);
  const IniLine* e = f ? FindEntry(*f, section, key) : nullptr;
  if (!e) return static_cast<UINT>(def);
  // The decimal number at the start of the value; a value without one reads as 0.
  return static_cast<UINT>(_wtoi(Unquote(e->value).c_str()));
}

BOOL WriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR path) {
  if (!section && !key && !value) return TRUE;  // "flush the cache": there is none
  // Names and values that would add lines or sections are refused, not written.
  if (!section || !Writable(section, u"]") || (key && (!Writable(key, u"=") || Trim(key).empty() ||
                                                       Trim(key).front() == u'[' || Trim(key).front() == u';')) ||
      (value && !Writable(value, u""))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto p = winstub::internal::LinuxPath(path);
  if (!p) return FALSE;
  std::lock_guard lock(g_writeMutex);
  auto loaded = Load(*p);
  if (!loaded) return FALSE;
  IniFile& f = *loaded;
  auto range = FindSection(f, section);
  auto begin = [&](size_t i) { return f.lines.begin() + static_cast<std::ptrdiff_t>(i); };
  if (!key) {
    if (!range) return TRUE;
    f.lines.erase(begin(range->first - 1), begin(range->second));
  } else if (!value) {
    if (!range) return TRUE;
    size_t before = f.lines.size();
    for (size_t i = range->second; i-- > range->first;)
      if (f.lines[i].kind == LineKind::Entry && SameName(f.lines[i].name, key)) f.lines.erase(begin(i));
    if (f.lines.size() == before) return TRUE;
  } else {
    std::u16string k(Trim(key));
    auto entryFor = [&](const std::u16string& name) { return ParseLine(Utf16ToUtf8(name + u"=" + value)); };
    if (range) {
      size_t insertAt = range->first;
      bool replaced = false;
      for (size_t i = range->first; i < range->second && !replaced; ++i) {
        IniLine& l = f.lines[i];
        if (l.kind == LineKind::Entry && SameName(l.name, k)) {
          l = entryFor(l.name);
          replaced = true;
        }
        if (l.kind != LineKind::Blank) insertAt = i + 1;
      }
      if (!replaced) f.lines.insert(begin(insertAt), entryFor(k));
    } else {
      if (!f.lines.empty() && f.lines.back().kind != LineKind::Blank) f.lines.push_back(IniLine{});
      f.lines.push_back(ParseLine(Utf16ToUtf8(u"[" + std::u16string(Trim(section)) + u"]")));
      f.lines.push_back(entryFor(k));
    }
  }
  DropCachedFile();
  return Save(*p, f) ? TRUE : FALSE;
}
}  // namespace

// Each call runs guarded: an exception inside (an allocation that fails) answers the
// call's failure value with the last error set, never leaves the call.
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buf, DWORD cch, LPCWSTR path) {
  if (buf && cch > 0) buf[0] = u'\0';
  return GuardedCall<DWORD>(0, [&] { return ReadSection(section, buf, cch, path); });
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD cch, LPCWSTR path) {
  if (buf && cch > 0) buf[0] = u'\0';
  return GuardedCall<DWORD>(0, [&] { return ReadString(section, key, def, buf, cch, path); });
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR path) {
  return GuardedCall<UINT>(static_cast<UINT>(def), [&] { return ReadInt(section, key, def, path); });
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR path) {
  return GuardedCall<BOOL>(FALSE, [&] { return WriteString(section, key, value, path); });
}
