// Moving one account's companies and records from an embedded data file to a
// cloud account, for an owner who started on one machine and outgrew it.
#pragma once

#include "backend/document_database.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>

namespace venquil::cloud_move {

struct CompanyCopied {
  QString id;
  QString name;
  // Per record collection, in table order (staff, invoices, ...).
  QList<std::pair<QString, qsizetype>> records;
};

struct Account {
  QString uid;
  QString email;  // lower-cased when stored as owner
};

using Progress = std::function<void(const QString& line)>;

// Copies every company `from` owns in `source`, with every record whose
// companyId names it, into `target`, written in batches of `batchSize`
// documents. The companies take `to` as their owner, as a restore makes them
// the restoring account's. Documents are written under their ids, replacing
// what is there, so a move that stopped can be run again. Stops at the first
// refusal, with the BackendError of the database (a company id that another
// cloud account already uses is refused with "permission-denied"); what was
// copied before stays.
QCoro::Task<QList<CompanyCopied>> moveAccount(backend::DocumentDatabase& source, Account from,
                                              backend::DocumentDatabase& target, Account to, Progress progress,
                                              int batchSize = 500);

}  // namespace venquil::cloud_move
