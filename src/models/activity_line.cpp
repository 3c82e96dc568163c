/*
 * Makes ids for activity lines and converts the lines to and from JSON. The staff and record id
 * fields fall back to empty text when read, while the fields a line cannot be understood without
 * are required.
 */
#include "models/activity_line.h"

#include <rapidjson/document.h>
#include <QRandomGenerator>

namespace venquil {

QString newActivityId(std::int64_t ms) {
  // The random 32 bits become eight hex digits, padded with zeros, so ids made in the same
  // millisecond very likely differ: ms 1700000000000 with the random value 0xBEEF gives
  // "act1700000000000-0000beef".
  return QStringLiteral("act%1-%2").arg(ms).arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
}

ActivityLine ActivityLine::fromJson(const json::Value& object) {
  const json::ObjectReader r(object);
  return ActivityLine({
      .id = r.requiredText("id"),
      .companyId = r.requiredText("companyId"),
      .when = r.requiredText("when"),
      .serverTime = r.optionalText(kActivityServerTimeField),
      .staffId = r.text("staffId", QString()),
      .staffName = r.text("staffName", QString()),
      .action = r.requiredText("action"),
      .kind = r.requiredText("kind"),
      .recordId = r.text("recordId", QString()),
      .summary = r.requiredText("summary"),
  });
}

json::Value ActivityLine::toJson(json::Allocator& alloc) const {
  json::Value v;
  json::ObjectWriter writer(v, alloc);
  writer.text("id", f_.id)
      .text("companyId", f_.companyId)
      .text("when", f_.when)
      .text("staffId", f_.staffId)
      .text("staffName", f_.staffName)
      .text("action", f_.action)
      .text("kind", f_.kind)
      .text("recordId", f_.recordId)
      .text("summary", f_.summary);
  // Left out until the database has set it: a line is written without it.
  if (f_.serverTime) writer.text(kActivityServerTimeField, *f_.serverTime);
  return v;
}

}  // namespace venquil
