// PdlInsertion and PdlInsertionList: the queue of job-control bytes (PJL lines, PCL 5 and
// PCL XL settings, framing) that the job-settings builder computes once per job and the
// command-callback dispatcher writes when Unidrv reaches each record's callback point on a
// page where the record's page rule fires.
//
// When Unidrv resets the PDEV in the middle of a job the list is built again by merging
// the new records into the old ones, so that what was sent already is not sent again
// unless its rule or a change of its bytes asks for it.
//
// One list belongs to one PDEV and is used on its thread; no lock.
#pragma once

#include <cstdint>
#include <vector>

#include "v2util/bytebuffer.h"
#include "win/types.h"

class PdlInsertion {
 public:
  // Callback points that stand for several callbacks.
  static constexpr LONG kPointEndOfPage = 5001;   // callbacks 16 and 101
  static constexpr LONG kPointJobTicket = 5002;   // the page-rule pass at callback 1
  static constexpr LONG kPointPageStart = 5003;   // callbacks 8 and 5

  PdlInsertion() = default;
  PdlInsertion(LONG id, ByteBuffer bytes, LONG point, LONG rule)
      : insertionId(id), bytes(std::move(bytes)), callbackPoint(point), pageRule(rule) {}
  PdlInsertion(const PdlInsertion&) = default;
  PdlInsertion& operator=(const PdlInsertion&) = default;
  virtual ~PdlInsertion() = default;

  LONG insertionId = 0;     // what the bytes set (0: text lines; refused while merging)
  ByteBuffer bytes;         // the command bytes
  LONG callbackPoint = 0;   // a command-callback id or one of the points above
  LONG pageRule = 2;        // when the record fires (see FindInsertion)
  bool sent = false;        // written, or its chance has passed
  bool skip = false;        // suppresses the next firing of rules 11 and 12
  DWORD lastPage = 0;       // page number of the last evaluation
};

class PdlInsertionList {
 public:
  enum State : LONG { kEmpty = 0, kBuilt = 1, kBuilding = 2, kToRebuild = 4 };

  PdlInsertionList() = default;
  PdlInsertionList(const PdlInsertionList&) = default;
  PdlInsertionList& operator=(const PdlInsertionList&) = default;

  // Queues a copy of `record` while the list is being built (false otherwise). Once a job
  // has been built, a later build merges: the new record lands on the first record with
  // its id and point that no earlier add of this build has taken (appended when none
  // is left) and acts by its page rule; an id of 0 is refused then. Answers whether the
  // bytes changed for a merged record, true for an appended one.
  bool AddInsertion(const PdlInsertion& record);
  // Evaluates the page rules of the records that belong to callback `callbackId` at page
  // `page`, in list order, and copies the first that fires to `out`. The caller calls it
  // until it answers false, writing each copy's bytes. False while building or when empty.
  bool FindInsertion(LONG callbackId, PdlInsertion& out, DWORD page);
  // While building: clears the sent flag of the first record with that id and point, so
  // that it is written again. False when there is none or the list is not being built.
  bool ResetInsertionSent(LONG insertionId, LONG callbackPoint);

  // ---- The life of a list (the dispatcher, the end-of-document hook, ResetPDEV).
  // A build starts: state 2, modified off, no record taken by this build yet.
  void BeginBuild();
  // A build ends: every record's skip flag set; the sent flag cleared for rules 2, 5, 6,
  // 11, 12, 13 and 14, and for rule 4 when a merged record changed; then state 1, merge
  // on, modified off.
  void FinishBuild();
  // End of a document: no records, state 0, merge off, one page per side, simplex.
  void ResetForEndOfDocument();
  // ResetPDEV: this list takes over `old`'s records and flags (and `old` gets these), and
  // is marked to be rebuilt by merging at the next callback.
  void TakeOverForRebuild(PdlInsertionList& old);

  // Pages per sheet side (at least 1) and duplex, set by the job-settings builder.
  void SetPagesPerSide(DWORD pages) { pagesPerSide_ = pages ? pages : 1; }
  void SetDuplex(bool duplex) { duplex_ = duplex; }

  State GetState() const { return state_; }
  void SetState(State state) { state_ = state; }
  bool IsMerging() const { return merge_; }
  bool IsModified() const { return modified_; }
  DWORD GetPagesPerSide() const { return pagesPerSide_; }
  bool IsDuplex() const { return duplex_; }
  const std::vector<PdlInsertion>& GetRecords() const { return records_; }

 private:
  // Whether `r` fires at page `t` (N pages per side, M per sheet); updates its fields as its
  // rule says.
  static bool Fires(PdlInsertion& r, DWORD page, DWORD pagesPerSide, DWORD pagesPerSheet);

  State state_ = kEmpty;
  bool merge_ = false;
  bool modified_ = false;
  std::vector<PdlInsertion> records_;
  std::vector<bool> takenInBuild_;  // parallel to records_: matched or added in this build
  DWORD pagesPerSide_ = 1;
  bool duplex_ = false;
};
