// The record lists of a workspace, one per record kind, reached by
// record type. Copies share their data until one side changes (QList), which
// the guest backup relies on to tell which lists changed.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>
#include <tuple>

#include "models/record_kinds.h"

namespace venquil {

class WorkspaceLists {
 public:
  template <typename T>
  [[nodiscard]] QList<T>& of() {
    return std::get<QList<T>>(lists_);
  }
  template <typename T>
  [[nodiscard]] const QList<T>& of() const {
    return std::get<QList<T>>(lists_);
  }

  void clear() {
    forEachRecordKind([this]<typename T>() { of<T>().clear(); });
    invoiceCounters_.clear();
  }

  // The last invoice number given, by company id, of a workspace kept on
  // this machine (the guest's); a signed-in account's counters are
  // documents in the cloud.
  [[nodiscard]] QMap<QString, std::int64_t>& invoiceCounters() { return invoiceCounters_; }
  [[nodiscard]] const QMap<QString, std::int64_t>& invoiceCounters() const { return invoiceCounters_; }

  [[nodiscard]] qsizetype recordCount() const {
    qsizetype n = 0;
    forEachRecordKind([&]<typename T>() { n += of<T>().size(); });
    return n;
  }

  bool operator==(const WorkspaceLists&) const = default;

 private:
  std::tuple<QList<Company>, QList<Staff>, QList<Invoice>, QList<Client>, QList<CatalogItem>, QList<Account>,
             QList<JournalEntry>, QList<Payment>>
      lists_;
  QMap<QString, std::int64_t> invoiceCounters_;
  static_assert(std::tuple_size_v<decltype(lists_)> == kRecordKindCount);
};

}  // namespace venquil
