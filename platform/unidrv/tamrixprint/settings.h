// The catalogue's models as tamrix-print shows them, and the job's settings resolved
// against what a model offers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "printjob.h"

namespace tamrixprint {

// The model tamrix-print prints on when none is named: GN03, the baseline monochrome model
// of controller family 8431 (the family most of the catalogue's products belong to). It
// ships both PDLs, prints at 600 dpi by default and has no product quirk that changes
// the job, so the sample job shows the plain path.
inline constexpr char kDefaultModel[] = "GN03";

// One setting that a model offers.
struct OfferedSetting {
  int32_t feature = 0;
  std::string name;                     // the catalogue's stable name
  std::string kind;                     // "option", "boolean", "integer", "resolution", "string"
  std::vector<int32_t> values;          // option: value ids; resolution: dots per inch
  std::vector<std::string> valueNames;  // same order as values
  int32_t defaultValue = 0;             // a value id, a number, 0/1, dots per inch
  int32_t min = 0, max = 0;             // integers; strings: their length in characters
  std::string defaultText;              // strings
  std::string allowed;                  // strings: the characters allowed, empty for any
  // One kind of position of a list of values (Staple, Punch, Fold of the finishing list):
  // the value chosen becomes one item of the job's list; value 0, "None", adds none.
  bool listItem = false;

  // The name of `value` ("true" for a boolean 1, the number of an integer).
  std::string ValueName(int32_t value) const;
};

struct ModelFacts {
  std::string id;
  std::string name;     // display name
  uint32_t family = 0;  // controller family value (5001: none)
  bool colour = false;
  std::vector<unidrv::JobPdl> pdls;  // PCL 5 and/or PCL XL, in the model's order
  std::vector<OfferedSetting> settings;

  const OfferedSetting* Find(int32_t feature) const;
};

// The ids of the catalogue's models, sorted.
std::vector<std::string> ListModelIds();

// Reads a model. False with a one-line `error` (naming the nearest model ids when the id
// is unknown).
bool LoadModel(const std::string& id, ModelFacts* model, std::string* error);

// The family's name as the catalogue spells it ("ControllerFamilyB"), or "none".
std::string FamilyName(uint32_t family);

// Resolves FEATURE=VALUE pairs (catalogue names or numbers) against the model and fills
// the request's dpi, page size and paper dimensions and settings (every offered setting,
// defaults included). False with a one-line `error` for a feature or value the model does
// not offer, naming the nearest names.
bool ResolveSettings(const ModelFacts& model, const std::vector<std::pair<std::string, std::string>>& pairs,
                     unidrv::JobRequest* request, std::string* error);

// Lines of --list-models and --list-settings.
std::vector<std::string> ModelListLines();
std::vector<std::string> SettingsListLines(const ModelFacts& model);

}  // namespace tamrixprint
