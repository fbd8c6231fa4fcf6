// User: per-user registry values of a product, the user's name, folders and temp files.
#include "registrykey.h"
#include "v2util/user.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "v2util/exceptions.h"
#include "win/environment.h"
#include "win/kernel.h"
#include "win/registry.h"

namespace {

// KeyPath starts each registry path from this root, under either hive.
constexpr const WCHAR* kRoot = u"Software\\Velto";

using Key = RegistryKey;

// Reads a value's type and bytes; false when the key or value is absent.
bool ReadValue(HKEY hive, const CXString& path, const CXString& name, DWORD& type, ByteBuffer& out) {
  // The key closes itself on each of the early returns below.
  Key key;
  if (RegOpenKeyExW(hive, path.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // The first query passes no buffer and only learns the size; the second fetches the bytes. If
  // the value grows in between, the second query fails and the caller sees the value as absent.
  if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  ByteBuffer data(size);
  LONG rc = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, data.getLpbyte(), &size);
  if (rc != ERROR_SUCCESS) return false;
  // The second query may report fewer bytes than were allocated, so the buffer is cut to what was
  // really read. out is assigned only after full success, though type may already have changed on
  // a failure.
  data.resize(size);
  out = std::move(data);
  return true;
}

// Creates the key when it is missing, so a first store under a new subkey needs no preparation.
// Unlike ReadValue, which reports failure as false, this throws, so that a lost write does not go
// unnoticed.
void WriteValue(HKEY hive, const CXString& path, const CXString& name, DWORD type, const ByteBuffer& value) {
  Key key;
  LONG rc = RegCreateKeyExW(hive, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            key.out(), nullptr);
  if (rc != ERROR_SUCCESS)
    VELTO_THROW(ExceptionRegistryRequest, u"User::StoreUserData", u"cannot open key %s: %s", path.c_str(), DescribeWin32Error(rc).c_str());
  rc = RegSetValueExW(key.get(), name.c_str(), 0, type, value.getLpbyte(), value.getDword());
  if (rc != ERROR_SUCCESS)
    VELTO_THROW(ExceptionRegistryRequest, u"User::StoreUserData", u"cannot write %s\\%s: %s", path.c_str(),
                name.c_str(), DescribeWin32Error(rc).c_str());
}

// A long or boolean: REG_DWORD, or REG_BINARY of exactly 4 bytes.
bool AsLong(DWORD type, const ByteBuffer& value, LONG& out) {
  // The size is checked before the conversion, so a 2-byte or 8-byte binary value is refused and
  // the getters fall back to their default.
  if ((type != REG_DWORD && type != REG_BINARY) || value.getDword() != 4) return false;
  out = value.getAsLongValue();
  return true;
}

// A user name as one safe folder name: separators and a leading dot become '_'.
std::string FolderNameFor(const CXString& user) {
  std::string name = user.GetAsUtf8();
  // Working byte by byte is sound in UTF-8, because these ASCII characters never occur inside a
  // multi-byte sequence.
  for (char& c : name)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  // The underscore is put in front and the dot stays: ".." becomes "_..", so it cannot mean the
  // parent folder, and an empty name becomes "_".
  if (name.empty() || name[0] == '.') name.insert(name.begin(), '_');
  return name;
}

// Creates each missing level in turn. For "/s/users/ann" the prefixes are "/s", "/s/users" and
// "/s/users/ann"; searching from pos + 1 skips the leading slash, and the last round takes the
// whole path when no slash is left. New folders are open to their owner only.
CXString MakeFolder(const std::string& path, const WCHAR* context) {
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    // An existing name is accepted, so two processes may build the same path at once. mkdir gives
    // the same error when the name belongs to a plain file, which is why the full path is checked
    // with stat afterwards.
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      VELTO_THROW(ExceptionUserFailure, context, u"cannot make folder %hs (errno %d)", partial.c_str(), errno);
  }
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    VELTO_THROW(ExceptionUserFailure, context, u"%hs is not a folder", path.c_str());
  return CXString::FromUtf8(path);
}

// "<state folder>/users/<user>"; a throw naming why when there is no usable state folder
// (never a folder made from the root).
std::string UserFolder(const WCHAR* context) {
  const std::string state = winstub::StateDirectory();
  if (state.empty())
    VELTO_THROW(ExceptionUserFailure, context, u"no usable state folder: %hs", winstub::StateStoreError().c_str());
  return state + "/users/" + FolderNameFor(CXString(winstub::CurrentEnvironment().userName));
}

// Serialises read-modify-write updates across threads and processes.
std::mutex g_updateLock;

// Holds an exclusive lock on a file in the state folder for the lifetime of the object. The
// constructor waits while another holder has it, and throws if the lock cannot be had, so the code
// after it runs only with the lock held.
class StateFileLock {
 public:
  StateFileLock() {
    const std::string state = winstub::StateDirectory();
    if (state.empty())
      VELTO_THROW(ExceptionRegistryRequest, u"User::UpdateUserDataLongInRegistry", u"no usable state folder: %hs",
                  winstub::StateStoreError().c_str());
    const std::string path = state + "/user-registry.lock";
    // Only the lock on this file matters, not its contents. O_CLOEXEC keeps a program started
    // meanwhile from inheriting the descriptor, which would hold the lock beyond the close here.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0 || flock(fd_, LOCK_EX) != 0)
      VELTO_THROW(ExceptionRegistryRequest, u"User::UpdateUserDataLongInRegistry", u"cannot lock the user store");
  }
  ~StateFileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  StateFileLock(const StateFileLock&) = delete;
  StateFileLock& operator=(const StateFileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

User::User(const CXString& product) : product_(product) {}

// With product "P" and subkey "S" the result is Software\Velto\P\S; without product scope it is
// Software\Velto\S. An empty subkey adds nothing, so no trailing backslash appears.
CXString User::KeyPath(const CXString& subkey, bool productScoped) const {
  CXString path(kRoot);
  if (productScoped) path += CXString(u"\\") + product_;
  if (!subkey.IsEmpty()) path += CXString(u"\\") + subkey;
  return path;
}

// The default covers a missing key or value as well as one of the wrong type or size. Like the
// other getters, this looks only in the current user's hive, so a value stored machine-wide is not
// found here.
LONG User::GetUserDataLongFromRegistry(const CXString& subkey, const CXString& name, LONG defaultValue,
                                       bool productScoped) const {
  DWORD type = REG_NONE;
  ByteBuffer value;
  LONG out = defaultValue;
  if (ReadValue(HKEY_CURRENT_USER, KeyPath(subkey, productScoped), name, type, value) && AsLong(type, value, out))
    return out;
  return defaultValue;
}

bool User::GetUserDataBooleanFromRegistry(const CXString& subkey, const CXString& name, bool defaultValue,
                                          bool productScoped) const {
  DWORD type = REG_NONE;
  ByteBuffer value;
  LONG out = 0;
  // Any non-zero number counts as true, not just the 1 that the boolean store writes.
  if (ReadValue(HKEY_CURRENT_USER, KeyPath(subkey, productScoped), name, type, value) && AsLong(type, value, out))
    return out != 0;
  return defaultValue;
}

CXString User::GetUserDataStringFromRegistry(const CXString& subkey, const CXString& name,
                                             const CXString& defaultValue, bool productScoped) const {
  DWORD type = REG_NONE;
  ByteBuffer value;
  if (ReadValue(HKEY_CURRENT_USER, KeyPath(subkey, productScoped), name, type, value) &&
      (type == REG_SZ || type == REG_EXPAND_SZ))
    return value.getAsStringValue();
  return defaultValue;
}

ByteBuffer User::GetUserDataBytesFromRegistry(const CXString& subkey, const CXString& name,
                                              const ByteBuffer& defaultValue, bool productScoped) const {
  DWORD type = REG_NONE;
  ByteBuffer value;
  // Only REG_BINARY is accepted, so a number written by the long store yields the default here,
  // whereas the long getter does accept binary data of 4 bytes.
  if (ReadValue(HKEY_CURRENT_USER, KeyPath(subkey, productScoped), name, type, value) && type == REG_BINARY)
    return value;
  return defaultValue;
}

void User::StoreUserDataLongInRegistry(const CXString& subkey, const CXString& name, LONG value, bool machineWide,
                                       bool productScoped) const {
  WriteValue(machineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, KeyPath(subkey, productScoped), name, REG_DWORD,
             ByteBuffer::createFromLongValue(value));
}

void User::StoreUserDataBooleanInRegistry(const CXString& subkey, const CXString& name, bool value,
                                          bool machineWide, bool productScoped) const {
  // Stored as a number, so the long getter can read a boolean back as 0 or 1.
  StoreUserDataLongInRegistry(subkey, name, value ? 1 : 0, machineWide, productScoped);
}

void User::StoreUserDataStringInRegistry(const CXString& subkey, const CXString& name, const CXString& value,
                                         bool machineWide, bool productScoped) const {
  WriteValue(machineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, KeyPath(subkey, productScoped), name, REG_SZ,
             ByteBuffer(value));
}

void User::StoreUserDataBytesInRegistry(const CXString& subkey, const CXString& name, const ByteBuffer& value,
                                        bool machineWide, bool productScoped) const {
  WriteValue(machineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, KeyPath(subkey, productScoped), name, REG_BINARY,
             value);
}

// True means a value was really removed. A key that cannot be opened, for whatever reason, and a
// value that is not there both give false; any other failure to delete throws.
bool User::DeleteUserDataFromRegistry(const CXString& subkey, const CXString& name, bool machineWide,
                                      bool productScoped) const {
  Key key;
  const CXString path = KeyPath(subkey, productScoped);
  if (RegOpenKeyExW(machineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS,
                    key.out()) != ERROR_SUCCESS)
    return false;
  const LONG rc = RegDeleteValueW(key.get(), name.c_str());
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  if (rc != ERROR_SUCCESS)
    VELTO_THROW(ExceptionRegistryRequest, u"User::DeleteUserDataFromRegistry", u"cannot delete %s\\%s: %s",
                path.c_str(), name.c_str(), DescribeWin32Error(rc).c_str());
  return true;
}

// Returns the value from before the update. With default 0 and a next that adds 1, the first call
// returns 0 and stores 1, and the second returns 1 and stores 2. next runs with both locks held,
// so it must not call this method again: the mutex is not recursive.
LONG User::UpdateUserDataLongInRegistry(const CXString& subkey, const CXString& name, LONG defaultValue,
                                        const std::function<LONG(LONG)>& next, bool productScoped) const {
  std::lock_guard<std::mutex> threads(g_updateLock);
  // Released before the mutex, as locals go in reverse order. The plain store methods take neither
  // lock, so only updates made through this method are serialised against each other.
  StateFileLock processes;
  const LONG current = GetUserDataLongFromRegistry(subkey, name, defaultValue, productScoped);
  StoreUserDataLongInRegistry(subkey, name, next(current), false, productScoped);
  return current;
}

CXString User::GetUserNameW() const { return CXString(winstub::CurrentEnvironment().userName); }

CXString User::GetTempFileNameW() const {
  WCHAR dir[MAX_PATH] = {};
  WCHAR path[MAX_PATH] = {};
  // Given 0 as the unique number, the Win32 call picks an unused name and creates the file, so
  // removing it is left to the caller. The leading :: is needed because this method has the same
  // name and would hide the global function.
  if (GetTempPathW(MAX_PATH, dir) == 0 || ::GetTempFileNameW(dir, u"vsp", 0, path) == 0)
    VELTO_THROW(ExceptionUserFailure, u"User::GetTempFileNameW", u"no temporary file name: %s", DescribeWin32Error(GetLastError()).c_str());
  return CXString(path);
}

CXString User::GetUserProfileDirectory() const {
  return MakeFolder(UserFolder(u"User::GetUserProfileDirectory"), u"User::GetUserProfileDirectory");
}

CXString User::GetUserApplicationDirectory() const {
  // Lies inside the folder that GetUserProfileDirectory returns. MakeFolder creates the parents
  // too, so neither method has to be called before the other.
  return MakeFolder(UserFolder(u"User::GetUserApplicationDirectory") + "/AppData", u"User::GetUserApplicationDirectory");
}
