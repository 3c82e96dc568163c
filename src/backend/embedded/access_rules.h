// The access rules a cloud deployment would enforce, for one call of one
// account: a company belongs to the account named in its ownerUid, every other
// document to the company named in its companyId.
#pragma once

#include "backend/backend_error.h"
#include "backend/document_database.h"
#include "backend/embedded/sqlite.h"
#include "models/activity_line.h"
#include "models/record_kinds.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <optional>

namespace venquil::backend::embedded {

inline constexpr QStringView kCompanies = RecordKind<venquil::Company>::collection;
// Activity lines follow the records' rules to be created and read; they are
// never replaced, and deleted only in the batch that deletes their company.
inline constexpr QStringView kActivity = venquil::kActivityCollection;

// Callers look for the "permission-denied" marker at the start of the text.
BackendError denied(const QString& why);
BackendError nobodySignedIn();

// Refusals that need no look at the file: who asks, and where.
void checkCaller(const QString& uid, const QString& collection);
void checkDocumentId(const QString& id);

// A column's text, none when it holds anything else (NULL, a number).
std::optional<QString> textColumn(const Statement& s, int column);

// The two fields the access rules look at, as stored.
struct Ownership {
  std::optional<QString> companyId;
  std::optional<QString> ownerUid;
};

// Company ownership is looked up once per company and remembered for the rest
// of the call.
class Rules {
 public:
  Rules(Connection& c, QString uid) : c_(c), uid_(std::move(uid)) {}

  bool ownsCompany(const QString& companyId);
  bool mayUse(const QString& collection, const Ownership& o);
  // Decided from the request alone, never from what the query would find, so
  // that a refusal tells nothing about other accounts' documents: records by
  // companies the account owns, companies by its own id or its own address.
  bool mayQuery(const QString& collection, const FieldFilter& filter);
  // Ownership of the stored document, none when there is no such document.
  std::optional<Ownership> stored(const QString& collection, const QString& id);

  [[nodiscard]] const QString& uid() const { return uid_; }

 private:
  // The account's address as compared, none for an account without one.
  const std::optional<QString>& emailKey();

  Connection& c_;
  QString uid_;
  QHash<QString, bool> owned_;
  std::optional<std::optional<QString>> emailKey_;
};

}  // namespace venquil::backend::embedded
