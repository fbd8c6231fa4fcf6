// The registry stand-in: typed values that survive reopening and concurrent writers,
// the Windows buffer and error rules, access rights, deletion and handle checks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/state_dir.h"
#include "win/environment.h"
#include "win/registry.h"

namespace {

std::vector<BYTE> Bytes(const void* p, size_t n) {
  auto b = static_cast<const BYTE*>(p);
  return std::vector<BYTE>(b, b + n);
}

std::vector<BYTE> Sz(std::u16string_view s) {  // with its NUL, as callers pass REG_SZ
  std::u16string t(s);
  // The size is in bytes and counts the NUL: u"abcdef" gives (6 + 1) * 2 = 14. c_str() ends in a
  // NUL, so reading one unit past size() stays in range.
  return Bytes(t.c_str(), (t.size() + 1) * sizeof(char16_t));
}

// The caller owns the handle and closes it. A failed call is recorded with EXPECT, so the test
// goes on with whatever k holds, which is null unless the call set it.
HKEY Create(HKEY root, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS, DWORD* disp = nullptr) {
  HKEY k = nullptr;
  EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, sam, nullptr, &k, disp), ERROR_SUCCESS);
  return k;
}

// An empty vector may pass a null pointer with size 0; the EmptyBlob case needs that pair to be
// accepted.
LONG Set(HKEY k, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
  return RegSetValueExW(k, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// Reads a value through the size query and a buffer of exactly that size.
bool Get(HKEY k, const char16_t* name, DWORD* type, std::vector<BYTE>* data) {
  // The first call has no buffer and only fetches the size. The second passes that size as the
  // capacity, and cb must come back unchanged, so a value whose two answers differ in length fails
  // here. A value of zero bytes still succeeds, with data left empty.
  DWORD cb = 0;
  if (RegQueryValueExW(k, name, nullptr, type, nullptr, &cb) != ERROR_SUCCESS) return false;
  data->assign(cb, 0);
  return RegQueryValueExW(k, name, nullptr, type, data->data(), &cb) == ERROR_SUCCESS && cb == data->size();
}

struct TypedCase {
  const char16_t* name;
  DWORD type;
  std::vector<BYTE> data;
};

// Built afresh on each call, so the writing loop and the reading loop compare equal copies without
// sharing storage.
std::vector<TypedCase> TypedCases() {
  // The bytes of both numbers differ from one another, so a swapped or dropped byte changes the
  // comparison.
  DWORD dw = 0xDEADBEEF;
  uint64_t qw = 0x0102030405060708ull;
  // The literal adds its own NUL after the written one, which gives the list its closing double
  // NUL: 9 units, so sizeof is 18 bytes.
  const char16_t multi[] = u"one\0two\0";
  return {
      {u"Text", REG_SZ, Sz(u"Gr\u00FC\u00DFe \U0001F5A8")},
      {u"Path", REG_EXPAND_SZ, Sz(u"%TEMP%\\x")},
      {u"Count", REG_DWORD, Bytes(&dw, 4)},
      {u"Big", REG_QWORD, Bytes(&qw, 8)},
      {u"Blob", REG_BINARY, {0x00, 0xFF, 0x00, 0x10, 0x00}},
      {u"EmptyBlob", REG_BINARY, {}},
      {u"List", REG_MULTI_SZ, Bytes(multi, sizeof multi)},
      {nullptr, REG_SZ, Sz(u"default value")},
  };
}

TEST(RegistryValues, TypedValuesRoundTripAcrossReopening) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Tamrix\\Values");
  // ASSERT stops at the first refused write, since reading back a partly written set would only
  // repeat the failure.
  for (const auto& c : TypedCases()) ASSERT_EQ(Set(k, c.name, c.type, c.data), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(k), ERROR_SUCCESS);

  // Reopen the database, then read through a key path and value names in another case.
  winstub::SetStateDirectory(tamrix_test::CurrentStateDir());
  HKEY r = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\tamrix\\VALUES", 0, KEY_READ, &r), ERROR_SUCCESS);
  for (const auto& c : TypedCases()) {
    // A null name means the key's default value. It has no letters to change, so upper stays empty
    // and the read below passes null again.
    std::u16string upper = c.name ? std::u16string(c.name) : u"";
    // Only ASCII letters are shifted, 'a' (0x61) to 'A' (0x41), so "EmptyBlob" is looked up as
    // "EMPTYBLOB".
    for (auto& ch : upper) ch = (ch >= u'a' && ch <= u'z') ? ch - 32 : ch;
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(Get(r, c.name ? upper.c_str() : nullptr, &type, &data)) << (c.name ? "named" : "default");
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.data);
  }
  RegCloseKey(r);
}

TEST(RegistryValues, QueryAnswersAsWindows) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Q");
  auto text = Sz(u"abcdef");
  ASSERT_EQ(Set(k, u"v", REG_SZ, text), ERROR_SUCCESS);

  // With a null buffer the query succeeds and gives type and size; for "abcdef" that is 14 bytes.
  DWORD type = 0, cb = 0;
  EXPECT_EQ(RegQueryValueExW(k, u"v", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, text.size());
  EXPECT_EQ(type, REG_SZ);

  // Short buffer: the size needed, nothing copied.
  std::vector<BYTE> buf(text.size() - 1, 0xCC);
  // cb is both capacity and answer, so it is set again before each call that passes a buffer. Here
  // it goes in as 13 and must come back as 14.
  cb = static_cast<DWORD>(buf.size());
  // Cleared so that the check below proves the refused call still reports the type.
  type = 0;
  EXPECT_EQ(RegQueryValueExW(k, u"v", nullptr, &type, buf.data(), &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, text.size());
  EXPECT_EQ(type, REG_SZ);
  // The 0xCC filling shows that not even the 13 bytes that would fit were written.
  EXPECT_EQ(buf, std::vector<BYTE>(text.size() - 1, 0xCC));

  // Larger buffer: cb answers the stored size.
  buf.assign(64, 0);
  cb = 64;
  EXPECT_EQ(RegQueryValueExW(k, u"v", nullptr, nullptr, buf.data(), &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, text.size());
  // Only the stored 14 bytes are compared; the rest of the 64-byte buffer is not part of the
  // answer.
  EXPECT_EQ(std::memcmp(buf.data(), text.data(), text.size()), 0);

  cb = 64;
  EXPECT_EQ(RegQueryValueExW(k, u"missing", nullptr, nullptr, buf.data(), &cb), ERROR_FILE_NOT_FOUND);
  // A buffer without a size pointer gives the call no capacity to respect, so it is refused even
  // though the value exists.
  EXPECT_EQ(RegQueryValueExW(k, u"v", nullptr, nullptr, buf.data(), nullptr), ERROR_INVALID_PARAMETER);
  RegCloseKey(k);
}

TEST(RegistryValues, SizedTypesRefuseOtherSizes) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Sizes");
  BYTE eight[8] = {};
  // A REG_DWORD must be exactly 4 bytes, so empty, short and long data are each refused. The array
  // holds 8 bytes, which keeps the largest size within it.
  for (DWORD size : {0u, 3u, 8u}) EXPECT_EQ(RegSetValueExW(k, u"d", 0, REG_DWORD, eight, size), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExW(k, u"q", 0, REG_QWORD, eight, 4), ERROR_INVALID_PARAMETER);
  // REG_BINARY takes other lengths, so what is refused here is a null pointer with a size above
  // zero.
  EXPECT_EQ(RegSetValueExW(k, u"b", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  DWORD cb = 0;
  // The refused writes must leave no value behind, not even an empty one.
  EXPECT_EQ(RegQueryValueExW(k, u"d", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
}

TEST(RegistryKeys, CreateOpenAndEnumerate) {
  DWORD disp = 0;
  HKEY a = Create(HKEY_LOCAL_MACHINE, u"Software\\Enum\\Zeta", KEY_ALL_ACCESS, &disp);
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  // The same path in another case must open the first key, not make a second one. The enumeration
  // below would otherwise list four names.
  HKEY b = Create(HKEY_LOCAL_MACHINE, u"software\\ENUM\\zeta", KEY_ALL_ACCESS, &disp);
  EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
  RegCloseKey(a);
  RegCloseKey(b);
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Enum\\alpha"));
  // This makes Beta on the way to Deeper. Enumeration lists direct subkeys only, so Beta appears
  // below and Deeper doesn't.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Enum\\Beta\\Deeper"));

  // Starts as a non-null value so that the check below proves a failed open clears the handle.
  HKEY missing = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Enum\\Gamma", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);

  HKEY e = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Enum", 0, KEY_READ, &e), ERROR_SUCCESS);
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    // cch goes in as room including the NUL and comes back as the length without it: 256 in, 5 out
    // for "alpha". It is declared inside the loop so each call starts with the full room.
    DWORD cch = 256;
    LONG rc = RegEnumKeyExW(e, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    // An error other than the end of the list leaves the test here, so the loop without a
    // condition can't run on.
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(cch, std::u16string(name).size());
    names.emplace_back(name);
  }
  // Case-insensitive name order, names as first created.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"Beta", u"Zeta"}));

  char16_t small[5];
  DWORD cch = 5;  // "alpha" needs 6 with its NUL
  EXPECT_EQ(RegEnumKeyExW(e, 0, small, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  RegCloseKey(e);
}

TEST(RegistryKeys, EnumValuesInNameOrderWithBufferRules) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\EnumValues");
  DWORD one = 1;
  // Written as b, A, c, so that answering in order of writing would not pass.
  ASSERT_EQ(Set(k, u"b", REG_DWORD, Bytes(&one, 4)), ERROR_SUCCESS);
  ASSERT_EQ(Set(k, u"A", REG_SZ, Sz(u"long text")), ERROR_SUCCESS);
  ASSERT_EQ(Set(k, u"c", REG_BINARY, {1, 2, 3}), ERROR_SUCCESS);

  char16_t name[32];
  DWORD cch = 32, type = 0, cb = 0;
  BYTE data[64];
  std::vector<std::u16string> order;
  for (DWORD i = 0; i < 3; ++i) {
    // The previous call replaced both sizes with what it returned, so the full capacities are
    // restored for each index.
    cch = 32;
    cb = sizeof data;
    ASSERT_EQ(RegEnumValueW(k, i, name, &cch, nullptr, &type, data, &cb), ERROR_SUCCESS);
    // Built from cch rather than up to the NUL, so a wrong length shows in the comparison.
    order.emplace_back(name, cch);
  }
  EXPECT_EQ(order, (std::vector<std::u16string>{u"A", u"b", u"c"}));
  cch = 32;
  // The three values have indexes 0 to 2, so 3 is the first past the end and must end the
  // enumeration.
  EXPECT_EQ(RegEnumValueW(k, 3, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  cch = 32;
  cb = 4;  // "long text" needs 20 bytes
  EXPECT_EQ(RegEnumValueW(k, 0, name, &cch, nullptr, &type, data, &cb), ERROR_MORE_DATA);
  // Nine characters and the NUL make 10 units, 20 bytes. The needed size is reported even though
  // the call is refused.
  EXPECT_EQ(cb, 20u);
  cch = 1;  // no room for the name and its NUL
  // The name must fit even when no data is asked for: "A" and its NUL need 2 units.
  EXPECT_EQ(RegEnumValueW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  RegCloseKey(k);
}

TEST(RegistryAccess, RightsOfTheHandleAreEnforced) {
  HKEY w = Create(HKEY_LOCAL_MACHINE, u"Software\\Access");
  ASSERT_EQ(Set(w, u"v", REG_SZ, Sz(u"x")), ERROR_SUCCESS);
  RegCloseKey(w);

  HKEY r = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Access", 0, KEY_READ, &r), ERROR_SUCCESS);
  DWORD cb = 0;
  // Asking for the size is already a read, so it needs the read right; the write-only handle below
  // is refused the same call.
  EXPECT_EQ(RegQueryValueExW(r, u"v", nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(Set(r, u"v", REG_SZ, Sz(u"y")), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(r, u"v"), ERROR_ACCESS_DENIED);
  // A null subkey means the handle's own key, so the right is checked on the handle itself.
  EXPECT_EQ(RegDeleteTreeW(r, nullptr), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  // The rights asked for the new key don't matter: making a subkey needs write access on the
  // handle it is made through.
  EXPECT_EQ(RegCreateKeyExW(r, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(sub, nullptr);
  RegCloseKey(r);

  HKEY wo = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Access", 0, KEY_WRITE, &wo), ERROR_SUCCESS);
  // KEY_WRITE does not include reading, although writing through the same handle succeeds below.
  EXPECT_EQ(RegQueryValueExW(wo, u"v", nullptr, nullptr, nullptr, &cb), ERROR_ACCESS_DENIED);
  char16_t name[8];
  DWORD cch = 8;
  EXPECT_EQ(RegEnumKeyExW(wo, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Set(wo, u"v", REG_SZ, Sz(u"z")), ERROR_SUCCESS);
  RegCloseKey(wo);

  // The value as the writable handle left it.
  HKEY check = Create(HKEY_LOCAL_MACHINE, u"Software\\Access");
  DWORD type;
  std::vector<BYTE> data;
  ASSERT_TRUE(Get(check, u"v", &type, &data));
  EXPECT_EQ(data, Sz(u"z"));
  RegCloseKey(check);
}

TEST(RegistryKeys, DeletionRulesAndDeletedKeyHandles) {
  HKEY parent = Create(HKEY_LOCAL_MACHINE, u"Software\\Del");
  // One call makes both levels, and the handle is for Grandchild, not for Child.
  HKEY child = Create(parent, u"Child\\Grandchild");
  ASSERT_EQ(Set(child, u"v", REG_SZ, Sz(u"x")), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKeyW(parent, u"Child"), ERROR_ACCESS_DENIED);  // has a subkey
  EXPECT_EQ(RegDeleteKeyW(parent, u"Nope"), ERROR_FILE_NOT_FOUND);
  // Matches Child in another case and takes Grandchild along, which leaves the open handle child
  // without its key.
  ASSERT_EQ(RegDeleteTreeW(parent, u"CHILD"), ERROR_SUCCESS);

  DWORD cb = 0;
  // The handle itself is still valid, so the answer is that its key was deleted, not that the
  // handle is bad or the value missing.
  EXPECT_EQ(RegQueryValueExW(child, u"v", nullptr, nullptr, nullptr, &cb), ERROR_KEY_DELETED);
  EXPECT_EQ(Set(child, u"v", REG_SZ, Sz(u"y")), ERROR_KEY_DELETED);
  HKEY again = nullptr;
  EXPECT_EQ(RegOpenKeyExW(parent, u"Child\\Grandchild", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);
  // A key of the same path made anew is another key: the old handle stays deleted.
  RegCloseKey(Create(parent, u"Child\\Grandchild"));
  EXPECT_EQ(RegQueryValueExW(child, u"v", nullptr, nullptr, nullptr, &cb), ERROR_KEY_DELETED);
  // A handle to a deleted key still has to be closed, and closing it succeeds.
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);

  // A tree delete without a subkey empties the key and keeps it.
  ASSERT_EQ(Set(parent, u"w", REG_SZ, Sz(u"x")), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeW(parent, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(parent, u"w", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
  char16_t name[16];
  DWORD cch = 16;
  // The Child made again above must be gone too, not only the value w.
  EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(parent);
  // With the subkeys gone the plain delete is allowed, which also shows that the tree delete kept
  // the key.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Del"), ERROR_SUCCESS);
}

TEST(RegistryHandles, InvalidHandlesAnswerInvalidHandle) {
  HKEY closed = Create(HKEY_LOCAL_MACHINE, u"Software\\Handles");
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  int local = 0;
  // None of these is an open registry handle. Nothing is opened between the close above and the
  // loop, so the value of closed has not been handed out again.
  const HKEY bad[] = {nullptr, reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE), closed, reinterpret_cast<HKEY>(&local),
                      reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000004u))};
  for (HKEY h : bad) {
    DWORD cb = 0;
    HKEY out = nullptr;
    EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(h, u"v", nullptr, nullptr, nullptr, &cb), ERROR_INVALID_HANDLE);
    // Null data with size 0 is allowed for REG_BINARY, so the handle is the only reason to refuse.
    EXPECT_EQ(RegSetValueExW(h, u"v", 0, REG_BINARY, nullptr, 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(h, u"x", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
  }
  // Closing a predefined root is accepted, though no open call returned it.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_USERS, HKEY_CLASSES_ROOT})
    EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
}

TEST(RegistryKeys, CurrentUserIsPerUser) {
  winstub::Environment env = winstub::CurrentEnvironment();
  env.userName = u"alice";
  winstub::SetEnvironment(env);
  // HKEY_CURRENT_USER stands for the user named in the environment at this point, so the key lands
  // under alice.
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\PrinterDriver");
  ASSERT_EQ(Set(k, u"who", REG_SZ, Sz(u"alice")), ERROR_SUCCESS);
  RegCloseKey(k);

  env.userName = u"bob";
  winstub::SetEnvironment(env);
  HKEY b = nullptr;
  // After the change of user the same path leads to bob's part of the registry, where the key was
  // not made.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\PrinterDriver", 0, KEY_READ, &b), ERROR_FILE_NOT_FOUND);

  HKEY viaUsers = nullptr;
  // HKEY_USERS reaches a user's keys by name whoever is current, so alice's value is still found.
  ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, u"alice\\Software\\PrinterDriver", 0, KEY_READ, &viaUsers), ERROR_SUCCESS);
  DWORD type;
  std::vector<BYTE> data;
  ASSERT_TRUE(Get(viaUsers, u"who", &type, &data));
  EXPECT_EQ(data, Sz(u"alice"));
  RegCloseKey(viaUsers);
}

// ---- Concurrent writers.

// "w<writer>_<round>" or "shared<n>" as a value name.
std::u16string ValueName(const char* format, int a, int b = 0) {
  char text[32];
  // "shared%d" uses only a; printf ignores the surplus argument. The text must stay below 32
  // characters because n is the full length, and being ASCII it widens unit by unit.
  int n = std::snprintf(text, sizeof text, format, a, b);
  return std::u16string(text, text + n);
}

// One writer's value for a name: the writer's tag repeated over a length that depends on
// the round, so a torn or mixed value shows.
std::vector<BYTE> Payload(int writer, int round) {
  // Round 13 gives 16 + 481 = 497 bytes, round 14 gives 16 + 518 % 500 = 34. As 37 and 500 share
  // no factor, lengths repeat only after 500 rounds, so each round of these tests has its own.
  return std::vector<BYTE>(16 + (round * 37) % 500, static_cast<BYTE>('A' + writer));
}

// Writes `rounds` distinct values and rewrites 8 shared ones; answers how many calls failed.
int WriteMany(int writer, int rounds) {
  int failures = 0;
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Concurrent", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                      nullptr) != ERROR_SUCCESS)
    return rounds;
  for (int i = 0; i < rounds; ++i) {
    std::u16string own = ValueName("w%d_%d", writer, i);
    // Round 10 writes shared2, so the writers keep replacing the same 8 names while their own
    // names never meet.
    std::u16string shared = ValueName("shared%d", i % 8);
    auto data = Payload(writer, i);
    if (Set(k, own.c_str(), REG_BINARY, data) != ERROR_SUCCESS) ++failures;
    if (Set(k, shared.c_str(), REG_BINARY, data) != ERROR_SUCCESS) ++failures;
  }
  RegCloseKey(k);
  return failures;
}

// Takes the same writers and rounds as the WriteMany runs before it. Rounds must be at least 8, or
// some shared names were not written.
void ExpectAllWritten(int writers, int rounds) {
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Concurrent", 0, KEY_READ, &k), ERROR_SUCCESS);
  for (int w = 0; w < writers; ++w) {
    for (int i = 0; i < rounds; ++i) {
      std::u16string own = ValueName("w%d_%d", w, i);
      DWORD type = 0;
      std::vector<BYTE> data;
      // Each own name has one writer and one round, so its exact bytes are known and a lost write
      // shows.
      ASSERT_TRUE(Get(k, own.c_str(), &type, &data)) << "writer " << w << " round " << i;
      ASSERT_EQ(data, Payload(w, i));
    }
  }
  for (int s = 0; s < 8; ++s) {
    std::u16string shared = ValueName("shared%d", s);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(Get(k, shared.c_str(), &type, &data));
    ASSERT_FALSE(data.empty());
    // Whole: one writer's bytes, at a length that writer wrote for this name.
    bool whole = false;
    // Which writer came last is not fixed, so a match with one candidate is enough. shared3 was
    // written in rounds 3, 11, 19 and so on, at 127, 423 and 219 bytes for the first three.
    for (int w = 0; w < writers; ++w)
      for (int i = s; i < rounds; i += 8) whole = whole || data == Payload(w, i);
    EXPECT_TRUE(whole) << "shared value " << s << " is torn";
  }
  RegCloseKey(k);
}

TEST(RegistryConcurrency, TwoProcessesWriteAtOnce) {
  constexpr int kRounds = 300;
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Concurrent"));  // the parent holds an open database
  pid_t children[2];
  for (int w = 0; w < 2; ++w) {
    children[w] = fork();
    ASSERT_GE(children[w], 0);
    // _exit leaves without running the parent's exit handlers or flushing its copied buffers, and
    // keeps the child from going on with the test.
    if (children[w] == 0) _exit(WriteMany(w, kRounds) == 0 ? 0 : 1);
  }
  for (pid_t c : children) {
    int status = 0;
    ASSERT_EQ(waitpid(c, &status, 0), c);
    // A child killed by a signal has no exit code to read, so that is ruled out first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write failed in a child";
  }
  // Reopens the database in the parent before the check, so the answers come from what the
  // children stored.
  winstub::SetStateDirectory(tamrix_test::CurrentStateDir());
  ExpectAllWritten(2, kRounds);
}

TEST(RegistryConcurrency, ThreadsShareTheConnection) {
  constexpr int kRounds = 100;
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized, so each thread writes its own element without
  // a lock.
  std::vector<int> failures(4, 0);
  // w is captured by value, because the loop changes it while earlier threads are running.
  for (int w = 0; w < 4; ++w) threads.emplace_back([w, &failures] { failures[w] = WriteMany(w, kRounds); });
  // Joining comes before failures is read; until then the threads may still be writing to it.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  ExpectAllWritten(4, kRounds);
}

}  // namespace
