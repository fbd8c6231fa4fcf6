// Translators between the data model's current settings and outside forms:
// - AttributeBytesListTranslator: the settings lists of the private devmode (the
//   DocProp attribute-bytes list of PersistentAttributes) into and out of the model;
// - AttributeTranslatorForXml: the job ticket's XML form of the specified settings;
// - SpecialPagesServices: adjustments of the print instructions (nothing to adjust in
//   this model; the call is counted).
//
// Kinds in an attribute-bytes list, by the catalogue kind of the feature:
//   option -> option (a user-named value keeps its name), integer, boolean, string,
//   bytes -> data blob, dimension, date-time, list of values -> value list,
//   collection -> collection of its members, list of features -> collection whose
//   entries are the items (entry id = item index, 0 up), each a collection of the item's
//   members, resolution -> data blob of 12 bytes (x, y, units; i32 little-endian).
// An export holds the features of the current settings that are specified, in path
// order (ascending feature numbers at every level); a collection is written when one of
// its members is, a list of features when it has items.
#pragma once

#include <cstdint>
#include <memory>

#include "v2core/identifiers.h"
#include "v2util/attributebytes.h"
#include "v2util/bytebuffer.h"
#include "win/types.h"

class FeatureServices;

class AttributeBytesListTranslator {
 public:
  // `services` gives the current settings (not owned). The three ids are those the
  // driver passes (216, 401, 301); they are kept and change nothing.
  AttributeBytesListTranslator(FeatureServices& services, LONG a, LONG b, LONG c);

  // Writes every setting of `list` into the current settings (marked specified). Entries
  // of a feature the model does not offer or of the wrong kind are skipped; the answer
  // is false when one was. `a` and `b` are the driver's (5, 1); they change nothing.
  bool ImportSettings(const AttributeBytesRawList& list, LONG a = 5, LONG b = 1);
  // The specified settings of the current settings.
  AttributeBytesIndexedList ExportSettings() const;

  LONG GetId(int index) const { return ids_[index < 0 || index > 2 ? 0 : index]; }

 private:
  FeatureServices& services_;
  LONG ids_[3];
};

// Encodings of ExportToBuffer; both write UTF-8 text, which is ASCII-compatible.
enum XmlEncodingEnum : LONG { kXmlEncodingForm1 = 1, kXmlEncodingForm2 = 2 };

// Feature sets of the job ticket.
inline constexpr LONG kFeatureSetJob = 218;  // every feature but the passcodes and the fax features
inline constexpr LONG kFeatureSetFax = 228;  // the job set and the fax features (332, 377-384)

class AttributeTranslatorForXml {
 public:
  AttributeTranslatorForXml(FeatureServices& services, LONG featureSet);

  // Appends the ticket to `out`:
  //   [<?xml version="1.0" encoding="UTF-8"?>\n]            (when withDeclaration)
  //   <job-ticket feature-set="218" form="1">\n
  //   <feature path="210.168">A4</feature>\n                  (one per specified feature)
  //   <feature path="210.175"><media-type syntax="keyword">Labels</media-type></feature>\n
  //   </job-ticket>\n
  // Paths are dotted feature numbers, a list item written as "192[0]". Values: options
  // by name, integers in decimal, booleans true/false, dimensions in whole tenths of a
  // millimetre, strings escaped (& < > " ') with C0 controls left out, bytes as upper-case
  // hex, date-times as yyyy-mm-ddThh:mm:ss.mmmZ, resolutions as XxY; a list of values
  // gives one element per item. The passcodes 960 and 965 are never written.
  // False (nothing appended) for an unknown encoding or feature set.
  bool ExportToBuffer(ByteBuffer& out, LONG encoding, bool withDeclaration);

  LONG GetFeatureSet() const { return featureSet_; }
  // True when the set takes in the feature.
  static bool SetIncludes(LONG featureSet, int32_t feature);

 private:
  FeatureServices& services_;
  LONG featureSet_;
};

class SpecialPagesServices {
 public:
  // Adjusts the print instructions for special pages. The model has none to adjust;
  // the call is counted.
  void MakePrintInstructionAdjustments() { ++calls_; }
  int GetAdjustmentCallCount() const { return calls_; }

 private:
  int calls_ = 0;
};
