// Settings containers of the utility library: typed settings keyed by feature number,
// their lists and their one persisted byte form.
//
// ---- Byte form (all integers little-endian; one form for every writer and reader) ----
//
// Attribute list: the state of an AttributeBytesRawList and of an
// AttributeBytesIndexedList (both use exactly this form).
//   offset  size  field
//   0       4     magic: the bytes 'A' 'B' 'L' '1'
//   4       4     u32 entry count N
//   8       ...   N entries, back to back; the list ends exactly at the last entry
// Entry (10-byte header, then the payload):
//   0       4     u32 feature id
//   4       2     u16 kind (AttributeBytesKind)
//   6       4     u32 payload length L
//   10      L     payload, by kind:
//     1 option      u32 value id, then the user-given name as UTF-16LE units without a
//                   NUL (L = 4 + 2n); only new ids (11001 and up) may carry a name
//     2 integer     i32 (L = 4)
//     3 boolean     u8, 0 or 1 (L = 1)
//     4 string      UTF-16LE units without a NUL (L even; no NUL unit inside)
//     5 data blob   L bytes as they are
//     6 dimension   f64 value (IEEE-754 bits) then i32 Dimension unit (L = 12)
//     7 date-time   i64 milliseconds since 1970-01-01 00:00 UTC (L = 8)
//     8 collection  a nested list without magic: u32 count M, then M entries (L = their
//                   total size)
//     9 value list  u32 count M, then M u32 value ids (L = 4 + 4M)
// Nesting: collections may hold collections, at most kAttributeBytesMaxNesting (16)
// levels below the top-level list.
//
// Settings blob (PersistentAttributes, see persistentattributes.h):
//   0       4     magic: the bytes 'T' 'P' 'A' '1'
//   4       4     u32 version, 1
//   8       4     u32 name-space count K
//   12      ...   K records in strictly ascending name-space order:
//                 u32 name-space id, u32 length L, then L bytes of one attribute list
//                 (with its magic); the blob ends exactly at the last record.
//
// Reading rules: every count and length is checked against the bytes that remain
// before anything is read or allocated; an unknown kind, a payload of the wrong size, a
// boolean other than 0/1, a NUL inside a text, a name on a data-model id, an unknown
// Dimension unit, deeper nesting, or bytes left over make the whole state malformed,
// and a malformed state reads as an empty list (IsValid() tells the difference).
// Nothing is ever read past the end of the given bytes. Within a list a repeated
// feature is kept once (its first occurrence) when the list is indexed.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "v2util/number.h"
#include "v2util/utctime.h"
#include "win/types.h"

// The value id that an absent option setting reads as.
inline constexpr DWORD kAttributeBytesValueNotSet = 5001;
// Deepest nesting of collections that the byte form accepts.
inline constexpr DWORD kAttributeBytesMaxNesting = 16;
// Value ids from this one up are new values that carry a user-given name (a paper or
// media type the data model does not know).
inline constexpr DWORD kAttributeBytesFirstNewValueId = 11001;

// A feature number of the data model (32 bits).
class AttributeBytesFeatureId {
 public:
  AttributeBytesFeatureId(DWORD id = 0) : id_(id) {}  // NOLINT(runtime/explicit): features are passed as numbers
  DWORD GetFeatureId() const { return id_; }
  friend bool operator==(const AttributeBytesFeatureId&, const AttributeBytesFeatureId&) = default;

 private:
  DWORD id_;
};

// A settings name space (see PersistentAttributes for the ids in use).
class AttributeBytesNameSpacesId {
 public:
  AttributeBytesNameSpacesId(LONG id = -1) : id_(id) {}  // NOLINT(runtime/explicit)
  LONG GetNameSpaceId() const { return id_; }
  friend bool operator==(const AttributeBytesNameSpacesId&, const AttributeBytesNameSpacesId&) = default;

 private:
  LONG id_;
};

// Kinds of stored values; the numbers are the kind field of the byte form.
enum class AttributeBytesKind : WORD {
  Option = 1,
  Integer = 2,
  Boolean = 3,
  String = 4,
  DataBlob = 5,
  Dimension = 6,
  DateTime = 7,
  Collection = 8,
  ValueList = 9,
};

class AttributeBytesIndexedList;

// A typed value. Made through the kind classes below (AttributeBytesOptionValue, ...),
// which add nothing but their constructors, so they convert to this class freely.
// Collections are held as immutable shared lists: copying a value (or a list holding
// it) is cheap and copies never affect each other.
class AttributeBytesValue {
 public:
  AttributeBytesKind GetKind() const { return kind_; }

  // Typed readings; each answers false (and leaves `out` alone) for another kind.
  // An option answers its value id; a name is present only for new values (>= 11001).
  bool GetOption(DWORD& id, CXString* name = nullptr) const;
  bool GetInteger(LONG& out) const;
  bool GetBoolean(bool& out) const;
  bool GetString(CXString& out) const;
  bool GetDataBlob(ByteBuffer& out) const;
  bool GetDimension(Dimension& out) const;
  bool GetDateTime(UtcTime& out) const;
  // The nested list of a collection (null for another kind).
  const AttributeBytesIndexedList* GetCollection() const;
  // The ids of a value list (null for another kind).
  const std::vector<DWORD>* GetValueList() const;

  friend bool operator==(const AttributeBytesValue& a, const AttributeBytesValue& b);

 protected:
  struct OptionData {
    DWORD id = 0;
    CXString name;
    friend bool operator==(const OptionData&, const OptionData&) = default;
  };
  using Storage = std::variant<OptionData, LONG, bool, CXString, ByteBuffer, Dimension, UtcTime,
                               std::shared_ptr<const AttributeBytesIndexedList>, std::vector<DWORD>>;
  AttributeBytesValue(AttributeBytesKind kind, Storage storage) : kind_(kind), storage_(std::move(storage)) {}

 private:
  AttributeBytesKind kind_;
  Storage storage_;
};

// An option value of the data model (a value id such as 5971).
class AttributeBytesOptionValue : public AttributeBytesValue {
 public:
  explicit AttributeBytesOptionValue(DWORD valueId);
};
// A new value that the user named (id 11001 or more, with its name; for a lower id the
// name is dropped and the value is a plain option).
class AttributeBytesNewIdValue : public AttributeBytesValue {
 public:
  AttributeBytesNewIdValue(DWORD valueId, const CXString& name);
};
class AttributeBytesIntegerValue : public AttributeBytesValue {
 public:
  explicit AttributeBytesIntegerValue(LONG value);
};
class AttributeBytesBooleanValue : public AttributeBytesValue {
 public:
  explicit AttributeBytesBooleanValue(bool value);
};
class AttributeBytesStringValue : public AttributeBytesValue {
 public:
  explicit AttributeBytesStringValue(const CXString& value);
};
// Opaque bytes. The flag of the library's signature (copy the bytes) has no effect: the
// value always owns a copy.
class AttributeBytesDataBlobValue : public AttributeBytesValue {
 public:
  explicit AttributeBytesDataBlobValue(const ByteBuffer& blob, bool copy = true);
};
// A length; an empty Dimension is stored as 0 micrometres.
class AttributeBytesDimensionValue : public AttributeBytesValue {
 public:
  explicit AttributeBytesDimensionValue(const Dimension& value);
};
class AttributeBytesDateTimeValue : public AttributeBytesValue {
 public:
  explicit AttributeBytesDateTimeValue(const UtcTime& value);
};
// A nested list of settings (a copy of `list` is kept).
class AttributeBytesCollectionValue : public AttributeBytesValue {
 public:
  explicit AttributeBytesCollectionValue(const AttributeBytesIndexedList& list);
};
// A list of option value ids, in order.
class AttributeBytesValueListValue : public AttributeBytesValue {
 public:
  explicit AttributeBytesValueListValue(std::vector<DWORD> valueIds);
};

// One setting: feature number and typed value.
class AttributeBytes {
 public:
  AttributeBytes(const AttributeBytesFeatureId& id, const AttributeBytesValue& value) : id_(id), value_(value) {}
  const AttributeBytesFeatureId& GetFeatureId() const { return id_; }
  const AttributeBytesValue& GetValue() const { return value_; }
  friend bool operator==(const AttributeBytes&, const AttributeBytes&) = default;

 private:
  AttributeBytesFeatureId id_;
  AttributeBytesValue value_;
};

// A list of settings in stored order, as read from or written to bytes; a feature may
// occur more than once (the indexed list keeps the first).
class AttributeBytesRawList {
 public:
  AttributeBytesRawList() = default;
  // Reads an attribute-list state; a malformed state gives an empty, invalid list.
  AttributeBytesRawList(const BYTE* state, DWORD length);
  explicit AttributeBytesRawList(const ByteBuffer& state) : AttributeBytesRawList(state.getLpbyte(), state.getDword()) {}
  // The settings of an indexed list, in its order.
  explicit AttributeBytesRawList(const AttributeBytesIndexedList& list);

  // False when the state given to the constructor was malformed.
  bool IsValid() const { return valid_; }
  DWORD GetCount() const { return static_cast<DWORD>(entries_.size()); }
  bool IsEmpty() const { return entries_.empty(); }
  const AttributeBytes& GetAt(DWORD index) const { return entries_.at(index); }
  const std::vector<AttributeBytes>& GetEntries() const { return entries_; }
  void Add(const AttributeBytes& entry) { entries_.push_back(entry); }

  // The attribute-list byte form of the list.
  ByteBuffer GetAttributeBytesRawListState() const;

 private:
  std::vector<AttributeBytes> entries_;
  bool valid_ = true;
};

// The settings of one name space or one collection: each feature at most once, kept in
// the order it was first set, looked up by feature number or by position. Copyable
// (copies are independent). Readers answer the absent value (5001, 0, false, empty) and
// a present flag of false for a feature that is missing or of another kind.
class AttributeBytesIndexedList {
 public:
  AttributeBytesIndexedList() = default;
  // From a state (GetAttributeBytesIndexedListState); malformed gives an empty list.
  AttributeBytesIndexedList(const BYTE* state, DWORD length);
  explicit AttributeBytesIndexedList(const ByteBuffer& state)
      : AttributeBytesIndexedList(state.getLpbyte(), state.getDword()) {}

  // False when the state given to the constructor was malformed.
  bool IsValid() const { return valid_; }
  DWORD GetCount() const { return static_cast<DWORD>(entries_.size()); }
  bool IsEmpty() const { return entries_.empty(); }
  // The setting of a feature, or null.
  const AttributeBytes* GetAttributeBytes(const AttributeBytesFeatureId& f) const;
  // The setting at `index` in list order, or null.
  const AttributeBytes* GetAttributeBytesByIndex(DWORD index) const;

  // The attribute-list byte form of the list.
  ByteBuffer GetAttributeBytesIndexedListState() const;
  // Replaces the contents with the settings of `raw`; for a feature that occurs more than
  // once the first occurrence is kept.
  void ImportFromRawList(const AttributeBytesRawList& raw);
  // Debug text: one line per setting ("<feature>: <kind> <value>"), nested collections
  // indented when `recursive`. Texts, names and data blobs show only their lengths, so no
  // passcode or other secret kept in the settings ever reaches a trace.
  CXString Dump(bool recursive) const;

  // Adds the setting, or replaces the value of that feature in place.
  void SetAttributeBytes(const AttributeBytes& entry);
  void SetAttributeBytes(const AttributeBytesFeatureId& f, const AttributeBytesValue& value) {
    SetAttributeBytes(AttributeBytes(f, value));
  }
  void SetAttributeBytes(const AttributeBytesFeatureId& f, const AttributeBytesIndexedList& collection) {
    SetAttributeBytes(AttributeBytes(f, AttributeBytesCollectionValue(collection)));
  }
  // Removes a feature; false when it was not there.
  bool RemoveAttributeBytes(const AttributeBytesFeatureId& f);

  // ---- Readers.
  // A copy of collection f (change it, then store it back with SetAttributeBytes); none
  // when f is missing or not a collection. A list of values (the finishing positions, as
  // the data model's settings keep them) reads as the collection of its items: options in
  // list order, keyed 1, 2, ...
  std::optional<AttributeBytesIndexedList> GetCollection(const AttributeBytesFeatureId& f) const;
  // A copy of the collection at position `index` of this list (the entries of a list
  // feature); none when out of range or not a collection.
  std::optional<AttributeBytesIndexedList> GetCollectionByIndex(DWORD index) const;
  // The value id of option f (5001 when absent). A user-named value answers its own id.
  DWORD GetOptionValue(const AttributeBytesFeatureId& f, bool* present = nullptr) const;
  // As GetOptionValue, but every user-named value answers exactly 11001, with its name in
  // *name (a data-model value leaves *name empty).
  DWORD GetOptionValueOrNewId(const AttributeBytesFeatureId& f, CXString* name, bool* present = nullptr) const;
  DWORD GetOptionValueOrNewId(const AttributeBytesFeatureId& f, bool* present = nullptr) const {
    return GetOptionValueOrNewId(f, nullptr, present);
  }
  // As GetOptionValueOrNewId, but a user-named value answers the id it is stored with
  // (11001 or more), so two user-named values can be told apart.
  DWORD GetOptionValueOrNewIdByAnyId(const AttributeBytesFeatureId& f, CXString* name,
                                     bool* present = nullptr) const;
  // The option at position `index` of this list (the entries of a list feature); 5001
  // when there is none. (No present flag here: with one, a call (f, 0) would pick this
  // form with a null flag instead of the form below.)
  DWORD GetOptionValueByIndex(DWORD index) const;
  // The option at position `index` of the value list or collection f; 5001 when there is
  // none.
  DWORD GetOptionValueByIndex(const AttributeBytesFeatureId& f, DWORD index, bool* present = nullptr) const;
  bool GetBooleanValue(const AttributeBytesFeatureId& f, bool* present = nullptr) const;
  LONG GetIntegerValue(const AttributeBytesFeatureId& f, bool* present = nullptr) const;
  CXString GetStringValue(const AttributeBytesFeatureId& f, bool* present = nullptr) const;
  // An empty Dimension when absent.
  Dimension GetDimensionValue(const AttributeBytesFeatureId& f, bool* present = nullptr) const;
  // 1970-01-01 UTC when absent.
  UtcTime GetDateTimeValue(const AttributeBytesFeatureId& f, bool* present = nullptr) const;
  // The bytes of data blob f into `out`; false (out unchanged) when absent.
  bool GetDataBlobValue(const AttributeBytesFeatureId& f, ByteBuffer& out) const;
  // Paper size kept in collection f (paper-size feature, such as 164): its dimensions
  // 172 (width) and 173 (length). `found` and the answer are true only when both are
  // there; otherwise width and length are left as they were.
  bool GetPaperSizeValues(const AttributeBytesFeatureId& f, Dimension& width, Dimension& length, bool& found) const;

  friend bool operator==(const AttributeBytesIndexedList& a, const AttributeBytesIndexedList& b) {
    return a.entries_ == b.entries_;
  }

  // Feature numbers of a paper-size collection.
  static constexpr DWORD kPaperWidthFeature = 172;
  static constexpr DWORD kPaperLengthFeature = 173;

 private:
  const AttributeBytesValue* Find(const AttributeBytesFeatureId& f) const;
  DWORD ReadOption(const AttributeBytesValue* v, bool normaliseNewIds, CXString* name, bool* present) const;

  std::vector<AttributeBytes> entries_;
  std::unordered_map<DWORD, size_t> index_;  // feature id -> position in entries_
  bool valid_ = true;
};

// Typed reading of a settings holder's DocProp list by feature number (the base of
// VDevmode and of the device-settings reader). Each getter takes an optional present
// flag: an absent setting (or one of another kind) answers 5001 for options, 0, false,
// an empty text, an empty Dimension, 1970-01-01 or an empty list, and sets the flag to
// false. The getters never throw for missing or malformed settings.
//
// The derived class supplies its lists through the virtual operations, in this slot
// order: 0 destructor; 1 GetDocPropIndexedListConst; 2 GetDocPropIndexedList; 3
// OnPropertyBagSaved (a hook that does nothing here); 4 GetIndexedListForNameSpace;
// 5 LoadIndexedListForNameSpace. The defaults chain 1 -> 2 -> 5 (with the DocProp name
// space) and 4 -> 5; a derived class must provide at least slot 5. A null answer reads as
// an empty list.
class AttributeBytesReader {
 public:
  virtual ~AttributeBytesReader() = default;

  // Slot 1: the DocProp list for reading.
  virtual const AttributeBytesIndexedList* GetDocPropIndexedListConst();
  // Slot 2: the DocProp list, changeable in place.
  virtual AttributeBytesIndexedList* GetDocPropIndexedList();
  // Slot 3: called by a derived class after it saved its settings; does nothing here.
  virtual void OnPropertyBagSaved() {}
  // Slot 4: the list of a name space.
  virtual AttributeBytesIndexedList* GetIndexedListForNameSpace(AttributeBytesNameSpacesId nameSpace);
  // Slot 5: loads (or answers the kept) list of a name space.
  virtual AttributeBytesIndexedList* LoadIndexedListForNameSpace(const AttributeBytesNameSpacesId& nameSpace) = 0;

  DWORD GetOptionValueFromAttributeBytes(const AttributeBytesFeatureId& f, bool* present = nullptr);
  LONG GetIntegerValueFromAttributeBytes(const AttributeBytesFeatureId& f, bool* present = nullptr);
  bool GetBooleanValueFromAttributeBytes(const AttributeBytesFeatureId& f, bool* present = nullptr);
  CXString GetStringValueFromAttributeBytes(const AttributeBytesFeatureId& f, bool* present = nullptr);
  Dimension GetDimensionValueFromAttributeBytes(const AttributeBytesFeatureId& f, bool* present = nullptr);
  UtcTime GetDateTimeValueFromAttributeBytes(const AttributeBytesFeatureId& f, bool* present = nullptr);
  // A copy of collection f; an empty list when absent.
  AttributeBytesIndexedList GetCollectionFromAttributeBytes(const AttributeBytesFeatureId& f, bool* present = nullptr);
  // The option or new value id of f as GetOptionValueOrNewId (11001 for a user-named
  // value, its name in *name); 5001 when absent.
  DWORD GetNewValueIdFromAttributeBytes(const AttributeBytesFeatureId& f, CXString* name, bool* present = nullptr);
  DWORD GetNewValueIdFromAttributeBytes(const AttributeBytesFeatureId& f, bool* present = nullptr) {
    return GetNewValueIdFromAttributeBytes(f, nullptr, present);
  }
  // True when the DocProp list holds no setting.
  bool IsAttributeBytesListEmpty();

 private:
  const AttributeBytesIndexedList& DocPropList();
};
