// Job inputs of copies, collation, colour mode and resolution: the model's values made
// to agree with the public DEVMODE, the product's print-ticket level and the job type.
#include "common/datamodelids.h"
#include "renbase/jobticketinputs.h"
#include "renbase/renbase.h"
#include "settings/vdevmode.h"
#include "v2util/productdata.h"

namespace {

// Colour modes (F 673, F 143).
constexpr int32_t kScreen6081 = 6081;

constexpr int32_t kCopiesFromDevmode = 5400;  // F 44
constexpr int32_t kCollationFromDevmode = 8090;  // F 415

// The colour value that F 673 takes over from F 143: the screen values that only mean
// "take the screen" are no colour mode of their own.
ValueId TakenOver(const ValueId& screen) {
  return screen == kFromScreen || screen == kScreen6081 ? ValueId(ValueId::kNotSet) : screen;
}

}  // namespace

void ApplyColourMode(JobTicketInputs& job) {
  if (!job.services.IsFeatureAvailable(673, true)) return;
  OptionFeatureRef mode = job.current.GetOptionFeature(673);
  if (!RenBase::IsColorPrintingAllowed(job.printer, job.devmode, job.chosenTitle)) {
    mode.SetValue(kBlackAndWhite, true, false);
  }
  const DWORD rule = job.settings.GetOptionValueFromAttributeBytes(kFeaturePrintTicketColorRule);
  const ValueId current = mode.GetValue();
  const ValueId screen = job.current.GetOptionFeature(143).GetValue();
  if (job.productData->IsAcceptableMinimumVCPTLevel(1.0) && rule != kColourRuleAsIs) {
    if (current == kBlackAndWhite || screen == kBlackAndWhite) {
      job.current.GetOptionFeature(115).SetValue(kMonochrome, true, false);
    }
    if (current == kFromScreen) {
      mode.SetValue(TakenOver(screen), true, true);
    } else if (current == kBlackAndWhite) {
      mode.SetValue(kColourAutomatic, true, false);
    }
  } else if (current == kFromScreen) {
    mode.SetValue(TakenOver(screen), true, true);
  }
}

void ApplyCopiesAndCollation(JobTicketInputs& job) {
  const ValueId copiesSource = job.current.GetOptionFeature(44).GetValue();
  if (copiesSource == ValueId::kNotSet || copiesSource == kCopiesFromDevmode) {
    job.current.GetIntegerFeature(43).SetValue(job.devmode->dmCopies);
  }

  job.jobType = job.current.GetOptionFeature(36).GetValue();

  OptionFeatureRef collation = job.current.GetOptionFeature(45);
  const ValueId collationSource = job.current.GetOptionFeature(415).GetValue();
  if (static_cast<int32_t>(job.productData->GetControllerFamily(true)) == kFamilyD &&
      job.productData->IsAcceptableMinimumVCPTLevel(1.0) && job.jobType == kJobProof) {
    // These printers proof one collated set.
    if (collation.GetValue() == kUncollated) collation.SetValue(kCollated, true, false);
  } else if (collationSource == kCollationFromDevmode || collationSource == ValueId::kNotSet) {
    collation.SetValue(job.devmode->dmCollate == DMCOLLATE_TRUE ? kCollated : kUncollated, true, false);
  }

  if (job.services.IsFeatureAvailable(148, true)) {
    LONG count = 0;
    if (!job.current.GetIntegerFeature(148).GetValue(count, FeatureRef::kQuietUnsupported)) count = 0;
    if (count == 0 && job.current.GetOptionFeature(147).GetValue() == ValueId::kNotSet) {
      job.current.GetFeature(148).SetIsSpecified(false, false);
    }
  }

  if (job.jobType == kJobPrintWith) collation.SetValue(kCollated, true, false);

  if (job.services.IsFeatureAvailable(52, true)) job.services.GetResolutionFeature(94).SetIsSpecified(false, true);
}
