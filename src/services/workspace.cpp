/*
 * Collects changes to the in-memory records and sends them as one folded notice from the event
 * loop. Each changing call updates its state at once, marks what changed and queues a flush unless
 * one is already waiting. The flush takes the marks, turns them into a change per record kind and
 * emits the signal. The marks have no lock, so changes and flushes belong on the object's own
 * thread.
 */
#include "services/workspace.h"

#include <QMetaObject>

namespace venquil {

Workspace::Workspace(QObject* parent) : QObject(parent) {}

Workspace::~Workspace() = default;

void Workspace::note(std::size_t kind, const QString& id, Op op, const QString& companyId) {
  Pending& pending = pending_[kind];
  schedule();
  if (pending.reset) return;  // the listener reads the whole list anyway
  pending.companyIds.insert(companyId);
  auto found = pending.ops.find(id);
  if (found == pending.ops.end()) {
    pending.ops.insert(id, op);
    pending.order.append(id);
    return;
  }
  // Folds the earlier change of the turn with this one: what a listener
  // that saw neither must do to show the list as it is now.
  const Op before = *found;
  // The id stays in `order` but leaves `ops`, and flush skips it. Add A, replace B, remove A:
  // `order` is A, B, `ops` holds only B, and the notice says B was replaced.
  if (before == Op::added && op == Op::removed) {
    pending.ops.erase(found);
  } else if (before == Op::added) {
    // Added, then replaced: still new to the listener.
  } else if (before == Op::removed && op == Op::added) {
    *found = Op::replaced;
  } else {
    *found = op;
  }
}

// Drops the changes noted so far, and note() adds no more until the flush, because the list will
// be read whole.
void Workspace::noteReset(std::size_t kind) {
  Pending& pending = pending_[kind];
  pending.reset = true;
  pending.ops.clear();
  pending.order.clear();
  pending.companyIds.clear();
  schedule();
}

void Workspace::assignAll(WorkspaceLists lists) {
  lists_ = std::move(lists);
  for (std::size_t kind = 0; kind < kRecordKindCount; ++kind)
    noteReset(kind);
}

// Empties the lists only; the current company, member and loading id keep their values.
void Workspace::clear() { assignAll(WorkspaceLists()); }

void Workspace::setCurrentCompany(std::optional<Company> company) {
  // Compared with the present value, not the last one announced: going from A to B and back within
  // a turn still sends companyChanged.
  if (company == currentCompany_) return;
  currentCompany_ = std::move(company);
  companyChanged_ = true;
  schedule();
}

void Workspace::setCurrentStaff(std::optional<Staff> staff) {
  if (staff == currentStaff_) return;
  currentStaff_ = std::move(staff);
  staffChanged_ = true;
  schedule();
}

void Workspace::setLoadingCompanyId(QString companyId) {
  if (companyId == loadingCompanyId_) return;
  loadingCompanyId_ = std::move(companyId);
  loadingChanged_ = true;
  schedule();
}

void Workspace::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(this, &Workspace::flush, Qt::QueuedConnection);
}

void Workspace::flush() {
  // Cleared before the signal goes out, so a change made by a listener queues a flush of its own.
  scheduled_ = false;
  WorkspaceNotice notice;
  notice.companyChanged = std::exchange(companyChanged_, false);
  notice.staffChanged = std::exchange(staffChanged_, false);
  notice.loadingChanged = std::exchange(loadingChanged_, false);
  for (std::size_t kind = 0; kind < kRecordKindCount; ++kind) {
    // Taken out whole, leaving a fresh Pending for whatever listeners change during the signal.
    Pending pending = std::exchange(pending_[kind], Pending());
    if (!pending.reset && pending.ops.isEmpty()) continue;
    WorkspaceChange change;
    change.kind = kind;
    change.reset = pending.reset;
    change.companyIds = std::move(pending.companyIds);
    for (const QString& id : std::as_const(pending.order)) {
      const auto found = pending.ops.constFind(id);
      if (found == pending.ops.constEnd()) continue;
      switch (*found) {
        case Op::added:
          change.added.append(id);
          break;
        case Op::replaced:
          change.replaced.append(id);
          break;
        case Op::removed:
          change.removed.append(id);
          break;
      }
    }
    notice.changes.append(std::move(change));
  }
  // Reached with nothing to tell when an add and a remove cancelled out, or when a direct call to
  // flush() came before the queued one.
  if (notice.changes.isEmpty() && !notice.companyChanged && !notice.staffChanged && !notice.loadingChanged) return;
  Q_EMIT changed(notice);
}

}  // namespace venquil
