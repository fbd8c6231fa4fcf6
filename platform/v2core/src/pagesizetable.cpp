// The standard page sizes: one row per value of the page-size feature (168) that names
// a fixed size. Sizes are as published for each paper or envelope; Windows paper ids
// are the DMPAPER numbers (0 where Windows has none: such sizes are tagged later from
// the spooler's forms). Print-schema names are those of the Windows page media sizes.
// Values 6450, 6458, 6464, 6528 and 6732 name no fixed size and have no row.
#include "pagesizetable.h"

#include "v2util/number.h"

namespace v2core::detail {

namespace {

// The unit of a row does two jobs in PageSizeDictionary: it converts the numbers into a Dimension
// and decides whether the size is shown in inches or metric. Entering A4 as 8.27 in would switch
// its display to inches and make it 210.058 mm wide, 58 micrometres off.
constexpr int kIn = kDimensionUnitInch;
constexpr int kMm = kDimensionUnitMillimetre;
// Goes unchanged into the entry's type, which GetPageSizeEntriesOfType compares as is. Sheets turn
// up in the standard groups as long as this number equals the public constant for standard sheets.
constexpr int32_t kStd = 25001;
// Keeps an envelope apart from a sheet of the same size, such as 6446 and 6455, both 176 x 250 mm.
// The non-envelope group leaves these rows out by this number.
constexpr int32_t kEnv = 25002;

// Row order matters where sizes coincide, since the best match takes the first of equal
// candidates: Envelope C5 (6443) comes before Envelope Kaku 6 (6526), both 162 x 229 mm, and sheet
// 6 x 9 (6466) before the envelope of that size (6496). Value ids must be unique, because a lookup
// by id stops at the first hit and a second row would be unreachable that way. A display name is
// the fallback for a missing translation, so it should not be empty; the print-schema name may be.
constexpr StandardPageSize kRows[] = {
    // value  width   length  unit type  DMPAPER display name            print-schema name
    {6430, 8.5, 11, kIn, kStd, 1, u"Letter", u"NorthAmericaLetter"},
    {6431, 11, 17, kIn, kStd, 3, u"Ledger", u"NorthAmericaTabloid"},
    {6432, 8.5, 14, kIn, kStd, 5, u"Legal", u"NorthAmericaLegal"},
    {6433, 5.5, 8.5, kIn, kStd, 6, u"Statement", u"NorthAmericaStatement"},
    {6434, 7.25, 10.5, kIn, kStd, 7, u"Executive", u"NorthAmericaExecutive"},
    {6435, 297, 420, kMm, kStd, 8, u"A3", u"ISOA3"},
    {6436, 210, 297, kMm, kStd, 9, u"A4", u"ISOA4"},
    {6437, 148, 210, kMm, kStd, 11, u"A5", u"ISOA5"},
    {6438, 257, 364, kMm, kStd, 12, u"JIS B4", u"JISB4"},
    {6439, 182, 257, kMm, kStd, 13, u"JIS B5", u"JISB5"},
    {6440, 8.5, 13, kIn, kStd, 14, u"8.5 x 13", u"OtherMetricFolio"},
    {6441, 4.125, 9.5, kIn, kEnv, 20, u"Envelope #10", u"NorthAmericaNumber10Envelope"},
    {6442, 110, 220, kMm, kEnv, 27, u"Envelope DL", u"ISODLEnvelope"},
    {6443, 162, 229, kMm, kEnv, 28, u"Envelope C5", u"ISOC5Envelope"},
    {6444, 229, 324, kMm, kEnv, 30, u"Envelope C4", u"ISOC4Envelope"},
    {6445, 114, 162, kMm, kEnv, 31, u"Envelope C6", u"ISOC6Envelope"},
    {6446, 176, 250, kMm, kEnv, 34, u"Envelope B5", u"ISOB5Envelope"},
    {6447, 3.875, 7.5, kIn, kEnv, 37, u"Envelope Monarch", u"NorthAmericaMonarchEnvelope"},
    {6448, 250, 353, kMm, kStd, 42, u"ISO B4", u"ISOB4"},
    {6449, 100, 148, kMm, kStd, 43, u"Japanese Postcard", u"JapanHagakiPostcard"},
    {6451, 12, 18, kIn, kStd, 0, u"12 x 18", u"NorthAmericaArchitectureBSheet"},
    {6452, 105, 148, kMm, kStd, 70, u"A6", u"ISOA6"},
    {6453, 148, 200, kMm, kStd, 82, u"Japanese Double Postcard", u"JapanDoubleHagakiPostcardRotated"},
    {6454, 128, 182, kMm, kStd, 88, u"JIS B6", u"JISB6"},
    {6455, 176, 250, kMm, kStd, 0, u"ISO B5", u"ISOB5"},
    {6456, 5.25, 7.25, kIn, kEnv, 0, u"Envelope A7", u""},
    {6457, 320, 450, kMm, kStd, 0, u"SRA3", u"ISOSRA3"},
    {6459, 5, 7, kIn, kStd, 0, u"5 x 7", u"NorthAmerica5x7"},
    {6460, 125, 176, kMm, kStd, 0, u"ISO B6", u"ISOB6"},
    {6461, 8, 10, kIn, kStd, 0, u"8 x 10", u"NorthAmerica8x10"},
    {6462, 3, 5, kIn, kStd, 0, u"3 x 5", u""},
    {6463, 4, 6, kIn, kStd, 0, u"4 x 6", u"NorthAmerica4x6"},
    {6466, 6, 9, kIn, kStd, 0, u"6 x 9", u""},
    {6468, 8, 13, kIn, kStd, 0, u"8 x 13", u""},
    {6473, 11, 15, kIn, kStd, 0, u"11 x 15", u""},
    {6475, 12, 19, kIn, kStd, 0, u"12 x 19", u""},
    {6477, 12.6, 19.2, kIn, kStd, 0, u"12.6 x 19.2", u""},
    {6478, 13, 18, kIn, kStd, 0, u"13 x 18", u""},
    {6479, 13, 19, kIn, kStd, 0, u"13 x 19", u""},
    {6482, 215, 315, kMm, kStd, 0, u"Spanish Folio", u""},
    {6484, 267, 388, kMm, kStd, 0, u"8K 267 x 388", u""},
    {6485, 270, 390, kMm, kStd, 0, u"8K", u""},
    {6486, 194, 267, kMm, kStd, 0, u"16K 194 x 267", u""},
    {6487, 195, 270, kMm, kStd, 0, u"16K", u""},
    {6492, 226, 310, kMm, kStd, 0, u"226 x 310", u""},
    {6494, 310, 432, kMm, kStd, 0, u"310 x 432", u""},
    {6495, 328, 453, kMm, kStd, 0, u"328 x 453", u""},
    {6496, 6, 9, kIn, kEnv, 0, u"Envelope 6 x 9", u""},
    {6497, 9, 12, kIn, kEnv, 0, u"Envelope 9 x 12", u""},
    {6505, 5.5, 7, kIn, kStd, 0, u"5.5 x 7", u""},
    {6506, 4.375, 6.5, kIn, kEnv, 0, u"Envelope 5.5", u""},
    {6507, 3.625, 6.5, kIn, kEnv, 38, u"Envelope 6 3/4", u"NorthAmericaPersonalEnvelope"},
    {6508, 120, 235, kMm, kEnv, 73, u"Envelope Chou 3", u"JapanChou3Envelope"},
    {6509, 90, 205, kMm, kEnv, 74, u"Envelope Chou 4", u"JapanChou4Envelope"},
    {6510, 3.875, 8.875, kIn, kEnv, 19, u"Envelope #9", u"NorthAmericaNumber9Envelope"},
    {6511, 3.5, 5.5, kIn, kStd, 0, u"3.5 x 5.5", u""},
    {6512, 216, 343, kMm, kStd, 0, u"Oficio", u""},
    {6516, 8, 10.5, kIn, kStd, 0, u"8 x 10.5", u""},
    {6518, 225, 297, kMm, kStd, 0, u"A4 Tab", u""},
    {6519, 240, 332, kMm, kEnv, 71, u"Envelope Kaku 2", u"JapanKaku2Envelope"},
    {6522, 114, 162, kMm, kEnv, 0, u"Envelope You 2", u""},
    {6523, 98, 148, kMm, kEnv, 0, u"Envelope You 3", u""},
    {6524, 105, 235, kMm, kEnv, 91, u"Envelope You 4", u"JapanYou4Envelope"},
    {6525, 229, 324, kMm, kEnv, 0, u"Envelope Kaku 20", u""},
    {6526, 162, 229, kMm, kEnv, 0, u"Envelope Kaku 6", u""},
    {6527, 120, 235, kMm, kEnv, 0, u"Envelope You Chou 3", u""},
    {6529, 4.375, 5.75, kIn, kEnv, 0, u"Envelope 4.375 x 5.75", u""},
    {9195, 220, 330, kMm, kStd, 0, u"220 x 330", u""},
};

}  // namespace

// The span refers to the static array, so it stays valid for the whole run and the caller frees
// nothing. Its length comes from the array itself: a new row is picked up without a count to
// update. PageSizeDictionary copies the rows into its own entries, so edits to a dictionary do not
// reach this table.
std::span<const StandardPageSize> StandardPageSizes() { return kRows; }

}  // namespace v2core::detail
