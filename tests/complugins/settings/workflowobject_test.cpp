// WorkflowObject: which module a printer gets (recorded choice or the driver's files),
// loading it from the plug-in's folder, product data through it, release and unload, and
// the clean failure of a printer without a module.
#include "settings/workflowobject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>

#include "platform/workflow/workflow_fixture.h"
#include "support/trace_capture.h"
#include "v2util/exceptions.h"
#include "v2util/productdata.h"
#include "v2util/productstringloader.h"

namespace {

using workflow_test::FakeDir;
using workflow_test::LibDir;
using workflow_test::LoadedModule;

class WorkflowObjectTest : public workflow_test::WorkflowPrinter {
 protected:
  void SetUp() override { WorkflowObject::SetModuleDirectory(LibDir()); }
  // The module folder is static and outlives a test. Setting a default CXString goes back to the
  // folder of the module holding the code, so no later test inherits this one.
  void TearDown() override {
    WorkflowObject::SetModuleDirectory(CXString());
    WorkflowPrinter::TearDown();
  }
};

TEST_F(WorkflowObjectTest, ModuleIsChosenFromTheRecordedValueOrTheDriverFiles) {
  struct Recorded {
    DWORD type;
    DWORD value;
  };
  // The file prefixes v2wftu, v2wfwu and v2wfuv stand for modules 1, 2 and 3. In the third case
  // the list names module 3 before module 1 and still 1 is loaded, so the order of the files does
  // not matter. A recorded 7 is kept and not replaced by detection, although the files would offer
  // module 1.
  const struct {
    const char* what;
    std::optional<Recorded> recorded;
    std::vector<std::u16string> files;
    int loaded;          // module number loaded, 0 for none
    int64_t afterwards;  // "VWorkflowDLL" afterwards (-1: absent or not a DWORD)
  } cases[] = {
      {"recorded 2 wins over the files", Recorded{REG_DWORD, 2}, {u"v2wftuZB.dll"}, 2, 2},
      {"recorded 3", Recorded{REG_DWORD, 3}, {}, 3, 3},
      {"absent: first module in module order, written back", std::nullopt,
       {u"v2utilZB.dll", u"v2wfuvZB.dll", u"v2wftuZB.dll"}, 1, 1},
      {"absent: names match without regard to case", std::nullopt, {u"V2WFWUZB.DLL"}, 2, 2},
      {"absent: the third module", std::nullopt, {u"product.xml", u"v2wfuvzb.dll"}, 3, 3},
      {"recorded 0 counts as no choice", Recorded{REG_DWORD, 0}, {u"v2wfwuZB.dll"}, 2, 2},
      {"a recorded text counts as no choice", Recorded{REG_SZ, 0}, {u"v2wfuvZB.dll"}, 3, 3},
      {"recorded 7: nothing loaded, nothing written", Recorded{REG_DWORD, 7}, {u"v2wftuZB.dll"}, 0, 7},
      {"absent, no module among the files", std::nullopt, {u"v2utilZB.dll", u"v2wftuZB.dll.bak"}, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DefinePrinter("GN01", c.files);
    if (c.recorded) {
      // The text written in the other branch is "2" while that case's files name module 3. Loading
      // 3 shows that the text is not converted to a number, and the DWORD 3 then takes its place.
      if (c.recorded->type == REG_DWORD)
        SetDword(WorkflowObject::kWorkflowDllValue, c.recorded->value);
      else
        Printer(admin_).SetPrinterDataString(WorkflowObject::kWorkflowDllValue, u"2");
    }
    {
      // The wrapper lives in a block of its own because its destructor frees the module, and that
      // can only be checked after the block ends.
      WorkflowObject workflow;
      EXPECT_EQ(workflow.Initialize(admin_), c.loaded != 0);
      EXPECT_EQ(workflow.IsInitialized(), c.loaded != 0);
      EXPECT_EQ(LoadedModule(LibDir()), c.loaded);
      EXPECT_EQ(GetDword(WorkflowObject::kWorkflowDllValue), c.afterwards);
    }
    EXPECT_EQ(LoadedModule(LibDir()), 0) << "the module is freed with the wrapper";
  }
}

TEST_F(WorkflowObjectTest, DetectionWithoutTheRightToWriteStillLoads) {
  DefinePrinter("GN01", {u"v2wfwuZB.dll"});
  WorkflowObject workflow;
  // This handle may read the printer but not write its data. The failed write must not turn a
  // successful load into a failure; the choice just stays unrecorded, so another wrapper would
  // have to detect it again.
  EXPECT_TRUE(workflow.Initialize(use_));
  EXPECT_EQ(LoadedModule(LibDir()), 2);
  EXPECT_EQ(GetDword(WorkflowObject::kWorkflowDllValue), -1) << "the refused write-back is ignored";
}

TEST_F(WorkflowObjectTest, LoadedModuleAnswersTheCatalogueProductAndIsReleasedAtTheEnd) {
  DefinePrinter("KP07", {u"v2wfwuZB.dll"});
  {
    WorkflowObject workflow;
    // An assertion rather than an expectation, since the accessors below throw when no module is
    // loaded.
    ASSERT_TRUE(workflow.Initialize(use_));
    ProductData* product = workflow.GetProductDataObj();
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->GetPrinterProductUniqueId(), CXString(u"KP07"));
    EXPECT_EQ(product->GetControllerFamily(), 8431u);
    // Both ways lead to the same object, so the wrapper hands out the module's own product data
    // and not a copy.
    EXPECT_EQ(workflow.GetWorkflowPtr()->GetProductStringLoader()->GetProductData(), product);

    // Later calls keep the loaded module, whatever the printer records meanwhile.
    SetDword(WorkflowObject::kWorkflowDllValue, 3);
    // Module 3 is now recorded, yet the loaded one must stay: replacing it would leave the product
    // pointer fetched above dangling.
    EXPECT_TRUE(workflow.Initialize(use_));
    EXPECT_EQ(LoadedModule(LibDir()), 2);
    EXPECT_EQ(workflow.GetProductDataObj(), product);

    // The plug-in's stores land in the module object.
    auto* provider = reinterpret_cast<DataSourceProvider*>(&workflow);
    // Neither cast yields a real object of its type; they only supply two non-null addresses to
    // store. The pointers may be compared but not used.
    auto* services = reinterpret_cast<ApplicationFeatureServicesBase*>(product);
    workflow.SetDataSourceProviderPtr(provider);
    workflow.SetApplicationFeatureServicesBase(services);
    EXPECT_EQ(workflow.GetWorkflowPtr()->GetDataSourceProvider(), provider);
    EXPECT_EQ(workflow.GetWorkflowPtr()->GetApplicationFeatureServices(), services);
    EXPECT_EQ(workflow.UpdateRegistryWithDataModelData(use_, nullptr, nullptr), S_OK);
  }
  EXPECT_EQ(LoadedModule(LibDir()), 0);
}

TEST_F(WorkflowObjectTest, PrinterWithoutModuleFailsCleanly) {
  DefinePrinter("GN33", {u"v2utilZB.dll"});
  WorkflowObject workflow;
  // Before any Initialize, and after one that found nothing.
  for (int round = 0; round < 2; ++round) {
    // The first round asks a wrapper that was never initialized, the second one whose attempt
    // failed; both must behave alike.
    if (round == 1) {
      EXPECT_FALSE(workflow.Initialize(admin_));
    }
    EXPECT_FALSE(workflow.IsInitialized());
    // Each accessor checks for a loaded module before it looks at its arguments, so the nulls
    // passed here are not reached. The exception names the accessor that was called, which is how
    // a caller can tell them apart.
    const struct {
      const char16_t* context;
      std::function<void()> call;
    } accessors[] = {
        {u"WorkflowObject::GetProductDataObj", [&] { workflow.GetProductDataObj(); }},
        {u"WorkflowObject::GetWorkflowPtr", [&] { workflow.GetWorkflowPtr(); }},
        {u"WorkflowObject::SetApplicationFeatureServicesBase",
         [&] { workflow.SetApplicationFeatureServicesBase(nullptr); }},
        {u"WorkflowObject::SetDataSourceProviderPtr", [&] { workflow.SetDataSourceProviderPtr(nullptr); }},
        {u"WorkflowObject::UpdateRegistryWithDataModelData",
         [&] { workflow.UpdateRegistryWithDataModelData(nullptr, nullptr, nullptr); }},
        {u"WorkflowObject::UpdatePublicAndPrivateDevmodeWithDataModelData",
         [&] { workflow.UpdatePublicAndPrivateDevmodeWithDataModelData(nullptr, nullptr, nullptr); }},
    };
    for (const auto& a : accessors) {
      try {
        a.call();
        ADD_FAILURE() << "no exception";
      } catch (const ExceptionWorkflowObjectNotInitialized& e) {
        EXPECT_EQ(e.GetContext(), CXString(a.context));
      }
    }
  }
  EXPECT_EQ(LoadedModule(LibDir()), 0);
  // A search that finds nothing records nothing, so a later attempt is free to detect again.
  EXPECT_EQ(GetDword(WorkflowObject::kWorkflowDllValue), -1);
}

TEST_F(WorkflowObjectTest, UnreadablePrinterEndsTheAttempt) {
  DefinePrinter("GN01", {u"v2wftuZB.dll"});
  // The driver files would name module 1, so the failure can only come from the handle.
  HANDLE closed = printer_.OpenClosedHandle();
  WorkflowObject workflow;
  EXPECT_FALSE(workflow.Initialize(closed));
  // A null handle gives false as well, not an exception, and the same wrapper accepts a second
  // attempt after a failed one.
  EXPECT_FALSE(workflow.Initialize(nullptr));
  EXPECT_EQ(LoadedModule(LibDir()), 0);
}

TEST_F(WorkflowObjectTest, ModuleMissingFromTheFolderLoadsNothing) {
  DefinePrinter("GN01", {u"v2wftuZB.dll"});
  // The new folder holds no modules. The path ends with a slash, the same form GetModuleDirectory
  // returns.
  WorkflowObject::SetModuleDirectory(CXString::FromUtf8(tamrix_test::MakeTempDir() + "/"));
  WorkflowObject workflow;
  EXPECT_FALSE(workflow.Initialize(admin_));
  // The choice is written before loading is tried, so a missing module does not take it back.
  EXPECT_EQ(GetDword(WorkflowObject::kWorkflowDllValue), 1) << "the detected choice is recorded all the same";
}

TEST_F(WorkflowObjectTest, DefaultFolderIsThatOfTheModuleHoldingTheCode) {
  WorkflowObject::SetModuleDirectory(CXString());
  // Here the plug-in's code is linked into the test program.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  // For a program at /a/b/test the answer is "/a/b/", with the trailing slash kept.
  EXPECT_EQ(WorkflowObject::GetModuleDirectory(), CXString::FromUtf8(exe.parent_path().string() + "/"));
}

// ---- Test-only modules in FakeDir(): 1 answers no object, 2 records its calls, 3 lacks
// the GetWorkflowObject export.
class WorkflowObjectFakeTest : public WorkflowObjectTest {
 protected:
  // Replaces the folder set by the base fixture; the inherited TearDown still resets it.
  void SetUp() override { WorkflowObject::SetModuleDirectory(FakeDir()); }
};

TEST_F(WorkflowObjectFakeTest, ModuleWithoutObjectIsUnloadedAndTriedAgain) {
  DefinePrinter("GN01", {});
  // Module 1 fails after its export was called, module 3 because there is no export to call. Both
  // must end with the library unloaded and the wrapper ready for another try.
  for (DWORD choice : {1u, 3u}) {
    SetDword(WorkflowObject::kWorkflowDllValue, choice);
    // Declared inside the loop so that module 2, loaded at the end of one pass, is freed before
    // the next; otherwise the check for no loaded module would find it.
    WorkflowObject workflow;
    EXPECT_FALSE(workflow.Initialize(admin_)) << choice;
    EXPECT_EQ(LoadedModule(FakeDir()), 0) << choice;
    // The next call reads the choice again and loads what it names now.
    SetDword(WorkflowObject::kWorkflowDllValue, 2);
    EXPECT_TRUE(workflow.Initialize(admin_)) << choice;
    EXPECT_EQ(LoadedModule(FakeDir()), 2) << choice;
  }
  EXPECT_EQ(LoadedModule(FakeDir()), 0);
}

TEST_F(WorkflowObjectFakeTest, ObjectIsBoundOnceAndReleasedOnce) {
  DefinePrinter("GN01", {u"v2wfwuZB.dll"});
  {
    WorkflowObject workflow;
    EXPECT_TRUE(workflow.Initialize(admin_));
    EXPECT_TRUE(workflow.Initialize(admin_));
    // The fake module counts its calls in the printer's data, so the counts can still be read
    // after it is unloaded. A count of -1 means the value was never written: no release has
    // happened yet.
    EXPECT_EQ(GetDword(u"FakeBindCalls"), 1);
    EXPECT_EQ(GetDword(u"FakeReleaseCalls"), -1);
  }
  EXPECT_EQ(GetDword(u"FakeReleaseCalls"), 1);
  EXPECT_EQ(LoadedModule(FakeDir()), 0);
}

TEST_F(WorkflowObjectFakeTest, ReleaseThatThrowsNeverLeavesTheDestructor) {
  const struct {
    // Handed to the fake module through the printer's data to select what its release throws. Kind
    // 1 is swallowed silently, 2 and 3 must leave one report each.
    DWORD how;
    bool reported;
  } cases[] = {{1, false}, {2, true}, {3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    DefinePrinter("GN01", {u"v2wfwuZB.dll"});
    SetDword(u"FakeReleaseThrows", c.how);
    std::vector<VeltoTraceRecord> reports;
    {
      tamrix_test::TraceCapture capture(tamrix_test::TraceCapture::Keep::kReports);
      {
        // The destructor has to run while the capture is still active, hence the inner block; the
        // reports are then copied out before the capture ends. An exception leaving a destructor
        // would terminate the whole test program.
        WorkflowObject workflow;
        ASSERT_TRUE(workflow.Initialize(admin_));
      }
      reports = capture.Reports();
    }
    // A release that throws is not repeated, and it must not keep the library from being freed.
    EXPECT_EQ(GetDword(u"FakeReleaseCalls"), 1);
    EXPECT_EQ(LoadedModule(FakeDir()), 0) << "the module is freed all the same";
    // Stops here on a wrong count, so the access to the first report below cannot go past an empty
    // list.
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(reports[0].context, CXString(u"WorkflowObject::~WorkflowObject"));
    }
  }
}

}  // namespace
