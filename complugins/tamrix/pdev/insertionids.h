// The vocabulary of the insertion queue (PdlInsertionList): command-callback ids, which are
// the callback points at which records are written, the page rules that say on which pages
// they fire, and the insertion ids that say what a record's bytes set. The groups of
// several callbacks (5001, 5002, 5003) are PdlInsertion's own.
#pragma once

#include "win/types.h"

// Command-callback ids (callback points) and what is written there.
inline constexpr LONG kCallbackJobStart = 1;      // start of job: UEL, "@PJL JOB"
inline constexpr LONG kCallbackJobHeader = 2;     // body of the PJL header (SET and COMMENT lines)
inline constexpr LONG kCallbackHeaderEnd = 3;     // end of the PJL header, "@PJL ENTER LANGUAGE"
inline constexpr LONG kCallbackPrologue = 4;      // PCL prologue; PCL XL stream header and session
inline constexpr LONG kCallbackPageSettings = 5;  // PCL 5 page settings
inline constexpr LONG kCallbackPageSource = 6;    // PCL 5 paper source
inline constexpr LONG kCallbackPageStartXl = 8;   // PCL XL page start (BeginPage)
inline constexpr LONG kCallbackPageOrigin = 9;    // start of raster; PCL XL page origin
inline constexpr LONG kCallbackPageScale = 10;    // PCL XL page scale, colour space and screen
inline constexpr LONG kCallbackPageEnd = 13;      // PCL XL EndPage
inline constexpr LONG kCallbackBackCover = 14;    // back-cover pieces
inline constexpr LONG kCallbackEndSession = 17;   // PCL XL CloseDataSource and EndSession
inline constexpr LONG kCallbackEndOfJob = 19;     // PJL end of job
inline constexpr LONG kCallbackPageSize = 30;     // page size, HP-GL/2 anchor
inline constexpr LONG kCallbackColour = 31;       // colour and screen

// Page rules (PdlInsertionList::FindInsertion gives their exact firing).
inline constexpr LONG kRuleOncePerJob = 1;          // once per job, not again after a rebuild
inline constexpr LONG kRuleOnceResend = 2;          // once, again after a rebuild
inline constexpr LONG kRuleOnceResendOnChange = 3;  // once, again after a rebuild that changes it
inline constexpr LONG kRuleEveryPage = 7;           // on every new page
inline constexpr LONG kRuleFirstPageOfSheet = 8;    // on the first page of each sheet
inline constexpr LONG kRuleFirstPage = 9;           // on page 1 only
inline constexpr LONG kRuleOnceFromPage2 = 13;      // once, from page 2 on
inline constexpr LONG kRuleOnceFromPage3 = 14;      // once, from page 3 on

// Insertion ids: what a record's bytes set. A setting carries its feature number (or MS
// code); the framing pieces carry -1000 to -982.
inline constexpr LONG kIdText = 0;  // text lines and pieces of no id (refused on a rebuild)
inline constexpr LONG kIdOrientation = 3;
inline constexpr LONG kIdEndPage = 5;  // PCL XL EndPage
inline constexpr LONG kIdSource = 7;   // paper source
inline constexpr LONG kIdColourMode = 9;
inline constexpr LONG kIdDuplexPcl5 = 10;
inline constexpr LONG kIdDuplexPclXl = 46;
inline constexpr LONG kIdPrintMode = 52;
inline constexpr LONG kIdScreen = 143;  // screen or colour configuration
inline constexpr LONG kIdPageSize = 168;
inline constexpr LONG kIdMediaColour = 174;
inline constexpr LONG kIdMediaType = 175;
inline constexpr LONG kIdFrontCover = 197;
inline constexpr LONG kIdBackCover = 198;
inline constexpr LONG kIdHpglAnchor = 2255;
inline constexpr LONG kIdRasterCompressionOff = -1000;
inline constexpr LONG kIdPageScale = -999;
inline constexpr LONG kIdPrinterReset = -998;
inline constexpr LONG kIdResolution = -997;
inline constexpr LONG kIdRasterPresentation = -996;
inline constexpr LONG kIdFrontCoverSource = -995;
inline constexpr LONG kIdBackCoverSource = -994;
inline constexpr LONG kIdFrontCoverDuplex = -993;
inline constexpr LONG kIdFrontCoverOrientation = -992;
inline constexpr LONG kIdFrontCoverPageSize = -991;
inline constexpr LONG kIdFrontCoverFeed = -990;
inline constexpr LONG kIdBackCoverFeed = -989;
inline constexpr LONG kIdBackCoverPageSize = -988;
inline constexpr LONG kIdXlSession = -986;
inline constexpr LONG kIdBeginPage = -985;
inline constexpr LONG kIdPageOrigin = -984;
inline constexpr LONG kIdXlSetRop = -983;
inline constexpr LONG kIdImageAssist = -982;
