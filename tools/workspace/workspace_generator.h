// A large, realistic company made from a seed: the same seed and sizes give
// the same records on every machine, so benchmarks, screenshots and bug
// reports can all name the workspace they used.
#pragma once

#include "backend/document_database.h"
#include "models/account.h"
#include "models/catalog_item.h"
#include "models/client.h"
#include "models/company.h"
#include "models/invoice.h"
#include "models/journal_entry.h"
#include "models/staff.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace venquil::workspace {

// Years of books of a busy small company.
struct Sizes {
  int invoices = 10'000;
  int clients = 1'000;
  int items = 1'000;
  int accounts = 200;
  int journalEntries = 100'000;
  int staff = 5;
};

struct Owner {
  QString email;               // lower case
  std::optional<QString> uid;  // none for the guest
};

struct Workspace {
  Company company;
  QList<Staff> staff;  // the owner's profile first
  QList<Client> clients;
  QList<CatalogItem> items;
  QList<Account> accounts;
  QList<Invoice> invoices;
  QList<JournalEntry> journalEntries;
};

// Staff PINs are stored hashed with this many iterations (the program's own
// count would make 5 profiles take seconds); the PIN of staff i is 1000 + i.
inline constexpr int kStaffPinIterations = 1'000;

Workspace generate(std::uint64_t seed, const Sizes& sizes, const Owner& owner);

// The guest's backup document: the seven lists in the order the store
// writes them, each record in its own JSON form.
std::string guestBackupJson(const Workspace& workspace);

// Writes every record through `db`, which must act for the company's owner.
// `progress` hears the number of records written so far now and then.
QCoro::Task<> writeDocuments(backend::DocumentDatabase& db, const Workspace& workspace,
                             std::function<void(qsizetype done, qsizetype total)> progress = {});

}  // namespace venquil::workspace
