/*
 * Builds a made-up company from a seed and turns it into either one JSON backup document or a
 * series of database writes. One random stream and one millisecond clock run through the whole of
 * generate, so adding, removing or moving a draw changes the records that follow for the same
 * seed. Order matters there also because later records copy from earlier ones: invoices from
 * clients and items, journal lines from accounts. guestBackupJson and writeDocuments both read the
 * finished workspace; the second writes the company first and passes the rest through a bounded
 * queue, which has to be drained at the end.
 */
#include "workspace_generator.h"

#include "core/date_time.h"
#include "core/json.h"
#include "core/pin_hash.h"

#include <rapidjson/document.h>
#include <QDate>
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <string_view>

namespace venquil::workspace {
namespace {

// splitmix64: the standard library's distributions differ between library
// versions, and a seed must give the same company everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // The state moves on by plain addition, wrapping at 64 bits, and the mixed value is returned
  // without being stored back, so a seed of zero works like any other.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // 0 <= result < n
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // Both ends are included: between(2, 4) is 2 + below(3), so 2, 3 or 4. The high end must not be
  // under the low one, as below would then divide by zero or by a wrapped negative number.
  int between(int low, int high) { return low + below(high - low + 1); }
  template <std::size_t N>
  QString pick(const std::array<const char*, N>& words) {
    // The word lists hold accented letters, so they are read as UTF-8. One draw is used whatever
    // the length of the list.
    return QString::fromUtf8(words[static_cast<std::size_t>(below(static_cast<int>(N)))]);
  }
  // Draws whole cents and divides last, so a price has at most two decimals: 12345 becomes 123.45.
  double money(int lowCents, int highCents) { return between(lowCents, highCents) / 100.0; }

 private:
  std::uint64_t state_;
};

// The length of each list is deduced from its words and is the divisor in pick, so adding or
// removing one word changes the picks an existing seed gives.
constexpr std::array kFirstNames{"Ava",    "Noah",  "Mia",    "Liam",  "Zoë",   "Mateo", "Amara", "Kenji",
                                 "Ingrid", "Omar",  "Priya",  "Jonas", "Chloé", "Tariq", "Lena",  "Diego",
                                 "Hana",   "Felix", "Saanvi", "Marek", "Nia",   "Björn", "Aiko",  "Rafael"};
constexpr std::array kLastNames{"Okafor", "Lindqvist", "Moreau",  "Nakamura", "Haddad", "Kowalski", "Rossi",
                                "Chen",   "Fernández", "Müller",  "Singh",    "Novak",  "O'Brien",  "Dubois",
                                "Kim",    "Andersen",  "Petrova", "García",   "Mensah", "Tanaka"};
constexpr std::array kTradeWords{"Harbor",   "Maple",   "Summit",    "Northwind",  "Bluebird",  "Cedar",     "Ironwood",
                                 "Lakeside", "Granite", "Meadow",    "Silverline", "Copper",    "Riverside", "Orchard",
                                 "Beacon",   "Aurora",  "Pinecrest", "Redstone",   "Evergreen", "Sunrise"};
constexpr std::array kTradeKinds{"Bakery",     "Consulting", "Logistics",  "Dental Care", "Print Shop",
                                 "Architects", "Garage",     "Florist",    "Studio",      "Builders",
                                 "Café",       "Legal",      "Outfitters", "Clinic",      "Software"};
// The empty entry gives about one client in eight no suffix; generate then leaves out the space as
// well.
constexpr std::array kSuffixes{"Ltd", "LLC", "& Sons", "Co.", "Inc.", "GmbH", "S.A.", ""};
constexpr std::array kStreets{"Main Street",    "High Street", "Oak Avenue",   "Station Road", "Elm Street",
                              "Rue de la Paix", "Church Lane", "Harbour Road", "King's Road",  "Mill Lane"};
constexpr std::array kCities{"Springfield", "Riverton", "Lyon",  "Leeds",  "Portland",
                             "Graz",        "Halifax",  "Porto", "Aarhus", "Wellington"};
constexpr std::array kTerms{"Due on Receipt", "Net 15", "Net 30", "Net 45", "Net 60"};
constexpr std::array kProductWords{"Consulting hour", "Standard delivery",   "Printer paper A4", "Maintenance visit",
                                   "Design review",   "Espresso beans 1 kg", "Installation",     "Support plan",
                                   "Oak desk",        "LED panel",           "Workshop day",     "Travel time",
                                   "Cable 5 m",       "Annual licence",      "Cleaning service", "Photo session"};
constexpr std::array kEntryWords{"Office rent",      "Payroll",
                                 "Sale to client",   "Bank fees",
                                 "Supplier invoice", "Owner drawing",
                                 "Loan repayment",   "Utilities",
                                 "Equipment bought", "Customer payment",
                                 "Tax remittance",   "Depreciation",
                                 "Insurance",        "Fuel",
                                 "Software licence", "Refund"};

// Ids the program itself makes are prefixes and a time in milliseconds; the
// records keep that form with times a millisecond apart.
constexpr std::int64_t kBaseMs = 1'600'000'000'000;
QString timeId(std::string_view prefix, std::int64_t ms) {
  return QString::fromLatin1(prefix.data(), static_cast<qsizetype>(prefix.size())) + QString::number(ms);
}

QString personName(Random& r) { return r.pick(kFirstNames) + u' ' + r.pick(kLastNames); }

QString address(Random& r) {
  return QStringLiteral("%1 %2, %3").arg(r.between(1, 250)).arg(r.pick(kStreets), r.pick(kCities));
}

QString phone(Random& r) { return QStringLiteral("+1 555 %1 %2").arg(r.between(100, 999)).arg(r.between(1000, 9999)); }

QString emailOf(const QString& name, int i) {
  QString local;
  for (const QChar ch : name.toLower()) {
    if ((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9')) local += ch;
  }
  return local + QString::number(i) + QStringLiteral("@example.com");
}

// Five years of business, in the order the records were made; `laterDays`
// moves the day on (a due date).
DateTime dayIn5Years(Random& r, int order, int count, int laterDays = 0) {
  const int days = 5 * 365;
  // Spreads the records evenly over 1,825 days: number 5,000 of 10,000 falls on day 912. The
  // product is taken in 64 bits because 10,000,000 records times 1,825 would overflow an int. The
  // max keeps a count of zero from dividing by zero.
  const int day = static_cast<int>((static_cast<std::int64_t>(order) * days) / std::max(count, 1));
  const QDate date = QDate(2021, 1, 4).addDays(day + laterDays);
  // The time of day is random, so days never go backwards as the order rises, but records within
  // one day are not sorted by time.
  return DateTime::local(date.year(), date.month(), date.day(), r.between(8, 18), r.below(60));
}

// The stored form hashPin gives, with a salt from the seed: a fresh random
// salt would make every run's company differ.
QString seededPinHash(Random& r, const QString& pin) {
  QByteArray salt;
  // Each draw adds eight bytes, and the truncation below cuts off any excess when the salt length
  // is not a multiple of eight.
  while (salt.size() < kPinSaltBytes) {
    const std::uint64_t bits = r.next();
    salt.append(reinterpret_cast<const char*>(&bits), sizeof bits);
  }
  salt.truncate(kPinSaltBytes);
  const QByteArray key = pbkdf2Sha256(pin.toUtf8(), salt, kStaffPinIterations, kPinKeyBytes);
  // Four fields parted by dollar signs: scheme, iterations, salt and key, the last two in hex.
  // Salt and iterations have to be stored beside the key, since checking a PIN means deriving the
  // key again from them.
  return kPinHashScheme.toString() + u'$' + QString::number(kStaffPinIterations) + u'$' +
         QString::fromLatin1(salt.toHex()) + u'$' + QString::fromLatin1(key.toHex());
}

constexpr std::array<AccountType, 5> kTypes{AccountType::asset, AccountType::liability, AccountType::equity,
                                            AccountType::revenue, AccountType::expense};
constexpr std::array kAccountWords{"Cash",      "Bank",     "Receivables", "Inventory", "Payables", "Loans",
                                   "Capital",   "Earnings", "Sales",       "Services",  "Rent",     "Wages",
                                   "Marketing", "Travel",   "Supplies",    "Repairs",   "Interest", "Taxes"};

}  // namespace

// A size of zero leaves that list empty, while the company itself is always made. Records that
// would refer to an empty list fall back on a default-constructed client, item or account.
Workspace generate(std::uint64_t seed, const Sizes& sizes, const Owner& owner) {
  Random r(seed);
  Workspace w;
  // Seed 1 starts the clock at 1600000001000, so its company gets the id c1600000001001. The
  // remainder keeps the start within twelve days of the base time, however large the seed.
  std::int64_t clock = kBaseMs + static_cast<std::int64_t>(seed % 1'000'000) * 1'000;
  // Shared by the records of every kind, so ids within a company differ even among staff, accounts
  // and journal entries, which have no prefix.
  const auto tick = [&clock] { return ++clock; };

  const QString companyId = timeId("c", tick());
  w.company = Company({.id = companyId,
                       .name = r.pick(kTradeWords) + u' ' + r.pick(kTradeKinds),
                       .ownerEmail = owner.email,
                       .address = address(r),
                       .phone = phone(r),
                       .customTerms = QStringLiteral("Payment within 30 days. Thank you for your business."),
                       .taxId = QStringLiteral("TX-%1").arg(r.between(100000, 999999)),
                       .ownerUid = owner.uid});

  for (int i = 0; i < sizes.staff; ++i) {
    // The order of the tests means a company cut down to one member still has its owner.
    const QString role = i == 0 ? QStringLiteral("owner") : i == 1 ? QStringLiteral("admin") : QStringLiteral("staff");
    // PINs count up from 1000, so the second member's is 1001, and only the hash is stored. Birth
    // dates are put together from ranges that need no padding: years 1960 to 1999, months 01 to
    // 09, days 10 to 19, so each is a real date. Only the owner is tied to the account's uid,
    // which is empty for a guest.
    w.staff.append(
        Staff({.id = timeId("", tick()),
               .companyId = companyId,
               .name = personName(r),
               .role = role,
               .pin = seededPinHash(r, QString::number(1000 + i)),
               .phone = phone(r),
               .dob = QStringLiteral("19%1-0%2-1%3").arg(r.between(60, 99)).arg(r.between(1, 9)).arg(r.below(10)),
               .timezone = QStringLiteral("UTC-05:00"),
               .ownerUid = i == 0 ? owner.uid : std::nullopt}));
  }

  for (int i = 0; i < sizes.clients; ++i) {
    QString name = r.pick(kTradeWords) + u' ' + r.pick(kTradeKinds);
    const QString suffix = r.pick(kSuffixes);
    if (!suffix.isEmpty()) name += u' ' + suffix;
    // Kept in a variable because the contact's name and e-mail address have to match.
    const QString contact = personName(r);
    // About one client in three gets a tax id, and that takes an extra draw, so the number of
    // draws differs from client to client.
    w.clients.append(Client({.id = timeId("client", tick()),
                             .companyId = companyId,
                             .businessName = name,
                             .primaryContactName = contact,
                             .email = emailOf(contact, i),
                             .phone = phone(r),
                             .address = address(r),
                             .paymentTerms = r.pick(kTerms),
                             .gstTaxId = r.below(3) == 0 ? std::optional<QString>(QStringLiteral("GST%1").arg(
                                                               r.between(10000000, 99999999)))
                                                         : std::nullopt}));
  }

  for (int i = 0; i < sizes.items; ++i) {
    const QString base = r.pick(kProductWords);
    // The running number keeps names apart although the base words repeat. About one item in five
    // has an empty SKU, which gives screens and invoices that case to show; the others count up
    // from SKU-10000. Prices run from 1.50 to 2,500.00.
    w.items.append(CatalogItem({.id = timeId("item", tick()),
                                .companyId = companyId,
                                .name = QStringLiteral("%1 #%2").arg(base).arg(i + 1),
                                .description = QStringLiteral("%1, %2 grade").arg(base, r.pick(kTradeWords)),
                                .sku = r.below(5) == 0 ? QString() : QStringLiteral("SKU-%1").arg(10000 + i),
                                .unitPrice = r.money(150, 250'000),
                                .defaultTaxRate = std::array{0.0, 5.0, 7.5, 10.0, 20.0}[r.below(5)],
                                .isInventoryTracked = r.below(3) == 0}));
  }

  for (int i = 0; i < sizes.accounts; ++i) {
    // Goes round the five types in turn, so five accounts are enough to have one of each.
    const AccountType type = kTypes[static_cast<std::size_t>(i % 5)];
    // The type's numeric value sets the thousands and the index is added: for a type of value 2 at
    // index 7 the code is 3007. Codes stay distinct beyond 1,000 accounts too, because indexes a
    // multiple of 1,000 apart have the same type.
    w.accounts.append(Account({.id = timeId("", tick()),
                               .code = QString::number((static_cast<int>(type) + 1) * 1000 + i),
                               .name = r.pick(kAccountWords) + QStringLiteral(" %1").arg(i + 1),
                               .type = type,
                               .companyId = companyId}));
  }

  for (int i = 0; i < sizes.invoices; ++i) {
    // Both branches give a temporary, a copy of the list's client or a default one, and the
    // reference keeps it alive to the end of this pass.
    const Client& client = w.clients.isEmpty() ? Client() : w.clients[r.below(static_cast<int>(w.clients.size()))];
    QList<InvoiceItem> lines;
    double total = 0;
    const int count = r.between(1, 8);
    for (int k = 0; k < count; ++k) {
      const CatalogItem item = w.items.isEmpty() ? CatalogItem() : w.items[r.below(static_cast<int>(w.items.size()))];
      // About one line in four has its quantity halved, so fractions occur: 7 becomes 3.5.
      const double qty = r.between(1, 40) / (r.below(4) == 0 ? 2.0 : 1.0);
      const InvoiceItem line({.name = item.name(),
                              .sku = item.sku(),
                              .description = item.description(),
                              .qty = qty,
                              .rate = item.unitPrice(),
                              .taxRate = item.defaultTaxRate()});
      // Tax is added line by line because rates differ: 2 at 10.00 with 7.5 percent tax adds
      // 21.50. Nothing is rounded here; the sum is rounded once to whole cents when the invoice is
      // made.
      total += qty * line.rate() * (1 + line.taxRate() / 100);
      lines.append(line);
    }
    const DateTime date = dayIn5Years(r, i, sizes.invoices);
    // The same order gives the same starting day, so the due day is exactly 30 days after the
    // invoice's, though the time of day is drawn anew.
    const DateTime due = dayIn5Years(r, i, sizes.invoices, 30);
    // Names, addresses and terms are copied in as text, not referred to by id, so the invoice
    // reads the same if the client or company is changed later.
    w.invoices.append(Invoice({.id = timeId("inv", tick()),
                               .companyId = companyId,
                               .customerName = client.businessName(),
                               .amount = std::round(total * 100) / 100,
                               .date = date.toIso8601(),
                               .description = QStringLiteral("Invoice %1").arg(i + 1),
                               .dueDate = due.toIso8601(),
                               .terms = client.paymentTerms(),
                               .billToAddress = client.address(),
                               .items = lines,
                               .companyNameSnapshot = w.company.name(),
                               .companyAddressSnapshot = w.company.address(),
                               .companyPhoneSnapshot = w.company.phone(),
                               .companyCustomTermsSnapshot = w.company.customTerms(),
                               .companyTaxIdSnapshot = w.company.taxId(),
                               .customerEmailSnapshot = client.email(),
                               .customerPhoneSnapshot = client.phone()}));
  }

  for (int i = 0; i < sizes.journalEntries; ++i) {
    QList<JournalLine> lines;
    // The last line is the credit, so 2 to 4 lines mean one to three debits.
    const int count = r.between(2, 4);
    // Whole cents, from 5.00 to 25,000.00; integers let the debits add up to the credit without
    // rounding.
    const std::int64_t amount = r.between(500, 2'500'000);
    // Debits first, split in up to three parts, then one credit balancing
    // them, so every entry is balanced to the cent.
    std::int64_t left = amount;
    for (int k = 0; k < count - 1; ++k) {
      // The last debit takes all that is left, which is what makes the sum exact. With 1,000
      // cents, four lines and divisors 4 and 3, the debits are 250, 250 and 500. An amount of at
      // least 500 cannot run out in two splits, so no debit is zero.
      const std::int64_t part = k == count - 2 ? left : std::max<std::int64_t>(1, left / r.between(2, 4));
      left -= part;
      // Accounts are drawn independently, so one entry may name the same account twice, even as
      // both debit and credit.
      const Account& a = w.accounts.isEmpty() ? Account() : w.accounts[r.below(static_cast<int>(w.accounts.size()))];
      lines.append(JournalLine({.accountId = a.id(), .accountName = a.name(), .debitCents = part}));
    }
    const Account& credit = w.accounts.isEmpty() ? Account() : w.accounts[r.below(static_cast<int>(w.accounts.size()))];
    lines.append(JournalLine({.accountId = credit.id(), .accountName = credit.name(), .creditCents = amount}));
    w.journalEntries.append(JournalEntry({.id = timeId("", tick()),
                                          .companyId = companyId,
                                          .date = dayIn5Years(r, i, sizes.journalEntries),
                                          .description = r.pick(kEntryWords),
                                          .lines = lines}));
  }
  return w;
}

namespace {

template <typename T>
std::string arrayOf(const QList<T>& list) {
  json::CompactArrayWriter writer;
  // Each record is built with the writer's own allocator, so its JSON does not depend on memory
  // that ends with the pass.
  for (const T& record : list)
    writer.add(record.toJson(writer.allocator()));
  return writer.finish();
}

}  // namespace

// The keys are the collection names writeDocuments uses, so a new kind of record has to be added
// in both places. They are fixed text that needs no escaping. The single company is wrapped in a
// list because its key holds an array like the others.
std::string guestBackupJson(const Workspace& w) {
  const QList<Company> companies{w.company};
  std::string out = "{\"companies\":" + arrayOf(companies);
  out += ",\"staff\":" + arrayOf(w.staff);
  out += ",\"invoices\":" + arrayOf(w.invoices);
  out += ",\"clients\":" + arrayOf(w.clients);
  out += ",\"catalogItems\":" + arrayOf(w.items);
  out += ",\"accounts\":" + arrayOf(w.accounts);
  out += ",\"journalEntries\":" + arrayOf(w.journalEntries);
  out += '}';
  return out;
}

namespace {

// Writes are queued this many at a time: the engine runs them one after the
// other anyway, and a bounded queue keeps memory flat over 100,000 records.
constexpr std::size_t kInFlight = 256;

// Lives in the frame of writeDocuments and is passed by reference to the helpers, so the count and
// the queue carry on from one collection to the next. The database is only referred to and must
// outlive it.
struct Writer {
  backend::DocumentDatabase& db;
  std::deque<QCoro::Task<>> pending;
  // Counts writes that have finished, not those merely queued.
  qsizetype done = 0;
  qsizetype total = 0;
  std::function<void(qsizetype, qsizetype)> progress;
};

// Awaits the oldest writes until no more than the given number remain: with 257 pending and 256 to
// keep, it waits for one. A failed write throws from the await and ends the whole run.
QCoro::Task<> drain(Writer& w, std::size_t keep) {
  while (w.pending.size() > keep) {
    // Taken off the queue before the await, so a write that throws is no longer in it.
    QCoro::Task<> task = std::move(w.pending.front());
    w.pending.pop_front();
    co_await std::move(task);
    ++w.done;
    if (w.progress && w.done % 20000 == 0) w.progress(w.done, w.total);
  }
}

template <typename T>
QCoro::Task<> writeAll(Writer& w, const QString& collection, const QList<T>& records) {
  for (const T& record : records) {
    // The document and its value end with this pass while the write may finish many passes later,
    // so set has to take what it needs from them before it returns its task.
    json::Document doc;
    json::Value value = record.toJson(doc.GetAllocator());
    const QString& id = record.id();
    w.pending.push_back(w.db.set(collection, id, value));
    // Holds the loop back once the queue is full. Up to 256 writes are still pending when the last
    // record has been queued, so the caller must drain the rest.
    co_await drain(w, kInFlight);
  }
}

}  // namespace

QCoro::Task<> writeDocuments(backend::DocumentDatabase& db, const Workspace& workspace,
                             std::function<void(qsizetype, qsizetype)> progress) {
  Writer w{db, {}, 0, 0, std::move(progress)};
  // The 1 is the company. With the counts in the program's help the total is 112,206.
  w.total = 1 + workspace.staff.size() + workspace.clients.size() + workspace.items.size() + workspace.accounts.size() +
            workspace.invoices.size() + workspace.journalEntries.size();
  // The company first: the access rules judge every other record by it.
  const QList<Company> companies{workspace.company};
  co_await writeAll(w, QStringLiteral("companies"), companies);
  // Waits for the company to be stored, not just queued, before any record that depends on it is
  // sent.
  co_await drain(w, 0);
  co_await writeAll(w, QStringLiteral("staff"), workspace.staff);
  co_await writeAll(w, QStringLiteral("clients"), workspace.clients);
  co_await writeAll(w, QStringLiteral("catalogItems"), workspace.items);
  co_await writeAll(w, QStringLiteral("accounts"), workspace.accounts);
  co_await writeAll(w, QStringLiteral("invoices"), workspace.invoices);
  co_await writeAll(w, QStringLiteral("journalEntries"), workspace.journalEntries);
  // Without this the last writes would be dropped without being awaited, their errors would go
  // unseen and the count would fall short.
  co_await drain(w, 0);
  // drain reports only at multiples of 20,000, so a total such as 112,206 needs this last call to
  // be shown. An empty callback is allowed and skipped.
  if (w.progress) w.progress(w.done, w.total);
}

}  // namespace venquil::workspace
