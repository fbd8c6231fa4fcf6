// The workflow module stand-in as the plug-in uses it: loaded by full path, its object
// reached through table slots, answering the printer's product data, leaving the hooks
// to the plug-in by default, and taking the spool file only when switched on.
#include "workflow/workflowmodule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/workflow/workflow_fixture.h"
#include "v2util/productdata.h"
#include "v2util/productstringloader.h"

namespace {

using workflow_test::kModuleNames;
using workflow_test::LibDir;
using workflow_test::WorkflowPrinter;

// The table slot a pointer to a virtual member function names (Itanium C++ ABI: the
// pointer holds 1 + the slot's byte offset in the table).
template <class Pmf>
size_t SlotOf(Pmf pmf) {
  // The two words of a member function pointer in this ABI: the function or slot, then the
  // adjustment applied to the object pointer, which is not needed here.
  struct Rep {
    uintptr_t ptr;
    ptrdiff_t adj;
  } rep;
  static_assert(sizeof(Pmf) == sizeof(Rep));
  // Copying the bytes reads the representation without a cast that the language does not allow for
  // member pointers.
  std::memcpy(&rep, &pmf, sizeof rep);
  // Slot offsets are multiples of the pointer size, so adding 1 makes them odd, while a
  // non-virtual function's address is expected to be even.
  EXPECT_EQ(rep.ptr % 2, 1u) << "not a virtual member function";
  // With 8-byte pointers, slot 28 is stored as 28 * 8 + 1 = 225, and (225 - 1) / 8 gives 28 again.
  return (rep.ptr - 1) / sizeof(void*);
}

TEST(WorkflowModuleObjectTable, OperationsSitInTheSlotsThePlugInCalls) {
  using W = WorkflowModuleObject;
  // The plug-in calls by slot number, so adding, removing or reordering a virtual function shifts
  // every later slot and breaks it without a compile error. These rows pin the positions.
  const struct {
    const char* name;
    size_t slot;
    size_t expected;
  } cases[] = {
      {"OnEnablePDEV", SlotOf(&W::OnEnablePDEV), 6},
      {"CommandCallback", SlotOf(&W::CommandCallback), 11},
      {"BindPrinter", SlotOf(&W::BindPrinter), 28},
      {"GetProductStringLoader", SlotOf(&W::GetProductStringLoader), 32},
      {"Refresh", SlotOf(&W::Refresh), 37},
      {"GetProductData", SlotOf(&W::GetProductData), 38},
      {"QueryCoverPage", SlotOf(&W::QueryCoverPage), 52},
      {"GetDeviceValue", SlotOf(&W::GetDeviceValue), 56},
      {"UpdatePublicAndPrivateDevmodeWithDataModelData",
       SlotOf(&W::UpdatePublicAndPrivateDevmodeWithDataModelData), 65},
      {"TakeSpoolFile", SlotOf(&W::TakeSpoolFile), 67},
      {"UpdateRegistryWithDataModelData", SlotOf(&W::UpdateRegistryWithDataModelData), 69},
      {"GetReplacementDevmode", SlotOf(&W::GetReplacementDevmode), 71},
      {"ReservedSlot0", SlotOf(&W::ReservedSlot0), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
  // Slots count from 0, so 72 entries end at slot 71, the last one checked above.
  EXPECT_EQ(kWorkflowModuleObjectSlotCount, 72u);
}

// A module loaded from the build's folder, with its object bound to the fixture's printer.
class WorkflowModuleTest : public WorkflowPrinter {
 protected:
  // Leaves the object unbound; a test calls Bind or slot 28 next. A failed ASSERT returns from
  // Load only, and TearDown then cleans up whichever members were already set.
  void Load(const char16_t* dll = u"v2wfwuZB.dll") {
    const std::u16string path = LibDir() + dll;
    module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(module_, nullptr) << "build the workflow_modules target";
    get_ = reinterpret_cast<GetWorkflowObjectFn>(GetProcAddress(module_, kGetWorkflowObjectExport));
    release_ = reinterpret_cast<ReleaseWorkflowObjectFn>(GetProcAddress(module_, kReleaseWorkflowObjectExport));
    ASSERT_NE(get_, nullptr);
    ASSERT_NE(release_, nullptr);
    // The object belongs to the module and must go back through release_, not delete.
    object_ = get_(0);
    ASSERT_NE(object_, nullptr);
  }
  void Bind(HANDLE printer) { object_->BindPrinter(printer); }
  // The object goes first, because its table and the release function live in the module that
  // FreeLibrary may unmap. A test that unloads by itself sets both members to null so that nothing
  // is released twice.
  void TearDown() override {
    if (object_) release_(object_);
    if (module_) FreeLibrary(module_);
    WorkflowPrinter::TearDown();
  }
  // The operation in table slot `slot` of the object, as the plug-in reaches it.
  template <class Fn>
  Fn Slot(size_t slot) {
    // The object's first word points to its table. The callee's implicit this becomes an ordinary
    // first argument, which is why the function types passed as Fn start with
    // WorkflowModuleObject*.
    void** table = *reinterpret_cast<void***>(object_);
    return reinterpret_cast<Fn>(table[slot]);
  }

  HMODULE module_ = nullptr;
  GetWorkflowObjectFn get_ = nullptr;
  ReleaseWorkflowObjectFn release_ = nullptr;
  WorkflowModuleObject* object_ = nullptr;
};

TEST_F(WorkflowModuleTest, EachModuleExportsTheTwoFunctionsAndAnswersTheProduct) {
  DefinePrinter("KP07", {});
  for (const char16_t* dll : kModuleNames) {
    SCOPED_TRACE(std::string(dll, dll + std::char_traits<char16_t>::length(dll)));
    Load(dll);
    // Through the table, as the plug-in calls it: slot 28 binds, slot 38 answers.
    Slot<void (*)(WorkflowModuleObject*, HANDLE)>(28)(object_, use_);
    ProductData* product = Slot<ProductData* (*)(WorkflowModuleObject*)>(38)(object_);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->GetPrinterProductUniqueId(), CXString(u"KP07"));
    EXPECT_EQ(product->GetControllerFamily(), 8431u);
    ProductStringLoader* strings = Slot<ProductStringLoader* (*)(WorkflowModuleObject*)>(32)(object_);
    ASSERT_NE(strings, nullptr);
    // The loader must refer to the very same product object, not to an equal copy. Both pointers
    // come from the module's object, so they are used only before its release.
    EXPECT_EQ(strings->GetProductData(), product);
    release_(object_);
    // Cleared so that TearDown skips what is already released if a later Load fails.
    object_ = nullptr;
    EXPECT_TRUE(FreeLibrary(module_));
    module_ = nullptr;
  }
}

TEST_F(WorkflowModuleTest, ProductDataIsNeverNullEvenForAnUnreadablePrinter) {
  DefinePrinter("GN01", {});
  Load();
  // With a closed handle no printer data can be read. The object must still give a ProductData,
  // merely one that is not initialized, so callers need no null check.
  HANDLE closed = printer_.OpenClosedHandle();
  Bind(closed);
  ASSERT_NE(object_->GetProductData(), nullptr);
  EXPECT_FALSE(object_->GetProductData()->IsInitialized());
  EXPECT_EQ(object_->TakeSpoolFile(nullptr, nullptr, u"/nonexistent"), E_NOTIMPL);
}

TEST_F(WorkflowModuleTest, HooksLeaveTheWorkToThePlugInByDefault) {
  DefinePrinter("GN01", {});
  Load();
  Bind(use_);
  const std::string spool = tamrix_test::MakeTempDir() + "/job.spl";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // module sees it.
  std::ofstream(spool) << "data";
  const CXString spoolPath = CXString::FromUtf8(spool);

  // An arbitrary start value: a declined callback must leave the caller's result alone.
  INT result = 77;
  EXPECT_EQ(object_->CommandCallback(nullptr, 1, 0, nullptr, nullptr, nullptr, &result), E_NOTIMPL);
  EXPECT_EQ(result, 77);
  EXPECT_EQ(object_->OnEnablePDEV(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr),
            E_NOTIMPL);
  EXPECT_EQ(object_->TakeSpoolFile(nullptr, object_->GetProductData(), spoolPath), E_NOTIMPL);
  EXPECT_TRUE(std::filesystem::exists(spool)) << "a file the module does not take stays";
  ByteBuffer devmode;
  EXPECT_EQ(object_->GetReplacementDevmode(nullptr, devmode), E_NOTIMPL);
  EXPECT_TRUE(devmode.isEmpty());
  CXString name;
  // Starts as true, so the check for false proves that the call wrote it.
  bool flag = true;
  EXPECT_GE(object_->GetDeviceValue(use_, 8, name, &flag), WorkflowModuleObject::kFirstNewValueId);
  EXPECT_FALSE(flag);
  // Unlike the hooks above, the two update calls report success even with null data.
  EXPECT_EQ(object_->UpdateRegistryWithDataModelData(use_, nullptr, nullptr), S_OK);
  EXPECT_EQ(object_->UpdatePublicAndPrivateDevmodeWithDataModelData(use_, nullptr, nullptr), S_OK);
}

TEST_F(WorkflowModuleTest, CoverPageCheckFollowsTheProductFile) {
  const struct {
    const char* model;
    bool writesCover;
  } cases[] = {{"GN28", true}, {"GN01", false}};
  for (const auto& c : cases) {
    // Redefining the printer closes and reopens its handles, so each round binds a new object to
    // the new use_. The previous object is released before its handle is closed.
    DefinePrinter(c.model, {});
    Load();
    Bind(use_);
    // Starts as the opposite of the expected answer, so a call that leaves it untouched fails.
    bool flag = !c.writesCover;
    EXPECT_EQ(object_->QueryCoverPage(use_, 1, &flag), c.writesCover) << c.model;
    EXPECT_EQ(flag, c.writesCover) << c.model;
    release_(object_);
    object_ = nullptr;
    FreeLibrary(module_);
    module_ = nullptr;
  }
}

TEST_F(WorkflowModuleTest, SwitchedOnItSendsTheSpoolFileToTheJobAndDeletesIt) {
  DefinePrinter("GN01", {});
  // Set before Bind. A switch changed after binding needs a refresh before the object acts on it,
  // as the callback test shows.
  SetDword(u"VWorkflowTakesSpoolFile", 1);
  Load();
  Bind(use_);
  const std::string dir = tamrix_test::MakeTempDir();
  std::string content;
  // Since 7 is odd, each run of 256 steps yields every byte value once, zero and line ends
  // included, so text handling or stopping at a zero byte would show.
  for (int i = 0; i < 10000; ++i) content.push_back(static_cast<char>(i * 7));
  std::ofstream(dir + "/job.spl", std::ios::binary) << content;
  ASSERT_NE(winstub::StartJob(use_, u"doc", dir + "/out.prn"), 0u);

  EXPECT_EQ(object_->TakeSpoolFile(nullptr, object_->GetProductData(), CXString::FromUtf8(dir + "/job.spl")), S_OK);
  // End the job before reading its output, so that the comparison sees the finished file.
  winstub::EndJob(use_);
  std::ifstream out(dir + "/out.prn", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), content);
  EXPECT_FALSE(std::filesystem::exists(dir + "/job.spl"));
}

TEST_F(WorkflowModuleTest, SpoolFileThatCannotBeSentIsKept) {
  DefinePrinter("GN01", {});
  SetDword(u"VWorkflowTakesSpoolFile", 1);
  Load();
  Bind(use_);
  const std::string dir = tamrix_test::MakeTempDir();
  std::ofstream(dir + "/job.spl") << "data";
  // No job is open on the handle: WritePrinter fails after the module took the file.
  EXPECT_EQ(object_->TakeSpoolFile(nullptr, nullptr, CXString::FromUtf8(dir + "/job.spl")), E_FAIL);
  // Deletion has to follow a successful send; otherwise a failed write would lose the job's data.
  EXPECT_TRUE(std::filesystem::exists(dir + "/job.spl"));
  // A file that is not there is left to the plug-in.
  EXPECT_EQ(object_->TakeSpoolFile(nullptr, nullptr, CXString::FromUtf8(dir + "/gone.spl")), E_NOTIMPL);
}

TEST_F(WorkflowModuleTest, CallbackAnswerAndReplacementDevmodeComeFromPrinterData) {
  DefinePrinter("GN01", {});
  Load();
  Bind(use_);
  INT result = 5;
  // The baseline before the switches are set: declined, with result still 5. After the refresh the
  // same call must answer S_FALSE and write 0.
  EXPECT_EQ(object_->CommandCallback(nullptr, 1, 0, nullptr, nullptr, nullptr, &result), E_NOTIMPL);

  // Switched on after binding: the refresh (slot 37) reads the switches again.
  SetDword(u"VWorkflowCallbackAnswer", static_cast<DWORD>(S_FALSE));
  const BYTE devmode[] = {1, 2, 3, 4, 5};
  Printer(admin_).SetPrinterDataBinary(u"VWorkflowReplacementDevmode", ByteBuffer(devmode, sizeof devmode));
  Slot<void (*)(WorkflowModuleObject*)>(37)(object_);

  EXPECT_EQ(object_->CommandCallback(nullptr, 1, 0, nullptr, nullptr, nullptr, &result), S_FALSE);
  EXPECT_EQ(result, 0);
  ByteBuffer out;
  EXPECT_EQ(object_->GetReplacementDevmode(nullptr, out), S_OK);
  EXPECT_EQ(out.bytes(), std::vector<BYTE>(devmode, devmode + sizeof devmode));
}

}  // namespace
