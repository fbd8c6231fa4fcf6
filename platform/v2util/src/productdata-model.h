// The parsed contents of one model folder of the product catalogue (private to the library).
// Read once by ProductData; immutable afterwards, so copies of ProductData share it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace productdata {

// A name field of a command entry: literal text, or a catalogue token {F<n>}, {V<n>}, {T<n>}
// (feature name, value name, value text), possibly several joined by '.' in a qualifier.
struct NamePart {
  char kind = 0;        // 0 literal, 'F', 'V' or 'T'
  uint32_t id = 0;      // the number of a token
  std::u16string text;  // the literal text
};
using NameField = std::vector<NamePart>;

// One line of pdlcommands.txt.
struct PdlCommandEntry {
  NameField feature;
  NameField option;
  uint32_t pdl = 0;          // 0 job control (PJL), 1 PCL 5, 2 PCL XL
  bool anyQualifier = false; // written "*": matches every qualifier, loses to an exact entry
  NameField qualifier;
  std::string bytes;         // decoded command bytes (may hold any byte, NUL included)
  int line = 0;              // line in the file, for messages
};

// One line of the [DeviceFeatures] section.
struct DeviceFeature {
  uint32_t feature = 0;
  std::string type;                 // "bool", "option", "integer" or "string"
  std::u16string defaultText;       // the default as written (string default may be empty)
  int64_t defaultNumber = 0;        // bool 0/1, option value id, integer value
  std::vector<uint32_t> offered;    // offered value ids of an option feature (may be empty)
};

// One line of the [StringCapabilities] section: the length and character rules of a string
// or bytes feature at a path of feature ids (a list of features means its item 0).
struct StringCapabilityEntry {
  std::vector<uint32_t> path;
  uint32_t minCharacters = 0;
  uint32_t maxCharacters = 0;
  std::u16string supported;
};

// One line of the [DeviceRanges] section: the range a device allows for an integer feature,
// or (in millimetres) for a dimension feature, at a path of feature ids.
struct DeviceRangeEntry {
  std::vector<uint32_t> path;
  double minimum = 0;
  double maximum = 0;
  bool millimetres = false;
};

struct Resolution {
  uint32_t x = 0;
  uint32_t y = 0;
};

struct ProductModel {
  std::string folder;  // absolute or as given, without a trailing '/'
  std::u16string id;
  std::u16string name;
  uint32_t family = 0;
  bool color = false;
  uint32_t ratedSpeed = 0;

  // Flags by their file key (see the flag table in productdata-files.cpp).
  std::map<std::string, bool> flags;

  std::map<std::u16string, std::u16string> namedInfos;
  std::map<int32_t, std::u16string> numberedInfos;
  std::map<int32_t, std::string> paths;  // kind -> full path

  Resolution defaultResolution;
  std::vector<Resolution> resolutions;
  std::vector<uint32_t> driverKinds;
  std::vector<std::u16string> workflowModules;
  bool coverPageCheck = false;

  std::map<uint32_t, std::u16string> strings;
  std::map<uint32_t, std::u16string> valueStrings;
  std::vector<DeviceFeature> deviceFeatures;
  std::vector<StringCapabilityEntry> stringCapabilities;
  std::vector<DeviceRangeEntry> deviceRanges;
  std::vector<PdlCommandEntry> commands;
};

// Reads and checks a model folder. Throws LoadError (with file and line) on any fault.
std::shared_ptr<const ProductModel> LoadModelFolder(const std::string& folder);

struct LoadError {
  std::string message;
};

// Decodes the escaped byte text of a command (\e \r \n \t \0 \\ \xNN). Answers false and sets
// `why` on a bad escape.
bool DecodeCommandBytes(std::string_view text, std::string* out, std::string* why);

// A model id is a plain folder name: 1-64 characters of [A-Za-z0-9_-].
bool IsValidModelId(std::string_view id);

}  // namespace productdata
