// The kinds of record, each with the collection (and guest backup key)
// it is stored under. The order is the order of the guest backup and of the
// workspace's lists; the document database, the store and the embedded engine
// all read it from here so a new kind cannot be added in one place only.
#pragma once

#include <QStringView>
#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

#include "models/account.h"
#include "models/catalog_item.h"
#include "models/client.h"
#include "models/company.h"
#include "models/invoice.h"
#include "models/journal_entry.h"
#include "models/payment.h"
#include "models/staff.h"

namespace venquil {

using RecordTypes = std::tuple<Company, Staff, Invoice, Client, CatalogItem, Account, JournalEntry, Payment>;

inline constexpr std::size_t kRecordKindCount = std::tuple_size_v<RecordTypes>;

inline constexpr std::array<QStringView, kRecordKindCount> kCollectionNames = {
    u"companies", u"staff", u"invoices", u"clients", u"catalogItems", u"accounts", u"journalEntries", u"payments"};

namespace detail {
template <typename T, typename Tuple>
struct IndexIn;
template <typename T, typename... Ts>
struct IndexIn<T, std::tuple<Ts...>> {
  static constexpr std::size_t value = [] {
    constexpr std::array<bool, sizeof...(Ts)> same{std::is_same_v<T, Ts>...};
    for (std::size_t i = 0; i < same.size(); ++i) {
      if (same[i]) return i;
    }
    return same.size();
  }();
};
}  // namespace detail

// Where a record type stands in the table; does not compile for other types.
template <typename T>
struct RecordKind {
  static constexpr std::size_t index = detail::IndexIn<T, RecordTypes>::value;
  static_assert(index < kRecordKindCount, "not a record kind");
  static constexpr QStringView collection = kCollectionNames[index];
};

// Calls `f.template operator()<T>()` for every record type, in table order.
template <typename F>
constexpr void forEachRecordKind(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f.template operator()<std::tuple_element_t<I, RecordTypes>>(), ...);
  }
  (std::make_index_sequence<kRecordKindCount>{});
}

}  // namespace venquil
