#include "backend/embedded/preferences.h"

#include "backend/embedded/engine.h"

#include <string_view>
#include <vector>

namespace venquil::backend::embedded {
namespace {

// Values from this size on are kept in pieces of kPieceBytes (the guest's
// workspace runs to megabytes and changes a little at a time, mostly near its
// end); smaller ones stay in their row.
constexpr std::size_t kPieceBytes = 64 * 1024;
constexpr std::size_t kPiecesFrom = 4 * kPieceBytes;

std::string_view view(const QByteArray& bytes) { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }

// Writes the pieces of `bytes` that differ from the stored ones and drops
// those past its end; empty bytes drop them all.
void writePieces(Connection& c, const QString& key, std::string_view bytes) {
  const std::size_t count = (bytes.size() + kPieceBytes - 1) / kPieceBytes;
  std::vector<bool> same(count, false);
  {
    Statement& s = c.prepare("SELECT seq, data FROM preference_chunks WHERE key = ?1 ORDER BY seq");
    s.bind(1, key);
    while (s.step()) {
      const std::int64_t seq = s.integer(0);
      if (seq < 0 || static_cast<std::size_t>(seq) >= count) continue;
      const std::size_t at = static_cast<std::size_t>(seq) * kPieceBytes;
      same[static_cast<std::size_t>(seq)] = s.blob(1) == bytes.substr(at, kPieceBytes);
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (same[i]) continue;
    c.prepare("INSERT OR REPLACE INTO preference_chunks(key, seq, data) VALUES (?1, ?2, ?3)")
        .bind(1, key)
        .bind(2, static_cast<std::int64_t>(i))
        .bindBlob(3, bytes.substr(i * kPieceBytes, kPieceBytes))
        .run();
  }
  c.prepare("DELETE FROM preference_chunks WHERE key = ?1 AND seq >= ?2")
      .bind(1, key)
      .bind(2, static_cast<std::int64_t>(count))
      .run();
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> EmbeddedPreferencesStore::bytes(QString key) {
  const bool pieces = engine_.hasPreferenceChunks();
  auto work = [key, pieces](Connection& c) -> std::optional<QByteArray> {
    // The row and its pieces from one commit: another window may switch the
    // value between the two reads.
    ReadTransaction transaction(c);
    Statement& s = c.prepare("SELECT value FROM preferences WHERE key = ?1");
    s.bind(1, key);
    if (!s.step()) return std::nullopt;
    const std::string_view row = s.utf8(0);
    QByteArray v(row.data(), static_cast<qsizetype>(row.size()));
    s.run();
    if (!pieces || !v.isEmpty()) return v;
    Statement& p = c.prepare("SELECT seq, data FROM preference_chunks WHERE key = ?1 ORDER BY seq");
    p.bind(1, key);
    std::int64_t count = 0;
    bool fits = true;
    while (p.step()) {
      const std::string_view piece = p.blob(1);
      // Every piece in its place and full but the last, so a lost piece is
      // never read as a shorter value.
      fits = fits && p.integer(0) == count && v.size() == count * static_cast<qsizetype>(kPieceBytes) &&
             !piece.empty() && piece.size() <= kPieceBytes;
      ++count;
      v.append(piece.data(), static_cast<qsizetype>(piece.size()));
    }
    // None at all is the empty value; pieces start at kPiecesFrom bytes.
    if (count > 0 && (!fits || static_cast<std::size_t>(v.size()) < kPiecesFrom)) {
      throw BackendError(codes::kDataLoss,
                         QStringLiteral("The stored value of \"%1\" is damaged: pieces of it are missing.").arg(key));
    }
    return v;
  };
  co_return co_await engine_.run(std::move(work));
}

QCoro::Task<> EmbeddedPreferencesStore::setBytes(QString key, QByteArray value) {
  const bool pieces = engine_.hasPreferenceChunks();
  auto work = [key, value = std::move(value), pieces](Connection& c) {
    const std::string_view bytes = view(value);
    Transaction transaction(c);
    const bool inPieces = pieces && bytes.size() >= kPiecesFrom;
    c.prepare(
         "INSERT INTO preferences(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bind(1, key)
        // "" (never NULL: the column requires a text) marks a value kept in pieces.
        .bind(2, inPieces ? std::string_view("", 0) : bytes)
        .run();
    if (pieces) writePieces(c, key, inPieces ? bytes : std::string_view());
    transaction.commit();
  };
  co_await engine_.run(std::move(work));
}

QCoro::Task<> EmbeddedPreferencesStore::remove(QString key) {
  const bool pieces = engine_.hasPreferenceChunks();
  auto work = [key, pieces](Connection& c) {
    Transaction transaction(c);
    c.prepare("DELETE FROM preferences WHERE key = ?1").bind(1, key).run();
    if (pieces) c.prepare("DELETE FROM preference_chunks WHERE key = ?1").bind(1, key).run();
    transaction.commit();
  };
  co_await engine_.run(std::move(work));
}

}  // namespace venquil::backend::embedded
