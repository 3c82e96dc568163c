/*
 * Builds a plain-text report on one data file, from its accounts and companies to the sizes of its
 * preferences. The path is checked first, then an engine opens it in inspect mode and a single
 * runNow() job gathers the lines section by section. The companies section takes its counts out of
 * a map filled just before, and what remains there is reported as records without a company.
 * Stored texts pass through shown() before they are printed.
 */
#include "backend/embedded/data_file_report.h"

#include "backend/embedded/engine.h"

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QStringList>

#include "core/platform.h"

namespace venquil::backend::embedded {
namespace {

// Stored texts come from whoever wrote the file: control characters could
// move the cursor, retitle or clear the terminal that shows the report.
QString shown(QString text) {
  // Line breaks are control characters too, so a stored name cannot start a line of its own: "a",
  // a newline and "b" become "ab".
  text.removeIf([](QChar ch) { return ch.category() == QChar::Other_Control; });
  return text;
}

QString quoted(const QString& text) { return u'"' + shown(text) + u'"'; }

// Only a regular file is opened: SQLite would wait forever on a FIFO.
void checkRegularFile(const QString& path) {
  if (!platform::isRegularFileOrMissing(path)) {
    throw BackendError(codes::kInvalidArgument,
                       QStringLiteral("%1 is not a regular file, so it is not a data file of this program.").arg(path));
  }
}

}  // namespace

QString describeDataFile(const QString& path) {
  // Must come before the engine is built, since that opens the file. A missing file passes this
  // check and is left to the engine.
  checkRegularFile(path);
  // The engine checks the schema version and refuses files that are not ours.
  Engine engine(path, Connection::Mode::inspect);
  return engine.runNow([&](Connection& c) {
    QStringList out;
    out << QStringLiteral("Data file: %1").arg(path);

    out << QString() << QStringLiteral("Accounts:");
    {
      Statement& s = c.prepare(
          "SELECT uid, email, password_hash IS NOT NULL, google_subject IS NOT NULL, created_ms "
          "FROM accounts ORDER BY created_ms, uid");
      int n = 0;
      while (s.step()) {
        QStringList ways;
        if (s.integer(2) != 0) ways << QStringLiteral("password");
        if (s.integer(3) != 0) ways << QStringLiteral("Google");
        // One arg() call with all four texts fills the places at once, so a "%2" inside a stored
        // address is not taken for a place to fill.
        out << QStringLiteral("  %1  %2  signs in with %3  created %4")
                   .arg(shown(s.text(0)), s.isNull(1) ? QStringLiteral("(no e-mail)") : shown(s.text(1)),
                        ways.join(QStringLiteral(" and ")),
                        QDateTime::fromMSecsSinceEpoch(s.integer(4), Qt::UTC).toString(Qt::ISODate));
        ++n;
      }
      if (n == 0) out << QStringLiteral("  (none)");
    }
    {
      Statement& s = c.prepare("SELECT a.uid, a.email FROM session s JOIN accounts a ON a.uid = s.uid");
      // The join finds nothing either when the session names an account that is gone, which also
      // reads as nobody.
      out << (s.step()
                  ? QStringLiteral("Signed in: %1 %2").arg(shown(s.text(0)), s.isNull(1) ? QString() : shown(s.text(1)))
                  : QStringLiteral("Signed in: nobody"));
      s.run();
    }

    // Records per company and collection, in one pass over the index.
    QMap<QString, QMap<QString, qint64>> perCompany;
    {
      // A record without a companyId gives NULL here and is filed under the empty key.
      Statement& s = c.prepare(
          "SELECT json_extract(data, '$.companyId'), collection, count(*) FROM documents "
          "WHERE collection <> 'companies' GROUP BY 1, 2");
      while (s.step())
        perCompany[s.isNull(0) ? QString() : s.text(0)][s.text(1)] = s.integer(2);
    }
    out << QString() << QStringLiteral("Companies:");
    {
      Statement& s = c.prepare(
          "SELECT id, json_extract(data, '$.name'), json_extract(data, '$.ownerEmail'), "
          "json_extract(data, '$.ownerUid') FROM documents WHERE collection = 'companies' ORDER BY id");
      int n = 0;
      while (s.step()) {
        const QString id = s.text(0);
        QStringList counts;
        // take() also removes the entry, so after this loop the map holds only records whose
        // company has no document. With records under a and b but a company document only for a, b
        // is left for the list below. A company without records gets an empty map.
        const auto records = perCompany.take(id);
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
          counts << QStringLiteral("%1 %2").arg(shown(it.key())).arg(it.value());
        }
        out << QStringLiteral("  %1  %2  owner %3 (%4)  %5")
                   .arg(shown(id), quoted(s.text(1)), shown(s.text(2)),
                        s.isNull(3) ? QStringLiteral("no account id") : shown(s.text(3)),
                        counts.isEmpty() ? QStringLiteral("no records") : counts.join(QStringLiteral(", ")));
        ++n;
      }
      if (n == 0) out << QStringLiteral("  (none)");
    }
    if (!perCompany.isEmpty()) {
      out << QStringLiteral("Records of companies that no longer exist:");
      for (auto it = perCompany.cbegin(); it != perCompany.cend(); ++it) {
        // Only the sum over the collections is shown: 2 in one and 3 in another give "5 records".
        qint64 total = 0;
        for (const qint64 n : it.value())
          total += n;
        out << QStringLiteral("  %1  %2 records")
                   .arg(it.key().isEmpty() ? QStringLiteral("(no companyId)") : shown(it.key()))
                   .arg(total);
      }
    }

    out << QString() << QStringLiteral("Documents per collection:");
    {
      // Companies are counted here as well, unlike in the counts per company.
      Statement& s = c.prepare("SELECT collection, count(*) FROM documents GROUP BY collection ORDER BY collection");
      while (s.step())
        out << QStringLiteral("  %1  %2").arg(shown(s.text(0))).arg(s.integer(1));
    }

    // Keys and sizes only: the values hold the guest's records.
    out << QString() << QStringLiteral("Preferences:");
    {
      // Large values are kept in pieces in files of the second version on.
      Statement& t = c.prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'preference_chunks'");
      // Asked first because SQLite refuses to prepare a statement that names a missing table.
      const bool pieces = t.step();
      t.run();
      // length() counts characters in a text but bytes in a blob, hence the CAST. The pieces are
      // added to what the row itself holds: 10 bytes there and pieces of 4000 and 500 give 4510.
      // Without coalesce, a key with no pieces would get a NULL size, as sum() over no rows is
      // NULL.
      Statement& s = c.prepare(
          pieces ? "SELECT key, length(CAST(value AS BLOB)) + coalesce((SELECT sum(length(data)) FROM "
                   "preference_chunks WHERE preference_chunks.key = preferences.key), 0) FROM preferences ORDER BY key"
                 : "SELECT key, length(CAST(value AS BLOB)) FROM preferences ORDER BY key");
      int n = 0;
      while (s.step()) {
        out << QStringLiteral("  %1  (%2 bytes)").arg(shown(s.text(0))).arg(s.integer(1));
        ++n;
      }
      if (n == 0) out << QStringLiteral("  (none)");
    }
    return out.join(u'\n') + u'\n';
  });
}

}  // namespace venquil::backend::embedded
