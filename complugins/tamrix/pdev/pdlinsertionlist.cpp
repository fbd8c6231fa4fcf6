/*
 * Queues job-control byte records and decides, callback by callback and page by page, which are
 * due. A build runs from BeginBuild through AddInsertion calls to FinishBuild, and FindInsertion
 * answers nothing in between. The first build only appends; later ones merge into the records
 * already held. Both halves share each record's sent, skip and lastPage fields: Fires updates them
 * as it evaluates, and the build steps reset them where a rule allows a repeat.
 */
#include "tamrix/pdev/pdlinsertionlist.h"

#include <utility>

namespace {

// Callback ids that a group point stands for.
bool BelongsTo(LONG point, LONG callbackId) {
  if (point == callbackId) return true;
  if (point == PdlInsertion::kPointEndOfPage) return callbackId == 16 || callbackId == 101;
  if (point == PdlInsertion::kPointPageStart) return callbackId == 8 || callbackId == 5;
  return false;
}

}  // namespace

bool PdlInsertionList::AddInsertion(const PdlInsertion& record) {
  if (state_ != kBuilding) return false;
  const auto append = [&] {
    records_.push_back(record);
    takenInBuild_.push_back(true);
  };
  if (!merge_) {
    append();
    return true;
  }
  if (record.insertionId == 0) return false;
  size_t i = 0;
  for (; i < records_.size(); ++i) {
    // Passing over taken records lets two new records with the same id and point land on two old
    // ones in order, instead of the second overwriting the first. Old records that no add takes
    // stay queued.
    if (!takenInBuild_[i] && records_[i].insertionId == record.insertionId &&
        records_[i].callbackPoint == record.callbackPoint)
      break;
  }
  if (i == records_.size()) {
    append();
    return true;
  }
  takenInBuild_[i] = true;
  PdlInsertion& old = records_[i];
  const bool changed = !(old.bytes == record.bytes);
  if (changed) modified_ = true;
  // lastPage is not reset, so a rule 7 record that fired on page 4 does not fire there again after
  // a rebuild.
  const auto takeAll = [&] {
    old.insertionId = record.insertionId;
    old.bytes = record.bytes;
    old.callbackPoint = record.callbackPoint;
    old.pageRule = record.pageRule;
    old.sent = false;
    old.skip = false;
  };
  switch (record.pageRule) {
    case 1:
    case 4:
      old.bytes = record.bytes;
      old.skip = false;
      break;
    case 2:
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
      takeAll();
      break;
    case 3:
    case 5:
    case 6:
    case 13:
    case 14:
      if (changed) takeAll();
      break;
    default:
      break;
  }
  return changed;
}

bool PdlInsertionList::Fires(PdlInsertion& r, DWORD t, DWORD n, DWORD m) {
  const bool newPage = t != r.lastPage;
  switch (r.pageRule) {
    case 7:
      if (!newPage) return false;
      r.lastPage = t;
      return true;
    case 8:
      if (!newPage) return false;
      r.lastPage = t;
      // With two pages per side and duplex, m is 4 and this fires on pages 1, 5 and 9.
      if ((t - 1) % m != 0) return false;
      r.sent = true;
      return true;
    case 9:
      if (!newPage || t != 1) return false;
      r.lastPage = 1;
      return true;
    case 10:
      if (!newPage || t < 2) return false;
      r.lastPage = t;
      return true;
    case 5:
    case 6:
    case 13:
    case 14: {
      // A record that does not fire still takes the page as seen; rules 5 and 6 also
      // spend their one chance then, even on the page they were last evaluated on.
      const DWORD from = (r.pageRule == 5 || r.pageRule == 13) ? 2 : 3;
      const bool fires = newPage && t >= from && !r.sent;
      r.lastPage = t;
      if (fires || r.pageRule == 5 || r.pageRule == 6) r.sent = true;
      return fires;
    }
    case 11:
    case 12: {
      const DWORD every = r.pageRule == 11 ? n : m;
      // With n = 2, rule 11 fires on pages 3, 5 and 7. The skip flag set by FinishBuild swallows
      // the first evaluation after a build, which clears it.
      const bool fires = newPage && (t - 1) % every == 0 && t >= 2 && !r.skip;
      r.lastPage = t;
      if (fires)
        r.sent = true;
      else
        r.skip = false;
      return fires;
    }
    default:
      if (r.sent) return false;
      r.sent = true;
      return true;
  }
}

bool PdlInsertionList::FindInsertion(LONG callbackId, PdlInsertion& out, DWORD page) {
  if (state_ == kBuilding || records_.empty()) return false;
  const DWORD n = pagesPerSide_ ? pagesPerSide_ : 1;
  const DWORD m = duplex_ ? 2 * n : n;
  // Each call starts again at the first record. The caller's loop still ends, because a record
  // that fires is marked as sent or its page as seen.
  for (PdlInsertion& r : records_) {
    if (!BelongsTo(r.callbackPoint, callbackId)) continue;
    if (Fires(r, page, n, m)) {
      out = r;
      return true;
    }
  }
  return false;
}

bool PdlInsertionList::ResetInsertionSent(LONG insertionId, LONG callbackPoint) {
  if (state_ != kBuilding) return false;
  for (PdlInsertion& r : records_) {
    if (r.insertionId == insertionId && r.callbackPoint == callbackPoint) {
      r.sent = false;
      return true;
    }
  }
  return false;
}

void PdlInsertionList::BeginBuild() {
  state_ = kBuilding;
  modified_ = false;
  takenInBuild_.assign(records_.size(), false);
}

void PdlInsertionList::FinishBuild() {
  for (PdlInsertion& r : records_) {
    r.skip = true;
    switch (r.pageRule) {
      case 2:
      case 5:
      case 6:
      case 11:
      case 12:
      case 13:
      case 14:
        r.sent = false;
        break;
      case 4:
        // One changed record clears sent for every rule 4 record, so modified_ has to be read
        // before it is reset below.
        if (modified_) r.sent = false;
        break;
      default:
        break;
    }
  }
  state_ = kBuilt;
  merge_ = true;
  modified_ = false;
}

void PdlInsertionList::ResetForEndOfDocument() {
  records_.clear();
  takenInBuild_.clear();
  state_ = kEmpty;
  merge_ = false;
  pagesPerSide_ = 1;
  duplex_ = false;
}

void PdlInsertionList::TakeOverForRebuild(PdlInsertionList& old) {
  // The swap carries the merge flag too, so the next build merges if the old list had finished
  // one.
  std::swap(*this, old);
  state_ = kToRebuild;
}
