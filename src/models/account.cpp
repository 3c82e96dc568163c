/*
 * Converts accounts to and from JSON, with one table that pairs each account type with its stored
 * word, so reading and writing share the same spelling. Reading searches the table by word, while
 * writing and the display names search it by type; both end at asset when no row fits.
 */
#include "models/account.h"

#include <rapidjson/document.h>
#include <array>

namespace venquil {
namespace {

// A new enum value needs a row here and a larger array size. Without the row it is written as
// "asset" and comes back as asset.
constexpr std::array<std::pair<AccountType, const char*>, 5> kTypeNames{{
    {AccountType::asset, "asset"},
    {AccountType::liability, "liability"},
    {AccountType::equity, "equity"},
    {AccountType::revenue, "revenue"},
    {AccountType::expense, "expense"},
}};

const char* typeName(AccountType type) {
  for (const auto& [t, name] : kTypeNames) {
    if (t == type) return name;
  }
  return "asset";
}

AccountType readType(const json::ObjectReader& r) {
  const json::Value* v = r.find("type");
  // This test comes before GetString, which RapidJSON allows only on a string value.
  if (v == nullptr || !v->IsString()) return AccountType::asset;
  const std::string_view text(v->GetString(), v->GetStringLength());
  for (const auto& [t, name] : kTypeNames) {
    if (text == name) return t;
  }
  return AccountType::asset;
}

}  // namespace

QString accountTypeName(AccountType type) { return QString::fromLatin1(typeName(type)); }

QString toString(AccountType type) { return QStringLiteral("AccountType.") + accountTypeName(type); }

Account Account::fromJson(const json::Value& object) {
  const json::ObjectReader r(object);
  return Account({
      .id = r.text("id"),
      .code = r.text("code"),
      .name = r.text("name"),
      .type = readType(r),
      .parentAccountId = r.optionalText("parentAccountId"),
      .companyId = r.text("companyId"),
  });
}

json::Value Account::toJson(json::Allocator& alloc) const {
  json::Value v;
  json::ObjectWriter w(v, alloc);
  w.text("id", f_.id).text("code", f_.code).text("name", f_.name);
  // StringRef keeps the pointer and copies nothing. That holds because typeName returns string
  // literals, which live as long as the program; text from a temporary would dangle.
  json::Value type(rapidjson::StringRef(typeName(f_.type)));
  w.value("type", type).optionalText("parentAccountId", f_.parentAccountId).text("companyId", f_.companyId);
  return v;
}

}  // namespace venquil
