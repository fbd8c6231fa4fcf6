// MsDevmodeUsingReverseEngineering: the devmode strategy used when the plug-in holds no
// IPrintCoreHelper. It reads and writes the core driver's own settings directly in the
// core driver's private part (the bytes at DEVMODEW + dmSize): 16-bit little-endian words
// and single bits at fixed offsets, one layout for the PostScript driver and one for the
// Unidrv driver, plus the option-selection words of the maker's own features (codes 31 to
// 35) in its PCL 5 and PCL XL drivers.
//
// The private part comes from applications. Every access is bounded by the part's own
// size word and by dmDriverExtra; writes are refused unless the size word names one of
// the recognised layouts (708 or 724 PostScript, 560, 564 or 572 Unidrv), since writing
// at these offsets into another version's layout would corrupt it.
#pragma once

#include <cstdint>

#include "devmode/msdevmodebase.h"

class MsDevmodeUsingReverseEngineering : public MsDevmodeBase {
 public:
  // Marks a setting that has no place in this driver's private part.
  static constexpr uint32_t kNoOffset = 0xFFFFFFFFu;

  // `devmode` must not be null (ExceptionInvalidArgumentNullPointer); `accessMode` has no
  // effect.
  MsDevmodeUsingReverseEngineering(HANDLE printer, DEVMODEW* devmode, int32_t accessMode);
  ~MsDevmodeUsingReverseEngineering() override;

  // Follows another DEVMODEW (not null); the option-word table stays.
  void SetDevmode(DEVMODEW* devmode) override;
  int GetMsFeatureValue(int32_t code, bool asEnum) override;
  void SetMsFeatureValue(int32_t code, int value, bool asEnum) override;
  // Every code counts as supported.
  bool IsMsFeatureSupported(int32_t code) override;

  // The word at a private offset (mask 0), or 1/0 for whether the masked bits are set.
  // Outside the private part, or at kNoOffset: ExceptionMicrosoftPrivateDevmodeOffsetOutOfBounds.
  uint16_t GetMsPrivateDmFeatureValue_Helper(uint32_t offset, uint16_t mask);
  // Stores the word (mask 0), or sets the mask's bits when value is not 0 and clears them
  // when it is. Refused, as above, and also when the layout is not a recognised one.
  void SetMsPrivateDmFeatureValue_Helper(uint32_t offset, uint16_t mask, uint16_t value);
  // Whether the private part's size word names a recognised layout of the driver kind.
  static bool IsKnownPrivateDevmodeLayout(const DEVMODEW* devmode, bool postScript);

  bool HasKnownLayout() const { return knownLayout_; }
  uint16_t GetPrivateSize() const { return privateSize_; }

  // A code's option-selection word: the n of the word at 48 + n.
  struct OptionWord {
    int32_t code;
    uint32_t n;
  };

 private:
  void AttachPrivatePart(DEVMODEW* devmode);
  void CheckAccess(uint32_t offset, const WCHAR* context) const;
  const OptionWord* FindOptionWord(int32_t code) const;

  bool knownLayout_ = false;
  BYTE* privatePart_ = nullptr;
  uint16_t privateSize_ = 0;
  const OptionWord* optionWords_ = nullptr;  // ends at n = 0; null for none
};
