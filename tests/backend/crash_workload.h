// What the crash-safety writer writes, shared with the test that checks it:
// documents of company "cK", and the guest's workspace in generations whose
// every piece can be told apart, so a value joined from two writes is seen.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace venquil::test::crash {

inline const QString kCompany = QStringLiteral("cK");
inline const QString kCollection = QStringLiteral("invoices");
// Two writers may run at once, as two windows of the program do; each keeps
// to its own lane: its records' ids start with the lane's prefix and its
// guest workspace has a key of its own.
inline QString idPrefix(int lane) { return QStringLiteral("L%1-").arg(lane); }
inline QString guestKey(int lane) {
  return lane == 0 ? QStringLiteral("local_guest_backup") : QStringLiteral("local_guest_backup_%1").arg(lane);
}
inline const QString kEmail = QStringLiteral("kim@example.com");
inline const QString kPassword = QStringLiteral("secret1");

// 256 KiB and more are kept in 64 KiB pieces. Some pieces change from one
// generation to the next and some do not, so a write rewrites only a part of
// them, and the length changes, so pieces come and go at the end.
inline QByteArray guestValue(std::int64_t generation) {
  constexpr int kPiece = 64 * 1024;
  const int size = 270 * 1024 + static_cast<int>((generation * 7919) % (500 * 1024));
  QByteArray v;
  v.reserve(size + 64);
  v += "{\"generation\":" + QByteArray::number(generation) + ",\"pad\":\"";
  for (int piece = 0; v.size() < size; ++piece) {
    const std::int64_t stamp = (piece + generation) % 3 == 0 ? generation : 0;
    const QByteArray fill = "[" + QByteArray::number(piece) + ":" + QByteArray::number(stamp) + "]";
    while (v.size() < (piece + 1) * kPiece)
      v += fill;
    v.truncate((piece + 1) * kPiece);
  }
  v.truncate(size - 2);
  return v + "\"}";
}

// The generation a value claims at its start; -1 when it claims none.
inline std::int64_t generationOf(const QByteArray& value) {
  const QByteArray head = "{\"generation\":";
  if (!value.startsWith(head)) return -1;
  const qsizetype end = value.indexOf(',', head.size());
  bool ok = false;
  const std::int64_t g = value.mid(head.size(), end - head.size()).toLongLong(&ok);
  return ok ? g : -1;
}

}  // namespace venquil::test::crash
