// PrintJob and DeviceSettingsManager: the spooler's job record and client job key, and a
// printer's stored device settings read as a settings list.
#include "v2util/printjob.h"

#include <gtest/gtest.h>

#include "services_fixture.h"
#include "support/state_dir.h"
#include "v2util/devicesettings.h"
#include "v2util/exceptions.h"

namespace {

// The empty subclass gives these tests a suite name of their own while they keep the handles and
// set-up of the printer fixture.
class PrintJobTest : public v2util_test::PrinterFixture {};

TEST_F(PrintJobTest, JobRecordCarriesTheUserName) {
  const DWORD jobId = winstub::StartJob(use_, u"Report.docx", tamrix_test::MakeTempDir() + "/job.out");
  ASSERT_GT(jobId, 0u);
  PrintJob job(use_, jobId);
  // The constructor does no query. The record pointer stays null until GetJobInfo succeeds, and
  // level 1 is what makes it a JOB_INFO_1W.
  EXPECT_EQ(job.GetJobInfoPtr(), nullptr);
  job.GetJobInfo(1);
  const JOB_INFO_1W* info = job.GetJobInfoPtr();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->JobId, jobId);
  EXPECT_EQ(CXString(info->pUserName), CXString(u"alice"));
  EXPECT_EQ(CXString(info->pDocument), CXString(u"Report.docx"));
  EXPECT_THROW(job.GetJobInfo(2), ExceptionPrintJobFailure);
  EXPECT_EQ(job.GetJobInfoPtr(), nullptr) << "a failed query leaves no record";
  // Neither an unknown job id nor a null handle is noticed on construction, so both errors surface
  // in GetJobInfo.
  EXPECT_THROW(PrintJob(use_, jobId + 1000).GetJobInfo(1), ExceptionPrintJobFailure);
  EXPECT_THROW(PrintJob(nullptr, jobId).GetJobInfo(1), ExceptionPrintJobFailure);
  winstub::EndJob(use_);
}

TEST_F(PrintJobTest, ClientJobKeyIsKeptPerJob) {
  EXPECT_EQ(PrintJob::GetCorvanPrintJobIDkey(use_, 5, u"alice"), CXString()) << "empty by default";
  EXPECT_THROW(PrintJob::SetCorvanPrintJobIDkey(use_, 5, u"K-1"), ExceptionPrintJobFailure) << "needs administer";
  PrintJob::SetCorvanPrintJobIDkey(admin_, 5, u"K-1");
  EXPECT_EQ(PrintJob::GetCorvanPrintJobIDkey(use_, 5, u"alice"), CXString(u"K-1"));
  // The key is stored under the job number, so job 6 sees nothing of job 5. Reading through a null
  // handle gives an empty key, whereas a write without the needed access throws.
  EXPECT_EQ(PrintJob::GetCorvanPrintJobIDkey(use_, 6, u"alice"), CXString());
  EXPECT_EQ(PrintJob::GetCorvanPrintJobIDkey(nullptr, 5, u"alice"), CXString());
}

TEST_F(PrintJobTest, DeviceSettingsAreReadWithPresence) {
  Printer printer(use_);
  {
    DeviceSettingsManager none(printer);
    ByteBuffer bytes;
    DWORD value = 0;
    EXPECT_FALSE(none.GetDeviceSettingsDataFromStorage(bytes, value));
    // `present` starts as true so that the check proves the call writes false, and does not just
    // leave the variable alone.
    bool present = true;
    EXPECT_FALSE(none.GetBooleanValueFromAttributeBytes(822, &present));
    EXPECT_FALSE(present);
  }
  // Feature 926 holds a whole list of its own. The value 7621 inside it can only be read back if
  // nested lists survive storing and parsing.
  AttributeBytesIndexedList accounting;
  accounting.SetAttributeBytes(239, AttributeBytesOptionValue(7621));
  AttributeBytesIndexedList settings;
  settings.SetAttributeBytes(822, AttributeBytesBooleanValue(true));
  settings.SetAttributeBytes(652, AttributeBytesOptionValue(9430));
  settings.SetAttributeBytes(926, accounting);
  EXPECT_THROW(DeviceSettingsManager::StoreDeviceSettings(use_, settings), ExceptionPrinterFailure);
  DeviceSettingsManager::StoreDeviceSettings(admin_, settings);

  // Braces are needed: with round brackets the statement would declare a function taking a Printer
  // named `use_`, not an object.
  DeviceSettingsManager device{Printer(use_)};
  bool present = false;
  EXPECT_TRUE(device.GetBooleanValueFromAttributeBytes(822, &present));
  EXPECT_TRUE(present);
  EXPECT_EQ(device.GetOptionValueFromAttributeBytes(652), 9430u);
  // Feature 486 was not stored, so the call answers 5001 and turns `present` from true to false.
  // The flag is what tells this from a stored 5001.
  EXPECT_EQ(device.GetOptionValueFromAttributeBytes(486, &present), 5001u);
  EXPECT_FALSE(present);
  EXPECT_EQ(device.GetCollectionFromAttributeBytes(926).GetOptionValue(239), 7621u);

  ByteBuffer bytes;
  DWORD value = 0;
  ASSERT_TRUE(device.GetDeviceSettingsDataFromStorage(bytes, value));
  EXPECT_EQ(bytes, settings.GetAttributeBytesIndexedListState());
  // One more setting gives a different list, so the DWORD returned with it must change too. A new
  // manager is built to read the storage afresh.
  settings.SetAttributeBytes(665, AttributeBytesBooleanValue(true));
  DeviceSettingsManager::StoreDeviceSettings(admin_, settings);
  DWORD changed = 0;
  ASSERT_TRUE(DeviceSettingsManager(Printer(use_)).GetDeviceSettingsDataFromStorage(bytes, changed));
  EXPECT_NE(changed, value) << "the value beside the settings follows them";

  // Writing the bytes directly under the storage name bypasses StoreDeviceSettings, which would
  // only write a well-formed list. Damaged data leaves an empty manager, while a null printer
  // handle makes the constructor throw.
  const BYTE junk[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Printer(admin_).SetPrinterDataBinary(u"VDeviceSettings", ByteBuffer(junk, sizeof(junk)));
  DeviceSettingsManager damaged{Printer(use_)};
  EXPECT_FALSE(damaged.GetDeviceSettingsDataFromStorage(bytes, value)) << "unreadable settings count as none";
  EXPECT_TRUE(damaged.IsAttributeBytesListEmpty());
  EXPECT_THROW(DeviceSettingsManager(Printer(nullptr)), ExceptionPrinterFailure);
}

}  // namespace
