// Numbers of the data model that several folders of the plug-in read: feature numbers
// and collections, and the value ids they compare against. Each number has its one name
// here; the comment gives the feature catalogue's name (feature: name (kind); value:
// owning feature (number): value name). A number that only one file uses stays there.
#pragma once

#include <cstdint>

#include "v2core/identifiers.h"
#include "win/types.h"

// "Not set": what an option without a value reads as.
inline constexpr int32_t kNotSet = ValueId::kNotSet;
// The first value id a user named (a custom paper or media name); the ids above follow it.
inline constexpr int32_t kFirstUserNamed = ValueId::kFirstUserNamed;

// Features and collections.
inline constexpr DWORD kFeatureRoot = 2;  // DeviceFeatures (collection): the root of every path
inline constexpr DWORD kFeatureJobType = 36;  // JobType (option)
inline constexpr DWORD kFeatureDuplex = 46;  // Duplex (option)
inline constexpr DWORD kFeatureFeedEdge = 48;  // FeedEdge (option)
inline constexpr DWORD kFeaturePrintMode = 52;  // PrintMode (option)
inline constexpr DWORD kFeatureDisposition = 63;  // Disposition (option)
inline constexpr DWORD kFeatureSavedJobName = 65;  // SavedJobName (string)
inline constexpr DWORD kFeatureJobTitle = 78;  // Title (string)
inline constexpr DWORD kFeatureColorMode = 115;  // ColorMode (option)
inline constexpr DWORD kFeatureOutputBin = 139;  // OutputBin (option)
inline constexpr DWORD kFeatureScreen = 143;  // Screen (option)
inline constexpr DWORD kFeatureFinishing = 144;  // Finishing (list-of-values)
inline constexpr DWORD kFeatureJobOffset = 147;  // JobOffset (list-of-values)
inline constexpr DWORD kFeatureEconomy = 150;  // EconomyMode (option)
inline constexpr DWORD kFeaturePaperSize = 164;  // PaperSize (collection)
inline constexpr DWORD kFeaturePageSize = 168;  // PageSize (option)
inline constexpr DWORD kFeatureMediaColour = 174;  // MediaColor (option)
inline constexpr DWORD kFeatureMediaType = 175;  // MediaType (option)
inline constexpr DWORD kFeatureCoverPrinting = 186;  // CoverPrinting (option)
inline constexpr DWORD kFeatureTray = 193;  // InputTray (option)
inline constexpr DWORD kCollectionFrontCover = 197;  // FrontCover (collection)
inline constexpr DWORD kCollectionBackCover = 198;  // BackCover (collection)
inline constexpr DWORD kFeatureTrayAvailability = 201;  // TrayAvailability (collection)
inline constexpr DWORD kCollectionSavedJob = 202;  // SavedJob (collection)
inline constexpr DWORD kCollectionSavedJobEntries = 203;  // SavedJobEntries (list-of-features)
inline constexpr DWORD kCollectionMedia = 210;  // Media (collection)
inline constexpr DWORD kFeaturePagesPerSheet = 215;  // PagesPerSheet (option)
inline constexpr DWORD kFeatureBooklet = 216;  // Booklet (boolean)
inline constexpr DWORD kFeaturePaperSizeSource = 219;  // PaperSizeSource (option)
inline constexpr DWORD kFeaturePrintLanguage = 231;  // PrintLanguage (option)
inline constexpr DWORD kPrintLanguagePostScript = 7363;  // 231: PostScript
inline constexpr DWORD kPrintLanguagePcl = 7364;         // 231: PCL
inline constexpr DWORD kFeatureCoverMode = 272;  // CoverMode (option)
inline constexpr DWORD kFeatureControllerFamily = 285;  // ControllerFamily (option)
inline constexpr DWORD kFeatureSuppressCovers = 286;  // SuppressCovers (boolean), also the job-ticket switch
inline constexpr DWORD kFeatureEdgeToEdge = 311;  // EdgeToEdge (option)
inline constexpr DWORD kCollectionFaxSettings = 332;  // FaxSettings (collection)
inline constexpr DWORD kFeatureSlipSheetMode = 419;  // SlipSheetMode (option)
inline constexpr DWORD kCollectionSlipSheet = 420;  // SlipSheet (collection)
inline constexpr DWORD kCollectionPaper = 477;  // CurrentMedia (collection)
inline constexpr DWORD kFeatureDeviceJobTypeOverride = 486;  // DeviceJobTypeOverride (option)
inline constexpr DWORD kFeatureSavedJobSecurity = 635;  // SavedJobSecurity (option)
inline constexpr DWORD kFeatureSecurePasscode = 638;  // SecurePasscode (bytes)
inline constexpr DWORD kFeatureSavedJobPasscode = 640;  // SavedJobPasscode (bytes)
inline constexpr DWORD kFeatureJobColorMode = 673;  // JobColorMode (option)
inline constexpr DWORD kFeatureBannerSheet = 706;  // BannerSheet (option)
inline constexpr DWORD kFeatureSourceRule = 711;  // MediaSourceOverride (option)
inline constexpr DWORD kFeatureMediaCommandSuppress = 714;  // MediaCommandSuppress (option)
inline constexpr DWORD kFeaturePrintAspect = 719;  // PrintAspect (option)
inline constexpr DWORD kFeaturePaperSizeFromModel = 751;  // PaperSizeFromModel (option)
inline constexpr DWORD kFeaturePrintAfter = 827;  // PrintAfter (datetime)
inline constexpr DWORD kFeatureEdgePreference = 840;  // EdgePreference (option)
inline constexpr DWORD kCollectionDeviceSettings = 926;  // DeviceSettings (collection)
inline constexpr DWORD kFeaturePasscodeReplacement = 943;  // PasscodeReplacement (option)
inline constexpr DWORD kFeatureImageAssist = 958;  // ImageAssist (option)
inline constexpr DWORD kFeaturePrintTicketColorRule = 972;  // PrintTicketColorRule (option)
inline constexpr DWORD kFeatureDocumentName = 1015;  // DocumentName (string)

// Values.
inline constexpr int32_t kOrientationPortrait = 5010;  // MS orientation (3): Portrait
inline constexpr int32_t kOrientationLandscape = 5011;  // MS orientation (3): Landscape
inline constexpr int32_t kCollated = 5410;  // Collation (45): Collated
inline constexpr int32_t kUncollated = 5411;  // Collation (45): Uncollated
inline constexpr int32_t kOneSided = 5420;  // Duplex (46): Simplex
inline constexpr int32_t kLongEdge = 5421;  // Duplex (46): DuplexFlipLong
inline constexpr int32_t kShortEdge = 5422;  // Duplex (46): DuplexFlipShort
inline constexpr int32_t kLongEdgeFirst = 5440;  // FeedEdge (48): LongEdgeFirst
inline constexpr int32_t kShortEdgeFirst = 5441;  // FeedEdge (48): ShortEdgeFirst
inline constexpr int32_t kPrintModeStandard = 5470;  // PrintMode (52): Standard
inline constexpr int32_t kSavePrint = 5532;  // Disposition (63): PrintAndSave
inline constexpr int32_t kNotRotated = 5600;  // Rotation (88): Rotate0
inline constexpr int32_t kRotated180 = 5602;  // Rotation (88): Rotate180
inline constexpr int32_t kBlankCover = 5950;  // CoverPrinting (186): BlankCover
inline constexpr int32_t kColour = 5970;  // MS colour mode (9): Color
inline constexpr int32_t kMonochrome = 5971;  // MS colour mode (9): Monochrome
inline constexpr int32_t kBlackAndWhite = 6018;  // JobColorMode (673): BlackAndWhite
inline constexpr int32_t kColourAutomatic = 6019;  // JobColorMode (673): automatic (the printer decides)
inline constexpr int32_t kFromScreen = 6087;  // JobColorMode (673): FromScreen
inline constexpr int32_t kStapleTopLeft = 6254;  // Finishing (144): StapleTopLeft
inline constexpr int32_t kPageSizeLetter = 6430;  // PageSize (168): Letter
inline constexpr int32_t kPageSizeA4 = 6436;  // PageSize (168): A4
inline constexpr int32_t kModelPageSize = 6732;  // PageSize (168): ModelPageSize
inline constexpr int32_t kTransparency = 6801;  // MediaType (175): Transparency
inline constexpr int32_t kEnvelope = 6806;  // MediaType (175): Envelopes
inline constexpr int32_t kEconomyOn = 7060;  // EconomyMode (150): On
inline constexpr int32_t kTrayBypass = 7151;  // InputTray (193): BypassTray
inline constexpr int32_t kAutomaticTray = 7165;  // InputTray (193): Automatic
inline constexpr int32_t kTwoUp = 7241;  // PagesPerSheet (215): 2-Up
inline constexpr int32_t kSixUp = 7243;  // PagesPerSheet (215): 6-Up
inline constexpr int32_t kPaperSizeSourceSettings = 7260;  // PaperSizeSource (219): the paper size of the settings
inline constexpr int32_t kNoCover = 7760;  // CoverMode (272): NoCover
inline constexpr int32_t kFrontCoverOnly = 7761;  // CoverMode (272): FrontCover
inline constexpr int32_t kJobNormal = 7890;  // JobType (36): Normal
inline constexpr int32_t kJobSecure = 7891;  // JobType (36): Secure
inline constexpr int32_t kJobDelayed = 7893;  // JobType (36): Delayed
inline constexpr int32_t kJobFax = 7894;  // JobType (36): Fax
inline constexpr int32_t kJobMailbox = 7895;  // JobType (36): Mailbox
inline constexpr int32_t kJobSaved = 7898;  // JobType (36): Saved
inline constexpr int32_t kJobProof = 7899;  // JobType (36): Proof
inline constexpr int32_t kJobStore = 7900;  // JobType (36): Store
inline constexpr int32_t kJobPrintWith = 7901;  // JobType (36): PrintWith
inline constexpr int32_t kEdgeToEdgeOn = 8011;  // EdgeToEdge (311): On
inline constexpr uint32_t kFamilyA = 8430;  // ControllerFamily (285): ControllerFamilyA
inline constexpr uint32_t kFamilyB = 8431;  // ControllerFamily (285): ControllerFamilyB
inline constexpr uint32_t kFamilyC = 8432;  // ControllerFamily (285): ControllerFamilyC
inline constexpr uint32_t kFamilyD = 8433;  // ControllerFamily (285): ControllerFamilyD
inline constexpr uint32_t kFamilyE = 8434;  // ControllerFamily (285): ControllerFamilyE
inline constexpr int32_t kDeviceJobTypeSecure = 8620;  // DeviceJobTypeOverride (486): every job is made secure
inline constexpr int32_t kSavedPrivate = 8786;  // SavedJobSecurity (635): Private
inline constexpr int32_t kSourceRuleManualFeed = 9605;  // MediaSourceOverride (711): manual feed
inline constexpr int32_t kPaperSizeFromModel = 9685;  // PaperSizeFromModel (751): FromModel
inline constexpr int32_t kProofConversionOn = 9790;  // ProofConversion (800): on (a proof job prints one copy)
inline constexpr int32_t kMaxCopies = 9999;  // FEAT_MS_COPIES (5): the largest copy count
inline constexpr int32_t kRandomPasscode = 10221;  // PasscodeReplacement (943): the printer makes up the passcode
inline constexpr int32_t kColourRuleAsIs = 10301;  // PrintTicketColorRule (972): the colour is kept as it is
