// Product KP31 reads other media-type values than the rest of its family: the media
// types of the covers, the inserts and the page exceptions are rewritten into its own
// values before the ticket is written.
#include <algorithm>
#include <iterator>
#include <utility>

#include "common/datamodelids.h"
#include "renbase/jobticketinputs.h"
#include "renbase/renbase.h"

namespace {

constexpr int32_t kInserts = 200;
constexpr int32_t kPageExceptions = 199;

// Family value -> KP31 value.
constexpr std::pair<int32_t, int32_t> kMediaTypeMap[] = {
    {6803, 10376},  {6805, 10374},  {6814, 10360},  {6815, 10370},  {6816, 10371},  {6817, 10346},
    {6818, 10348},  {6819, 10364},  {6820, 10372},  {6821, 10359},  {6822, 10363},  {6832, 10350},
    {6833, 10349},  {6834, 10351},  {6838, 10347},  {6839, 10358},  {6840, 10379},  {6841, 10380},
    {6842, 10381},  {6843, 10382},  {6844, 10383},  {6851, 10365},  {6853, 10367},  {6854, 10375},
    {6856, 10368},  {6857, 10369},  {6859, 10373},  {6863, 10362},  {6869, 10378},  {6878, 10366},
    {6885, 10377},  {6888, 10353},  {6889, 10354},  {10294, 10356}, {10396, 10361}, {10398, 10352},
    {10400, 10355}, {10401, 10357},
};

// Which covers each cover mode remaps.
bool RemapsFront(const ValueId& mode) { return mode == 7761 || mode == 7763 || mode == 7764; }
bool RemapsBack(const ValueId& mode) { return mode == 7762 || mode == 7763 || mode == 7764; }

// Sets a media type to its KP31 value (also when that is the same value).
void Remap(OptionFeatureRef mediaType) {
  mediaType.SetValue(RenBase::MapMediaTypeValue(mediaType.GetValue().GetValueEnum()), true, false);
}

// Every item of a list of media collections.
void RemapItems(JobTicketInputs& job, int32_t list) {
  const ListOfValuesRef items = job.services.GetListOfValues(list);
  const int32_t count = items.GetNumItems();
  for (int32_t i = 0; i < count; ++i) {
    Remap(items.GetListOfFeatures(i).GetListOfFeatures(kCollectionMedia).GetOptionFeature(kFeatureMediaType));
  }
}

}  // namespace

int32_t RenBase::MapMediaTypeValue(int32_t value) {
  const auto* row = std::find_if(std::begin(kMediaTypeMap), std::end(kMediaTypeMap),
                                 [&](const auto& pair) { return pair.first == value; });
  return row == std::end(kMediaTypeMap) ? value : row->second;
}

void ApplyMediaTypeRemap(JobTicketInputs& job) {
  if (job.productId.Compare(CXString(u"KP31")) != 0) return;
  const ValueId coverMode = job.current.GetOptionFeature(kFeatureCoverMode).GetValue();
  if (RemapsFront(coverMode)) Remap(job.current.GetOptionFeature({kCollectionFrontCover, kCollectionMedia, kFeatureMediaType}));
  if (RemapsBack(coverMode)) Remap(job.current.GetOptionFeature({kCollectionBackCover, kCollectionMedia, kFeatureMediaType}));
  RemapItems(job, kInserts);
  RemapItems(job, kPageExceptions);
}
