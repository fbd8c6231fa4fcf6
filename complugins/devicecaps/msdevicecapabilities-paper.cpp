// MSDeviceCapabilities: the paper group (the device's page sizes as MsPaperRecord).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/datamodelids.h"
#include "devicecaps/msdevicecapabilities.h"
#include "v2core/datasource.h"
#include "v2core/mediahandler.h"
#include "v2util/cforms.h"
#include "v2util/operatingsystem.h"
#include "v2util/textresourceloader.h"

namespace {

// Turns the page sizes the device offers into a sorted array of MsPaperRecord behind a header with
// two CRCs and a count. BuildPaperCaps first calls GetFormsDatabaseCRC, because that call loads
// the forms_ snapshot the form numbers are looked up in. It then adds a record for each page size
// it accepts, sometimes a second one under the form's name, and a filler for the user paper id.
// The sort goes by page size type, then by units with the local system first, then by paper id.
constexpr size_t kMaxPaperRecords = 374;
constexpr uint16_t kUserPaperId = 256;  // DMPAPER_USER
constexpr UINT kFillerNameResource = 2704;

// Tenths of a millimetre, nearest with the library's bias, then truncated.
int32_t Tenths(const Dimension& d) {
  return static_cast<int32_t>(d.GetDoubleValue(kDimensionUnitTenthMillimetre, kNearestIntegerBias));
}

// The caller chooses the name and form number because they depend on the spooler's forms; the
// other fields come from the page size. Extents are in tenths of a millimetre, so A4 is 2100 x
// 2970.
MsPaperRecord MakeRecord(const PageSize& page, const CXString& name, uint16_t formNumber) {
  MsPaperRecord r;
  r.msPaperId = page.GetMsId();
  r.formNumber = formNumber;
  r.width = Tenths(page.GetWidth());
  r.length = Tenths(page.GetLength());
  r.pageSizeValue = page.GetValueId().GetValueEnum();
  r.measurement = page.GetDisplayUnits().GetValueEnum();
  r.pageSizeType = page.GetType();
  name.CopyTo(r.name);
  return r;
}

// Letter, Legal, A4, A3: the paper ids that sort before others of the same type and units.
constexpr uint16_t kPreferredPaperIds[] = {1, 5, 9, 8};

int ComparePaperRecords(const void* pa, const void* pb, int32_t preferredUnits) {
  const auto* a = static_cast<const MsPaperRecord*>(pa);
  const auto* b = static_cast<const MsPaperRecord*>(pb);
  if (a->pageSizeType != b->pageSizeType) return MSDeviceCapabilities::ComparePageSizeTypes(a->pageSizeType, b->pageSizeType);
  if (a->measurement != b->measurement) {
    if (a->measurement == preferredUnits) return -1;
    if (b->measurement == preferredUnits) return 1;
    return a->measurement < b->measurement ? -1 : 1;
  }
  // Equal ids have to be settled before the loop; otherwise two records with id 1 would each claim
  // to sort first.
  if (a->msPaperId == b->msPaperId) return 0;
  // For ids 9 and 5 the loop passes 1 without a match and then finds 5, so 5 sorts first. Ids 11
  // and 70 match nothing and fall through to the difference, -59.
  for (uint16_t id : kPreferredPaperIds) {
    if (a->msPaperId == id) return -1;
    if (b->msPaperId == id) return 1;
  }
  return static_cast<int>(a->msPaperId) - static_cast<int>(b->msPaperId);
}

}  // namespace

// The position in kOrder decides, not the number: 25007 sorts before 25004. Types outside the list
// follow the listed ones in numeric order. Equal listed types give -1, so callers must compare for
// equality first, as ComparePaperRecords does.
int MSDeviceCapabilities::ComparePageSizeTypes(int32_t a, int32_t b) {
  static constexpr int32_t kOrder[] = {25001, 25002, 25003, 25007, 25004, 25005, 25008};
  for (int32_t type : kOrder) {
    if (a == type) return -1;
    if (b == type) return 1;
  }
  return a < b ? -1 : (a > b ? 1 : 0);
}

// qsort passes no context to its callback, so the preferred units are bound by having one function
// for each system.
int MSDeviceCapabilities::ComparePaperRecordsInchFirst(const void* a, const void* b) {
  return ComparePaperRecords(a, b, kMeasurementInch);
}

int MSDeviceCapabilities::ComparePaperRecordsMetricFirst(const void* a, const void* b) {
  return ComparePaperRecords(a, b, kMeasurementMetric);
}

void MSDeviceCapabilities::BuildPaperCaps() {
  MediaHandler* media = Media();
  if (!IsDeviceFeatureAvailable(477) || !media) {
    // With paper unavailable, the handler's page size data is cleared together with the group.
    if (media) media->ClearPageSizeData();
    DropGroup(CapabilityGroup::kPaper);
    return;
  }
  std::vector<ValueId> values;
  Definitions()->ReadOptionValues(FeatureIdWithContext{477, 210, 168}, values);
  const size_t a = std::min(values.size(), kMaxPaperRecords);
  // A value can yield two records, its own and the form-name twin, and one more is kept for the
  // filler. 100 values give a capacity of 201, while 200 values are held to 374.
  const size_t capacity = std::min(2 * a + 1, kMaxPaperRecords);
  // The header carries the forms database the records were numbered from.
  formsDatabaseCrc_ = GetFormsDatabaseCRC();
  customFormsCrc_ = GetCustomFormsCRC();
  paperCacheStale_ = false;

  std::vector<MsPaperRecord> records;
  records.reserve(capacity);
  bool hasUserPaper = false;
  for (const ValueId& value : values) {
    if (records.size() >= capacity) break;
    if (value == kModelPageSize) continue;
    const PageSize page = media->GetPageSize(value);
    const int32_t type = page.GetType();
    if (type == 25006 || type == 25007 || type == 25008) continue;
    // Sizes wider than long are left out. The comparison is in whole tenths, so a smaller
    // difference does not count as wider.
    if (Tenths(page.GetWidth()) > Tenths(page.GetLength())) continue;
    const CXString display = page.GetDisplayString();
    const CXString& formName = page.GetMsFormName();
    // A spooler form goes by its form name, if it has one, since that is the name the snapshot
    // lookup below uses.
    const CXString name = type == kPageSizeTypeSpoolerForm && !formName.IsEmpty() ? formName : display;
    const CFormRecord* form = forms_ ? forms_->GetFormW(name) : nullptr;
    // Form number 0 means that the snapshot is absent or holds no form of this name.
    records.push_back(MakeRecord(page, name, form ? form->wFormNumber : 0));
    if (page.GetMsId() == kUserPaperId) hasUserPaper = true;
    // The form-name twin, only while room is left: the capacity is never passed.
    if (type != kPageSizeTypeSpoolerForm && !formName.IsEmpty() && formName.compare(display) != 0 &&
        records.size() < capacity) {
      // The twin keeps id and extents and differs in type, name and form number. Its name is
      // cleared first so that the tail of a longer display name cannot remain behind a shorter
      // form name.
      MsPaperRecord twin = records.back();
      twin.pageSizeType = kPageSizeTypeDeviceForm;
      std::memset(twin.name, 0, sizeof(twin.name));
      formName.CopyTo(twin.name);
      twin.formNumber = twin.msPaperId;
      records.push_back(twin);
    }
  }
  const bool english = OperatingSystem::UseEnglishPaperSizes();
  // Supplies id 256 when no page size carried it, with the extents of Letter or A4; if the records
  // already fill the capacity, it is left out.
  if (!hasUserPaper && records.size() < capacity) {
    const PageSize page = media->GetPageSize(english ? kPageSizeLetter : kPageSizeA4);
    MsPaperRecord filler = MakeRecord(page, TextResourceLoader::LoadStringW(kFillerNameResource), kUserPaperId);
    filler.msPaperId = kUserPaperId;
    filler.pageSizeType = kPageSizeTypeFiller;
    records.push_back(filler);
  }
  if (!records.empty())
    std::qsort(records.data(), records.size(), sizeof(MsPaperRecord),
               english ? &ComparePaperRecordsInchFirst : &ComparePaperRecordsMetricFirst);

  ByteBuffer payload(kPaperHeaderSize + static_cast<DWORD>(records.size() * sizeof(MsPaperRecord)));
  BYTE* p = payload.getLpbyte();
  LittleEndian::WriteDword(p, formsDatabaseCrc_);
  LittleEndian::WriteDword(p + 8, customFormsCrc_);
  // Count at 12, CRCs of the forms at 0 and 8; the group's own CRC is written by CommitGroup.
  LittleEndian::WriteDword(p + 12, static_cast<DWORD>(records.size()));
  if (!records.empty()) std::memcpy(p + kPaperHeaderSize, records.data(), records.size() * sizeof(MsPaperRecord));
  CommitGroup(CapabilityGroup::kPaper, std::move(payload));
}
