// The PDL insertion queue: page rules, merging across rebuilds, groups and resets.
#include "tamrix/pdev/pdlinsertionlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ByteBuffer Bytes(const std::string& s) { return ByteBuffer(s.data(), static_cast<DWORD>(s.size())); }
std::string Text(const ByteBuffer& b) { return std::string(b.getLpbyte() ? reinterpret_cast<const char*>(b.getLpbyte()) : "", b.getDword()); }

// A list built once with `records`.
PdlInsertionList Built(const std::vector<PdlInsertion>& records, DWORD pagesPerSide = 1, bool duplex = false) {
  PdlInsertionList list;
  list.BeginBuild();
  list.SetPagesPerSide(pagesPerSide);
  list.SetDuplex(duplex);
  for (const PdlInsertion& r : records) EXPECT_TRUE(list.AddInsertion(r));
  list.FinishBuild();
  return list;
}

// Texts of every record due at `callback` on `page`, in the order the dispatcher writes them.
std::vector<std::string> Due(PdlInsertionList& list, LONG callback, DWORD page) {
  std::vector<std::string> out;
  PdlInsertion r;
  while (list.FindInsertion(callback, r, page)) {
    out.push_back(Text(r.bytes));
    if (out.size() > 100) break;  // a record that fires forever
  }
  return out;
}

struct RuleCase {
  LONG rule;
  DWORD pagesPerSide;
  bool duplex;
  std::vector<DWORD> pages;  // evaluated in this order, once each
  std::vector<DWORD> fired;  // pages at which the record fired
};

void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << "rule " << c.rule << " N " << c.pagesPerSide << (c.duplex ? " duplex" : " simplex");
}

class PageRules : public ::testing::TestWithParam<RuleCase> {};

// One record after its first build (skip set, sent cleared or kept as the re-arm says).
TEST_P(PageRules, FireOnTheTablesPages) {
  const RuleCase& c = GetParam();
  PdlInsertionList list = Built({PdlInsertion(100, Bytes("x"), 6, c.rule)}, c.pagesPerSide, c.duplex);
  std::vector<DWORD> fired;
  for (DWORD page : c.pages) {
    const auto due = Due(list, 6, page);
    ASSERT_LE(due.size(), 1u) << "page " << page;
    if (!due.empty()) fired.push_back(page);
  }
  EXPECT_EQ(fired, c.fired);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageRules,
    ::testing::Values(
        RuleCase{1, 1, false, {1, 2, 3}, {1}},                // once per job
        RuleCase{2, 1, false, {1, 1, 2}, {1}},
        RuleCase{3, 1, false, {2, 3}, {2}},
        RuleCase{7, 1, false, {1, 1, 2, 2, 3}, {1, 2, 3}},    // every new page
        RuleCase{8, 1, false, {1, 2, 3, 4}, {1, 2, 3, 4}},    // every sheet side
        RuleCase{8, 1, true, {1, 2, 3, 4, 5}, {1, 3, 5}},     // every sheet
        RuleCase{8, 2, true, {1, 2, 3, 4, 5, 6}, {1, 5}},
        RuleCase{9, 1, false, {1, 1, 2, 3, 1}, {1}},          // page 1 once: its last page stays 1
        RuleCase{10, 1, false, {1, 2, 2, 3}, {2, 3}},
        RuleCase{5, 1, false, {1, 2, 3}, {}},                 // page 1 spends its chance
        RuleCase{5, 1, false, {2, 3}, {2}},
        RuleCase{6, 1, false, {2, 3, 4}, {}},                 // page 2 spends its chance
        RuleCase{6, 1, false, {3, 4}, {3}},
        RuleCase{13, 1, false, {1, 2, 3}, {2}},               // waits for page 2
        RuleCase{14, 1, false, {1, 2, 3, 4}, {3}},
        RuleCase{11, 2, false, {1, 2, 3, 4, 5, 6, 7}, {3, 5, 7}},
        RuleCase{11, 2, false, {3, 4, 5, 7}, {5, 7}},  // the first evaluation after a build never fires
        RuleCase{11, 2, true, {2, 3, 5}, {3, 5}},             // duplex does not double rule 11
        RuleCase{12, 1, true, {1, 2, 3, 4, 5, 6, 7}, {3, 5, 7}},
        RuleCase{12, 2, false, {1, 2, 3, 4, 5}, {3, 5}},
        RuleCase{12, 2, true, {5, 9, 13}, {9, 13}}));

TEST(PdlInsertionListRules, RuleFiveOnItsLastPageMarksItSentAfterARebuild) {
  PdlInsertionList list = Built({PdlInsertion(100, Bytes("five"), 6, 5)});
  EXPECT_TRUE(Due(list, 6, 1).empty());  // page 1: sent, never fires
  // A rebuild in the middle of the job clears its sent flag ...
  list.BeginBuild();
  list.AddInsertion(PdlInsertion(100, Bytes("five"), 6, 5));
  list.FinishBuild();
  // ... and an evaluation on the page it last saw marks it sent again instead of firing.
  EXPECT_TRUE(Due(list, 6, 1).empty());
  EXPECT_TRUE(Due(list, 6, 2).empty());
  // Another rebuild, then a new page of number 2 or more: it fires.
  list.BeginBuild();
  list.AddInsertion(PdlInsertion(100, Bytes("five"), 6, 5));
  list.FinishBuild();
  EXPECT_EQ(Due(list, 6, 3), std::vector<std::string>{"five"});
}

TEST(PdlInsertionListRules, GroupsAndOrderOfOneCallback) {
  PdlInsertionList list = Built({PdlInsertion(1, Bytes("a"), 5001, 7), PdlInsertion(2, Bytes("b"), 5003, 7),
                                 PdlInsertion(3, Bytes("c"), 16, 7), PdlInsertion(4, Bytes("d"), 5001, 7),
                                 PdlInsertion(5, Bytes("e"), 5002, 7)});
  EXPECT_EQ(Due(list, 16, 1), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(Due(list, 101, 2), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(Due(list, 5, 1), (std::vector<std::string>{"b"}));
  EXPECT_EQ(Due(list, 8, 2), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(Due(list, 1, 3).empty());  // callback 1 finds neither group
  EXPECT_EQ(Due(list, 5002, 3), (std::vector<std::string>{"e"}));
}

TEST(PdlInsertionListBuild, AddsOnlyWhileBuildingAndFindsNothingThen) {
  PdlInsertionList list;
  EXPECT_FALSE(list.AddInsertion(PdlInsertion(1, Bytes("a"), 6, 2)));
  EXPECT_TRUE(list.GetRecords().empty());
  list.BeginBuild();
  EXPECT_TRUE(list.AddInsertion(PdlInsertion(0, Bytes("text"), 6, 2)));  // id 0 fine without merge
  PdlInsertion out;
  EXPECT_FALSE(list.FindInsertion(6, out, 1));  // during a build
  list.FinishBuild();
  EXPECT_EQ(list.GetState(), PdlInsertionList::kBuilt);
  EXPECT_TRUE(list.IsMerging());
  EXPECT_FALSE(list.AddInsertion(PdlInsertion(1, Bytes("a"), 6, 2)));  // built: refused
  EXPECT_EQ(list.GetRecords().size(), 1u);
  list.SetPagesPerSide(0);
  EXPECT_EQ(list.GetPagesPerSide(), 1u);
}

TEST(PdlInsertionListBuild, RearmAfterABuild) {
  // Every rule, each sent before the rebuild; then which are due again on the same page.
  std::vector<PdlInsertion> records;
  for (LONG rule : {1, 2, 3, 4}) records.emplace_back(rule, Bytes("r" + std::to_string(rule)), 6, rule);
  PdlInsertionList list = Built(records);
  EXPECT_EQ(Due(list, 6, 1), (std::vector<std::string>{"r1", "r2", "r3", "r4"}));
  // Rebuild with the same bytes: rule 2 again; rule 4 only when something changed.
  list.SetState(PdlInsertionList::kToRebuild);
  list.BeginBuild();
  for (const PdlInsertion& r : records) list.AddInsertion(r);
  list.FinishBuild();
  EXPECT_EQ(Due(list, 6, 1), (std::vector<std::string>{"r2"}));
  // Rebuild where rule 3 changed: rule 3 (new bytes), rule 2, and rule 4 (modified).
  list.BeginBuild();
  records[2].bytes = Bytes("r3'");
  for (const PdlInsertion& r : records) list.AddInsertion(r);
  EXPECT_TRUE(list.IsModified());
  list.FinishBuild();
  EXPECT_FALSE(list.IsModified());
  EXPECT_EQ(Due(list, 6, 1), (std::vector<std::string>{"r2", "r3'", "r4"}));
  // A writer re-arms a record during a build, and only then.
  EXPECT_FALSE(list.ResetInsertionSent(3, 6));
  list.BeginBuild();
  for (const PdlInsertion& r : records) list.AddInsertion(r);
  EXPECT_TRUE(list.ResetInsertionSent(3, 6));
  EXPECT_FALSE(list.ResetInsertionSent(3, 7));
  list.FinishBuild();
  EXPECT_EQ(Due(list, 6, 1), (std::vector<std::string>{"r2", "r3'"}));
}

// Merging one record into the list by its page rule: old record rule 13, sent, last page 2.
struct MergeCase {
  LONG newRule;
  bool sameBytes;
  bool answer;           // AddInsertion's answer (the bytes differed)
  std::string bytes;     // the stored record afterwards
  LONG rule;
  bool sent;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << "new rule " << c.newRule << (c.sameBytes ? " same" : " new"); }

class MergeRules : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeRules, ActByTheNewRecordsRule) {
  const MergeCase& c = GetParam();
  PdlInsertionList list = Built({PdlInsertion(42, Bytes("old"), 6, 13)});
  ASSERT_EQ(Due(list, 6, 2).size(), 1u);  // sent, last page 2
  list.BeginBuild();
  EXPECT_EQ(list.AddInsertion(PdlInsertion(42, Bytes(c.sameBytes ? "old" : "new"), 6, c.newRule)), c.answer);
  EXPECT_EQ(list.IsModified(), !c.sameBytes);
  ASSERT_EQ(list.GetRecords().size(), 1u);
  const PdlInsertion& r = list.GetRecords()[0];
  EXPECT_EQ(Text(r.bytes), c.bytes);
  EXPECT_EQ(r.pageRule, c.rule);
  EXPECT_EQ(r.sent, c.sent);
  EXPECT_EQ(r.lastPage, 2u);  // never changed by a merge
}

INSTANTIATE_TEST_SUITE_P(Table, MergeRules,
                         ::testing::Values(MergeCase{3, true, false, "old", 13, true},  // unchanged: nothing
                                           MergeCase{3, false, true, "new", 3, false},  // changed: re-armed
                                           MergeCase{1, false, true, "new", 13, true},  // bytes only
                                           MergeCase{4, false, true, "new", 13, true},
                                           MergeCase{2, true, false, "old", 2, false},  // takes everything
                                           MergeCase{11, false, true, "new", 11, false},
                                           MergeCase{13, true, false, "old", 13, true},
                                           MergeCase{14, false, true, "new", 14, false},
                                           MergeCase{8, false, true, "old", 13, true},  // never changes it
                                           MergeCase{99, false, true, "old", 13, true}));

TEST(PdlInsertionListMerge, IdZeroIsRefusedAndUnknownRecordsAreAppended) {
  PdlInsertionList list = Built({PdlInsertion(42, Bytes("a"), 6, 3)});
  list.BeginBuild();
  EXPECT_FALSE(list.AddInsertion(PdlInsertion(0, Bytes("text"), 6, 2)));
  EXPECT_TRUE(list.AddInsertion(PdlInsertion(42, Bytes("b"), 7, 3)));  // other point: appended
  EXPECT_TRUE(list.AddInsertion(PdlInsertion(43, Bytes("c"), 6, 3)));
  ASSERT_EQ(list.GetRecords().size(), 3u);
  EXPECT_EQ(Text(list.GetRecords()[0].bytes), "a");
}

TEST(PdlInsertionListMerge, TwoRecordsWithOneIdAndPointSurviveARebuildOnceEachInOrder) {
  // A feature-level and a value-level override share an id and a point.
  const std::vector<PdlInsertion> build = {PdlInsertion(300, Bytes("feature"), 6, 2),
                                           PdlInsertion(300, Bytes("value"), 6, 2)};
  PdlInsertionList list = Built(build);
  EXPECT_EQ(Due(list, 6, 1), (std::vector<std::string>{"feature", "value"}));
  for (int rebuild = 0; rebuild < 2; ++rebuild) {
    PdlInsertionList next;
    next.TakeOverForRebuild(list);  // ResetPDEV hands the list over
    EXPECT_EQ(next.GetState(), PdlInsertionList::kToRebuild);
    next.BeginBuild();
    for (const PdlInsertion& r : build) EXPECT_FALSE(next.AddInsertion(r));
    next.FinishBuild();
    ASSERT_EQ(next.GetRecords().size(), 2u);
    EXPECT_EQ(Due(next, 6, 2), (std::vector<std::string>{"feature", "value"}));
    list = next;
  }
  // A third record of the same id and point in a later build is appended after them.
  list.BeginBuild();
  for (const PdlInsertion& r : build) list.AddInsertion(r);
  EXPECT_TRUE(list.AddInsertion(PdlInsertion(300, Bytes("third"), 6, 2)));
  list.FinishBuild();
  EXPECT_EQ(Due(list, 6, 3), (std::vector<std::string>{"feature", "value", "third"}));
}

TEST(PdlInsertionListLife, EndOfDocumentResetAndHandOver) {
  PdlInsertionList list = Built({PdlInsertion(1, Bytes("a"), 6, 2)}, 4, true);
  PdlInsertionList fresh;
  fresh.TakeOverForRebuild(list);
  EXPECT_EQ(list.GetState(), PdlInsertionList::kEmpty);  // the old PDEV gets the new one's list
  EXPECT_TRUE(list.GetRecords().empty());
  EXPECT_TRUE(fresh.IsMerging());
  EXPECT_EQ(fresh.GetPagesPerSide(), 4u);
  fresh.ResetForEndOfDocument();
  EXPECT_EQ(fresh.GetState(), PdlInsertionList::kEmpty);
  EXPECT_FALSE(fresh.IsMerging());
  EXPECT_TRUE(fresh.GetRecords().empty());
  EXPECT_EQ(fresh.GetPagesPerSide(), 1u);
  EXPECT_FALSE(fresh.IsDuplex());
  PdlInsertion out;
  EXPECT_FALSE(fresh.FindInsertion(6, out, 1));
}

}  // namespace
