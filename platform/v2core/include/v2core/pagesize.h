// Page sizes of the data model: the entries of a page-size dictionary, the PageSize
// values handed to callers, and the dictionary itself.
//
// A dictionary starts with the standard sizes of the page-size feature (168), taken
// from a data table (pagesizetable.cpp: dimensions, Windows paper id, type, names), and
// grows with device forms and custom sizes. Entries keep the order they were added in;
// every lookup answers entries in that order.
//
// Matching rules (fixed here for every caller):
// - by name: an entry matches when its MS form name, its override display string or its
//   default display string equals the name ignoring case (the spooler treats form names
//   case-insensitively);
// - by dimensions: width and length each within kPageSizeToleranceMicrometres (1 mm) of the entry's,
//   in the given orientation only (a landscape request does not find a portrait size);
// - by MS id: the entry's Windows paper id equals the id (0 never matches);
// - by type: the entry's type equals it; a group code 25009-25012 stands for its types.
// Entries flagged for deletion are left out of every list lookup; GetPageSizeEntryRef
// still finds them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "v2core/identifiers.h"
#include "v2util/cxstring.h"
#include "v2util/number.h"

class ProductStringLoader;

// Page-size types.
inline constexpr int32_t kPageSizeTypeStandard = 25001;
inline constexpr int32_t kPageSizeTypeStandardEnvelope = 25002;
inline constexpr int32_t kPageSizeTypeCustom = 25003;
inline constexpr int32_t kPageSizeTypeDeviceForm = 25004;
inline constexpr int32_t kPageSizeTypeSpoolerForm = 25005;
inline constexpr int32_t kPageSizeType25006 = 25006;
inline constexpr int32_t kPageSizeTypeUserCustom = 25007;
inline constexpr int32_t kPageSizeTypeFiller = 25008;
// Group codes accepted where a type is asked for.
inline constexpr int32_t kPageSizeGroupUserDefined = 25009;        // 25003, 25005, 25007, 25008
inline constexpr int32_t kPageSizeGroupStandard = 25010;           // 25001, 25002
inline constexpr int32_t kPageSizeGroupStandardAndDevice = 25011;  // 25001, 25002, 25004
inline constexpr int32_t kPageSizeGroupStandardNonEnvelope = 25012;  // 25001, 25004
// The page-size kind value passed when forms are added.
inline constexpr int32_t kPageSizeKindValue = 7490;
// Measurement systems (display units).
inline constexpr int32_t kMeasurementMetric = 7491;
inline constexpr int32_t kMeasurementInch = 7492;
// The page-size feature whose values the standard sizes are.
inline constexpr int32_t kPageSizeFeature = 168;
// Two lengths match when they differ by at most this many micrometres.
inline constexpr double kPageSizeToleranceMicrometres = 1000.0;

// The types a type or group code stands for, in group order (a plain type gives itself).
std::vector<int32_t> PageSizeTypesOf(int32_t typeOrGroup);

// One page size as the dictionary keeps it. Copyable.
class PageSizeDictionaryEntry {
 public:
  PageSizeDictionaryEntry() = default;

  ValueId GetValueId() const { return valueId_; }
  int32_t GetType() const { return type_; }
  // Width and length (the unit they were given in).
  const Dimension& GetWidth() const { return width_; }
  const Dimension& GetLength() const { return length_; }
  // Display units: 7491 metric, 7492 inch.
  ValueId GetMeasurement() const { return measurement_; }
  // Windows paper id (DMPAPER number or spooler form number); 0 = none.
  uint16_t GetMsId() const { return msId_; }
  const CXString& GetMsFormName() const { return msFormName_; }
  // Name given when the entry was added (custom sizes, device forms); empty for standard sizes.
  const CXString& GetOverrideDisplayString() const { return overrideDisplay_; }
  // The product's text for the value, else the table's name.
  const CXString& GetDefaultDisplayString() const { return defaultDisplay_; }
  // The Windows print-schema name of the size (empty when it has none).
  const CXString& GetMsPageMediaSizeOptionName() const { return psfName_; }
  bool IsFlaggedForDeletion() const { return flaggedForDeletion_; }

  void SetType(int32_t type) { type_ = type; }
  void SetMsId(uint16_t msId) { msId_ = msId; }
  void SetMsFormName(const CXString& name) { msFormName_ = name; }
  void SetFlaggedForDeletion(bool flagged) { flaggedForDeletion_ = flagged; }

  // Size text such as "8.5 x 11 in" or "210 x 297 mm" (inch to 2 decimals, millimetres
  // whole, trailing zeros dropped); `withUnits` false leaves the unit word out.
  static CXString GetPageSizeStringFromDimensions(const Dimension& width, const Dimension& length,
                                                  const ValueId& measurement, bool withUnits);

 private:
  friend class PageSizeDictionary;
  friend class PageSize;

  ValueId valueId_;
  int32_t type_ = kPageSizeTypeStandard;
  Dimension width_;
  Dimension length_;
  ValueId measurement_ = kMeasurementMetric;
  uint16_t msId_ = 0;
  CXString msFormName_;
  CXString overrideDisplay_;
  CXString defaultDisplay_;
  CXString psfName_;
  bool flaggedForDeletion_ = false;
};

namespace v2core::detail {
struct PageSizeStore;
}

// A page size handed to a caller: a copy of one dictionary entry that remembers its
// dictionary, so the MS id and form name setters also change the dictionary's entry.
// A default-made PageSize is the "no page size": value id 5001 and zero size. It stays
// safe after its dictionary is gone (the setters then change only the copy).
class PageSize {
 public:
  PageSize();
  PageSize(std::weak_ptr<v2core::detail::PageSizeStore> store, const PageSizeDictionaryEntry& entry)
      : store_(std::move(store)), entry_(entry) {}

  ValueId GetValueId() const { return entry_.GetValueId(); }
  // Windows paper id, 0 when none.
  uint16_t GetMsId() const { return entry_.GetMsId(); }
  // 7491 metric or 7492 inch.
  ValueId GetDisplayUnits() const { return entry_.GetMeasurement(); }
  // 25001-25008.
  int32_t GetType() const { return entry_.GetType(); }
  // The override display string, else the default display string.
  CXString GetDisplayString() const;
  const CXString& GetMsFormName() const { return entry_.GetMsFormName(); }
  const Dimension& GetWidth() const { return entry_.GetWidth(); }
  const Dimension& GetLength() const { return entry_.GetLength(); }
  const CXString& GetMsPageMediaSizeOptionName() const { return entry_.GetMsPageMediaSizeOptionName(); }
  const PageSizeDictionaryEntry& GetEntry() const { return entry_; }

  // Tags the size with a Windows paper id / form name, here and in its dictionary.
  void SetMsId(uint16_t msId);
  void SetMsFormName(const CXString& name);

 private:
  std::weak_ptr<v2core::detail::PageSizeStore> store_;
  PageSizeDictionaryEntry entry_;
};

class PageSizeDictionary {
 public:
  // Builds the standard sizes. With a string loader, each size's default display string
  // is the product's text of its value where the product has one. `withDeviceForms` is
  // accepted for the callers' signature; it changes nothing here.
  explicit PageSizeDictionary(const ProductStringLoader* strings = nullptr, bool withDeviceForms = true);
  ~PageSizeDictionary();
  PageSizeDictionary(const PageSizeDictionary&) = delete;
  PageSizeDictionary& operator=(const PageSizeDictionary&) = delete;

  // True when the value is an entry (flagged or not).
  bool Exists(const ValueId& id) const;
  // True when an entry that is not flagged for deletion has these dimensions.
  bool AnyExist(const Dimension& width, const Dimension& length) const;

  // The entry of a value id, or null.
  const PageSizeDictionaryEntry* GetPageSizeEntryRef(const ValueId& id) const;
  // Lookups under the matching rules above, in dictionary order.
  std::vector<PageSizeDictionaryEntry> GetPageSizeEntryRefs(const CXString& name) const;
  std::vector<PageSizeDictionaryEntry> GetPageSizeEntryRefs(int32_t msId) const;
  std::vector<PageSizeDictionaryEntry> GetPageSizeEntryRefs(const Dimension& width, const Dimension& length) const;
  std::vector<PageSizeDictionaryEntry> GetPageSizeEntriesOfType(int32_t typeOrGroup) const;
  // Every entry not flagged for deletion.
  std::vector<PageSizeDictionaryEntry> GetAllEntries() const;

  // The PageSize of an entry (no page size when the id is no entry).
  PageSize MakePageSize(const ValueId& id) const;
  PageSize MakePageSize(const PageSizeDictionaryEntry& entry) const;

  // Adds a size with a new value id (11001 up, unique within the dictionary). When an
  // entry of the same type, size, MS id and name is present, that entry is answered and
  // nothing is added, so a repeated device load adds nothing.
  PageSizeDictionaryEntry AddNewEntry(const Dimension& width, const Dimension& length, const ValueId& measurement,
                                      int32_t type, const CXString& name, int32_t msId, const CXString& formName);
  // Adds a custom size (type 25003); an msId below 1 becomes GetCustomSizeMsId(name).
  PageSizeDictionaryEntry AddCustomSize(const CXString& name, const Dimension& width, const Dimension& length,
                                        const ValueId& measurement, int32_t msId);
  // Replaces the entry with the same value id; false when there is none.
  bool ReplaceEntry(const PageSizeDictionaryEntry& entry);
  // Tags the entry of `id`; false when there is none.
  bool SetMsId(const ValueId& id, uint16_t msId);
  bool SetMsFormName(const ValueId& id, const CXString& name);
  // The Windows paper id of a custom size name: 10000 + n for the n-th distinct name
  // (case-insensitive) ever asked, so the same name keeps its id.
  int32_t GetCustomSizeMsId(const CXString& name);

  // Default margins (left, top, right, bottom); 1/6 inch each until set.
  void GetDefaultMargins(Dimension& left, Dimension& top, Dimension& right, Dimension& bottom) const;
  void SetDefaultMargins(const Dimension& left, const Dimension& top, const Dimension& right,
                         const Dimension& bottom);

  // The best page size for a sheet of `width` x `length` among `candidates` (all
  // entries when null): the smallest largest-side difference wins, within the tolerance;
  // `hint` wins whenever it is within the tolerance; ties go to the earlier entry. When
  // nothing is within the tolerance: with `nearestIfNone` and candidates given, the
  // nearest candidate; otherwise the no page size (5001, zero size).
  PageSize GetBestMatchPageSize(const Dimension& width, const Dimension& length, const ValueId& hint,
                                bool nearestIfNone, const std::vector<PageSize>* candidates) const;

  // Micrometres of a dimension (0 for an empty one).
  static double Micrometres(const Dimension& d);
  // True when the entry's size matches width x length under the tolerance.
  static bool SizeMatches(const Dimension& entryWidth, const Dimension& entryLength, const Dimension& width,
                          const Dimension& length);

 private:
  PageSizeDictionaryEntry* FindMutable(const ValueId& id);

  std::shared_ptr<v2core::detail::PageSizeStore> store_;
  std::vector<CXString> customNames_;
  Dimension margins_[4];
};
