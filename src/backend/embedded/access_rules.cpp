/*
 * Decides whether an account may use a document, and builds the refusals. The free functions judge
 * a call by its caller, collection name or id without asking the database. Rules compares the
 * account with ownership fields: stored() reads them, mayUse() judges them and mayQuery() judges a
 * filter. Except for companies, the answer comes down to ownsCompany().
 */
#include "backend/embedded/access_rules.h"

#include "models/invoice_number.h"

#include <array>

namespace venquil::backend::embedded {
namespace {

bool isKnownCollection(const QString& collection) {
  if (collection == kActivity) return true;
  for (const QStringView c : venquil::kCollectionNames) {
    if (collection == c) return true;
  }
  // Counters are not records, but belong to their company as records do.
  return collection == venquil::kInvoiceCountersCollection;
}

}  // namespace

BackendError denied(const QString& why) {
  return {codes::kPermissionDenied, QStringLiteral("permission-denied: ") + why};
}

BackendError nobodySignedIn() { return denied(QStringLiteral("nobody is signed in.")); }

void checkCaller(const QString& uid, const QString& collection) {
  if (uid.isEmpty()) throw nobodySignedIn();
  if (!isKnownCollection(collection)) {
    throw denied(QStringLiteral("there is no collection \"%1\" this account may use.").arg(collection));
  }
}

void checkDocumentId(const QString& id) {
  if (id.isEmpty()) throw BackendError(codes::kInvalidArgument, QStringLiteral("A document needs an id."));
  if (id.contains(u'/')) {
    throw BackendError(codes::kInvalidArgument, QStringLiteral("A document id may not contain \"/\": %1").arg(id));
  }
}

std::optional<QString> textColumn(const Statement& s, int column) {
  if (!s.isText(column)) return std::nullopt;
  return s.text(column);
}

// A missing company and another account's company both give false, and that answer is remembered
// too, so a company created later goes unnoticed by the same Rules object. The json_type test
// keeps an ownerUid stored as a number from matching.
bool Rules::ownsCompany(const QString& companyId) {
  const auto it = owned_.constFind(companyId);
  if (it != owned_.constEnd()) return *it;
  Statement& s = c_.prepare(
      "SELECT 1 FROM documents WHERE collection = 'companies' AND id = ?1 "
      "AND json_type(data, '$.ownerUid') = 'text' AND json_extract(data, '$.ownerUid') = ?2");
  s.bind(1, companyId).bind(2, uid_);
  const bool owns = s.step();
  s.run();
  owned_.insert(companyId, owns);
  return owns;
}

bool Rules::mayUse(const QString& collection, const Ownership& o) {
  // An absent ownerUid compares unequal to the uid, and a record without a companyId is refused
  // before a lookup.
  if (collection == kCompanies) return o.ownerUid == uid_;
  return o.companyId && ownsCompany(*o.companyId);
}

bool Rules::mayQuery(const QString& collection, const FieldFilter& filter) {
  const auto allowed = [&](const QString& value) {
    if (collection != kCompanies) return filter.field == u"companyId" && ownsCompany(value);
    if (filter.field == u"ownerUid") return value == uid_;
    return filter.field == u"ownerEmail" && emailKey() && value.trimmed().toCaseFolded() == *emailKey();
  };
  // One bad value refuses the whole filter: companyId in {a, b} fails when the account owns only
  // a. A number is refused as well.
  for (const FieldValue& v : filter.values) {
    const auto* text = std::get_if<QString>(&v);
    if (text == nullptr || !allowed(*text)) return false;
  }
  return true;
}

const std::optional<QString>& Rules::emailKey() {
  // The outer optional tells whether the account was looked up, the inner whether it has an
  // address, so a missing address is not queried again.
  if (!emailKey_) {
    Statement& s = c_.prepare("SELECT email_key FROM accounts WHERE uid = ?1");
    s.bind(1, uid_);
    emailKey_.emplace(s.step() ? textColumn(s, 0) : std::nullopt);
    s.run();
  }
  return *emailKey_;
}

std::optional<Ownership> Rules::stored(const QString& collection, const QString& id) {
  Statement& s = c_.prepare(
      "SELECT json_extract(data, '$.companyId'), json_extract(data, '$.ownerUid') "
      "FROM documents WHERE collection = ?1 AND id = ?2");
  s.bind(1, collection).bind(2, id);
  if (!s.step()) return std::nullopt;
  Ownership o{textColumn(s, 0), textColumn(s, 1)};
  s.run();
  return o;
}

}  // namespace venquil::backend::embedded
