// The job-settings builder's dispatch: which writers a job gets, in calling order, by
// VCPT support, controller family and PDL. Within one callback point the order of the
// calls is the order of the output, so the table is the stream's order.
#include "tamrix/insertion/vpclinsertioncode.h"

#include "common/datamodelids.h"

namespace {

using W = JobWriter;
constexpr int32_t kPcl5 = VPCLInsertionCode::kPdlPcl5;
constexpr int32_t kXl = VPCLInsertionCode::kPdlPclXl;

// Tray-mapping comments, wrapped, at the end of the PJL header (point 3).
constexpr JobWriterCall kTrayComments{W::TrayMappingComments, 0, true, false, 0, 3};
// Page size (PDL, token replacement, edge-to-edge command, id 168, point).
constexpr JobWriterCall PageSize(int32_t pdl, bool tokens, bool edge, int32_t point) {
  return {W::PageSize, pdl, tokens, edge, kFeaturePageSize, point};
}
constexpr JobWriterCall Marker(int32_t pdl) { return {W::ImageAssistMarker, pdl}; }

struct DispatchRow {
  bool vcpt;        // a product with VCPT support: every family alike
  uint32_t family;
  std::vector<JobWriterCall> pcl5;
  std::vector<JobWriterCall> pclxl;
};

// clang-format off
const std::vector<DispatchRow>& Rows() {
  static const std::vector<DispatchRow> rows = {
      {true, 0,
       {kTrayComments, {W::Pcl5Framing}, Marker(kPcl5), {W::VcptPcl5Job}},
       {kTrayComments, Marker(kXl), {W::PclXlFraming}, {W::XlSessionHeader}, {W::VcptPclXlJob}}},
      {false, 8430,
       {{W::Header}, {W::Pcl5Framing}, {W::FamilyAJobSettings}, {W::FamilyAPcl5Settings},
        PageSize(kPcl5, true, true, 30)},
       {{W::Header}, {W::PclXlFraming}, {W::FamilyAJobSettings}, {W::XlSessionHeader}, {W::FamilyAPclXlSettings},
        PageSize(kXl, true, true, 30)}},
      {false, 8431,
       {{W::Header}, {W::Pcl5Framing}, {W::FamilyBJobSettings}, {W::FamilyBPcl5Settings},
        PageSize(kPcl5, true, true, 30)},
       {{W::Header}, {W::PclXlFraming}, {W::FamilyBJobSettings}, {W::XlSessionHeader}, {W::FamilyBPclXlSettings},
        PageSize(kXl, true, true, 30), {W::XlSetRop}}},
      {false, 8432,
       {{W::Header}, {W::Pcl5Framing}, {W::FamilyCPcl5Settings}, PageSize(kPcl5, true, true, 30)},
       {{W::Header}, {W::PclXlFraming}, {W::XlSessionHeader}, {W::FamilyCPclXlSettings},
        PageSize(kXl, true, true, 30), {W::XlSetRop}}},
      // Family 8433 has its own job-attribute header, never the common one.
      {false, 8433,
       {{W::JobAttributeHeader, kPcl5}, {W::Pcl5Framing}, {W::FamilyDPcl5Settings}, PageSize(kPcl5, true, true, 8)},
       {{W::JobAttributeHeader, kXl}, {W::PclXlFraming}, {W::XlSessionHeader}, {W::FamilyDPclXlSettings},
        PageSize(kXl, true, true, 30), {W::XlSetRop}}},
      {false, 8434,
       {{W::Header}, {W::Pcl5Framing}, Marker(kPcl5), {W::FamilyEJobSettings}, PageSize(kPcl5, false, false, 30),
        {W::FamilyEPcl5Settings}},
       {{W::Header}, Marker(kXl), {W::PclXlFraming}, {W::FamilyEJobSettings}, {W::XlSessionHeader},
        {W::FamilyEPclXlSettings}}},
  };
  return rows;
}
// clang-format on

}  // namespace

const std::vector<JobWriterCall>& JobWritersFor(bool vcpt, uint32_t family, bool pcl5) {
  // Another family gets the job header and nothing else.
  static const std::vector<JobWriterCall> headerOnly = {{W::Header}};
  for (const DispatchRow& row : Rows()) {
    if (row.vcpt == vcpt && (vcpt || row.family == family)) return pcl5 ? row.pcl5 : row.pclxl;
  }
  return headerOnly;
}

void VPCLInsertionCode::RunWriter(const JobWriterCall& call) {
  switch (call.writer) {
    case W::TrayMappingComments: InsertTrayMappingComments(call.flag1, call.point); break;
    case W::Header: usesPartnerApi_ ? InsertPartnerApiHeader() : InsertOidCommentHeader(); break;
    case W::JobAttributeHeader: InsertJobAttributeHeader(call.pdl); break;
    case W::Pcl5Framing: InsertPcl5Framing(); break;
    case W::PclXlFraming: InsertPclXlFraming(); break;
    case W::ImageAssistMarker: InsertImageAssistMarker(call.pdl); break;
    case W::XlSessionHeader: InsertXlSessionHeader(givenProductData_); break;
    case W::XlSetRop: InsertXlSetRop(); break;
    case W::PageSize:
      InsertPageSizeCommands(call.pdl, call.flag1, call.flag2, call.insertionId, call.point);
      break;
    case W::VcptPcl5Job: InsertVcptPcl5Job(); break;
    case W::VcptPclXlJob: InsertVcptPclXlJob(); break;
    case W::FamilyAJobSettings: InsertFamilyAJobSettings(); break;
    case W::FamilyAPcl5Settings: InsertFamilyAPcl5Settings(); break;
    case W::FamilyAPclXlSettings: InsertFamilyAPclXlSettings(); break;
    case W::FamilyBJobSettings: InsertFamilyBJobSettings(); break;
    case W::FamilyBPcl5Settings: InsertFamilyBPcl5Settings(); break;
    case W::FamilyBPclXlSettings: InsertFamilyBPclXlSettings(); break;
    case W::FamilyCPcl5Settings: InsertFamilyCPcl5Settings(); break;
    case W::FamilyCPclXlSettings: InsertFamilyCPclXlSettings(); break;
    case W::FamilyDPcl5Settings: InsertFamilyDPcl5Settings(); break;
    case W::FamilyDPclXlSettings: InsertFamilyDPclXlSettings(); break;
    case W::FamilyEJobSettings: InsertFamilyEJobSettings(); break;
    case W::FamilyEPcl5Settings: InsertFamilyEPcl5Settings(); break;
    case W::FamilyEPclXlSettings: InsertFamilyEPclXlSettings(); break;
  }
}
