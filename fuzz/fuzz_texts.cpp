// Any text through the parsers of typed and stored texts: dates, numbers,
// PINs and pictures. None may crash, and what they read must write back.
#include "core/date_time.h"
#include "core/number_text.h"
#include "core/picture.h"
#include "core/pin_hash.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace venquil;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  if (const auto value = DateTime::parse(text)) {
    const auto again = DateTime::parse(value->toIso8601());
    if (!again || !(*again == *value)) std::abort();
    (void)screenDate(*value);
    (void)editorDate(*value);
  }
  (void)documentDate(text);

  const double number = parseNumber(text);
  if (!std::isfinite(number)) std::abort();
  if (parseNumber(numberText(number)) != number) std::abort();
  (void)moneyText(number, QStringLiteral("$"));
  (void)toCents(number);

  // Only hash forms with a small count: a large one is slow by design.
  if (!text.startsWith(u"pbkdf2-sha256$") || text.section(u'$', 1, 1).size() <= 3) (void)pinMatches(text, text);
  if (text.startsWith(u"base64:")) (void)pictureBytes(text);
  return 0;
}
