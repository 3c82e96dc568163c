#include "core/json.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace venquil::json {

void* CheckedAllocator::Malloc(std::size_t size) {
  if (size == 0) return nullptr;
  void* p = std::malloc(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* CheckedAllocator::Realloc(void* original, std::size_t /*originalSize*/, std::size_t newSize) {
  if (newSize == 0) {
    std::free(original);
    return nullptr;
  }
  void* p = std::realloc(original, newSize);
  if (p == nullptr) throw std::bad_alloc();  // `original` stays with its owner, who frees it
  return p;
}

void CheckedAllocator::Free(void* pointer) noexcept { std::free(pointer); }

namespace {

constexpr const char* kNoMemory = "the JSON text is too large for the memory left";

// The reader's and the writers' working memory fails the same way.
using Reader = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, CheckedAllocator>;
using StringBuffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, CheckedAllocator>;
using CompactWriter = rapidjson::Writer<StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, CheckedAllocator>;
using PrettyWriter = rapidjson::PrettyWriter<StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, CheckedAllocator>;

// Numbers arrive as their text and are converted here: from_chars rounds
// every decimal correctly, where RapidJSON 1.1's own conversion trips over
// inputs such as 0e-244.
constexpr unsigned kParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
// For the many small documents of a query: the depth-limited handler below
// stops the recursive parser at kMaxDepth levels, so its stack stays small,
// and it is a third faster than the iterative one. Text of ASCII bytes only
// needs no encoding check (escapes are checked as they are decoded).
constexpr unsigned kRowFlags = rapidjson::kParseNumbersAsStringsFlag;
constexpr unsigned kRowFlagsValidated = kRowFlags | rapidjson::kParseValidateEncodingFlag;

bool isAscii(std::string_view text) {
  unsigned char any = 0;
  for (const char c : text)
    any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

enum class NumberResult { Ok, TooLarge };

// Decimal digits before the point plus the exponent: below zero the number
// is too small for a double (zero), otherwise too large for one.
long long decimalMagnitude(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  const std::size_t point = mantissa.find('.');
  const auto intDigits = static_cast<long long>(point == std::string_view::npos ? mantissa.size() : point);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    // Saturate: an exponent hundreds of digits long is still only large or small.
    for (const char c : digits)
      exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
    if (negative) exponent = -exponent;
  }
  return intDigits + exponent;
}

// A JSON number's text as the value it stands for: an integer when it has no
// fraction or exponent and fits 64 bits, a double otherwise.
NumberResult convertNumber(std::string_view text, Document& doc) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (text.find_first_of(".eE") == std::string_view::npos) {
    std::int64_t i = 0;
    if (auto [p, ec] = std::from_chars(first, last, i); ec == std::errc() && p == last) {
      doc.Int64(i);
      return NumberResult::Ok;
    }
    std::uint64_t u = 0;
    if (auto [p, ec] = std::from_chars(first, last, u); ec == std::errc() && p == last) {
      doc.Uint64(u);
      return NumberResult::Ok;
    }
  }
  double d = 0;
  const auto [p, ec] = std::from_chars(first, last, d);
  if (ec == std::errc::result_out_of_range && decimalMagnitude(text) < 0) {
    doc.Double(text[0] == '-' ? -0.0 : 0.0);
    return NumberResult::Ok;
  }
  if (ec != std::errc() || p != last) return NumberResult::TooLarge;  // the reader has checked the grammar
  doc.Double(d);
  return NumberResult::Ok;
}

// Forwards SAX events to the document while counting how deep they go.
class DepthLimitedHandler {
 public:
  // `checkHalves` false: the caller knows the text cannot make half a
  // character (see parseStream).
  DepthLimitedHandler(Document& doc, bool checkHalves) : doc_(doc), checkHalves_(checkHalves) {}
  bool Null() { return doc_.Null(); }
  bool Bool(bool b) { return doc_.Bool(b); }
  bool Int(int i) { return doc_.Int(i); }
  bool Uint(unsigned u) { return doc_.Uint(u); }
  bool Int64(int64_t i) { return doc_.Int64(i); }
  bool Uint64(uint64_t u) { return doc_.Uint64(u); }
  bool Double(double d) { return doc_.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool /*copy*/) {
    if (convertNumber({s, n}, doc_) == NumberResult::Ok) return true;
    tooLarge_ = true;
    return false;
  }
  bool String(const char* s, rapidjson::SizeType n, bool copy) {
    return wholeCharacters(s, n) && doc_.String(s, n, copy);
  }
  bool StartObject() { return enter() && doc_.StartObject(); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return wholeCharacters(s, n) && doc_.Key(s, n, copy); }
  bool EndObject(rapidjson::SizeType n) {
    --depth_;
    return doc_.EndObject(n);
  }
  bool StartArray() { return enter() && doc_.StartArray(); }
  bool EndArray(rapidjson::SizeType n) {
    --depth_;
    return doc_.EndArray(n);
  }
  [[nodiscard]] bool tooDeep() const { return tooDeep_; }
  [[nodiscard]] bool tooLarge() const { return tooLarge_; }
  [[nodiscard]] bool halfCharacter() const { return halfCharacter_; }

 private:
  bool enter() {
    if (++depth_ > kMaxDepth) {
      tooDeep_ = true;
      return false;
    }
    return true;
  }
  Document& doc_;
  bool checkHalves_;
  int depth_ = 0;
  bool tooDeep_ = false;
  bool tooLarge_ = false;
  bool halfCharacter_ = false;

  // RapidJSON lets a lone "\\uDC00" escape through as the UTF-8 form of a
  // surrogate (ED B0 80), which is no character at all: written out again it
  // would make a document nothing can read.
  bool wholeCharacters(const char* s, rapidjson::SizeType n) {
    if (!checkHalves_) return true;
    for (rapidjson::SizeType i = 0; i + 1 < n; ++i) {
      if (static_cast<unsigned char>(s[i]) == 0xED && static_cast<unsigned char>(s[i + 1]) >= 0xA0) {
        halfCharacter_ = true;
        return false;
      }
    }
    return true;
  }
};

// Writers refuse NaN and infinity and would leave half a document behind;
// this filter turns them into null first.
template <typename Writer>
class FiniteNumbers : public Writer {
 public:
  using Writer::Writer;
  bool Double(double d) { return std::isfinite(d) ? Writer::Double(d) : Writer::Null(); }
};

template <typename Writer>
std::string write(const Value& value) {
  try {
    StringBuffer buffer;
    FiniteNumbers<Writer> writer(buffer);
    if constexpr (!std::is_same_v<Writer, CompactWriter>) {
      writer.SetIndent(' ', 2);
    }
    value.Accept(writer);
    return {buffer.GetString(), buffer.GetSize()};
  } catch (const std::bad_alloc&) {
    throw Error("there is not enough memory to write the JSON text");
  }
}

std::string quoted(const char* key) { return std::string("key \"") + key + "\""; }

[[noreturn]] void wrongType(const char* key, const char* expected) {
  throw ReadError(quoted(key) + " must be " + expected);
}

thread_local SharedTexts* currentTexts = nullptr;

QString toQString(const Value& v) {
  return QString::fromUtf8(v.GetString(), static_cast<qsizetype>(v.GetStringLength()));
}

// A text member: shared through the thread's pool unless it is the id.
QString memberText(const char* key, const Value& v) {
  const bool isId = key[0] == 'i' && key[1] == 'd' && key[2] == '\0';
  if (currentTexts == nullptr || isId) return toQString(v);
  return currentTexts->text({v.GetString(), v.GetStringLength()});
}

// `checkHalves` false only for text that cannot make half a character: ASCII
// without a single backslash.
template <unsigned Flags, typename Stream>
void parseStream(Reader& reader, Document& doc, Stream& stream, bool checkHalves = true) {
  bool tooDeep = false;
  bool tooLarge = false;
  bool halfCharacter = false;
  auto generate = [&](Document& d) {
    DepthLimitedHandler handler(d, checkHalves);
    reader.Parse<Flags>(stream, handler);
    tooDeep = handler.tooDeep();
    tooLarge = handler.tooLarge();
    halfCharacter = handler.halfCharacter();
    return !reader.HasParseError();
  };
  try {
    doc.Populate(generate);
  } catch (const std::bad_alloc&) {
    throw ParseError(kNoMemory);
  }
  if (tooDeep) {
    throw ParseError("the JSON text is nested more than " + std::to_string(kMaxDepth) + " levels deep");
  }
  if (halfCharacter) {
    throw ParseError("the text is not valid JSON (a \\u escape names half of a surrogate pair. At byte " +
                     std::to_string(reader.GetErrorOffset()) + ".)");
  }
  if (tooLarge) {
    throw ParseError("the JSON text holds a number too large to be stored (at byte " +
                     std::to_string(reader.GetErrorOffset()) + ")");
  }
  if (reader.HasParseError()) {
    throw ParseError(std::string("the text is not valid JSON (") +
                     rapidjson::GetParseError_En(reader.GetParseErrorCode()) + " At byte " +
                     std::to_string(reader.GetErrorOffset()) + ".)");
  }
}

// The stream reads a NUL byte as the end of the text: text that goes on
// after one is no JSON, not the JSON before it.
void checkNoNulAfterRoot(const rapidjson::MemoryStream& stream, std::string_view text) {
  if (stream.Tell() != text.size()) {
    throw ParseError("the text is not valid JSON (a NUL byte at byte " + std::to_string(stream.Tell()) + ".)");
  }
}

void parseInto(Document& doc, std::string_view text) {
  rapidjson::MemoryStream stream(text.data(), text.size());
  Reader reader;
  parseStream<kParseFlags>(reader, doc, stream);
  checkNoNulAfterRoot(stream, text);
}

}  // namespace

struct DocumentParser::Impl {
  // Most rows fit in this first block, which the allocator keeps across
  // Clear().
  std::array<char, 64 * 1024> firstBlock{};
  Allocator allocator{firstBlock.data(), firstBlock.size()};
  Document doc{&allocator};
  // Kept across rows, with their working memory.
  Reader reader;
  std::string buffer;
};

DocumentParser::DocumentParser() : impl_(std::make_unique<Impl>()) {}

DocumentParser::~DocumentParser() = default;

const Value& DocumentParser::parse(std::string_view text) {
  try {
    return parseRow(text);
  } catch (const std::bad_alloc&) {
    throw ParseError(kNoMemory);
  }
}

const Value& DocumentParser::parseRow(std::string_view text) {
  // The last row's values lived in the pool; Populate() overwrites the root
  // without reading them.
  impl_->allocator.Clear();
  // Parsed in place in a copy: texts and numbers are then read where they
  // stand instead of being copied again one by one. The in-place stream ends
  // at a NUL, so text holding one takes the copying path, which refuses it.
  const bool ascii = isAscii(text);
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    parseStream<kRowFlagsValidated>(impl_->reader, impl_->doc, stream);
    checkNoNulAfterRoot(stream, text);
    return impl_->doc;
  }
  impl_->buffer.assign(text);
  impl_->buffer.append(kInPlacePadding, '\0');
  rapidjson::InsituStringStream stream(impl_->buffer.data());
  if (ascii) {
    const bool escapes = std::memchr(text.data(), '\\', text.size()) != nullptr;
    parseStream<kRowFlags | rapidjson::kParseInsituFlag>(impl_->reader, impl_->doc, stream, escapes);
  } else {
    parseStream<kRowFlagsValidated | rapidjson::kParseInsituFlag>(impl_->reader, impl_->doc, stream);
  }
  return impl_->doc;
}

struct SharedTexts::Impl {
  // Longer texts (addresses, notes) rarely repeat. The cap keeps the table
  // small enough to stay in the processor's cache: the texts that repeat
  // most (company, accounts, currency, customers) come early and stay
  // shared; once it is full, a new text is simply copied.
  static constexpr std::size_t kMaxLength = 64;
  static constexpr std::size_t kMaxEntries = 4096;
  // Open addressing at most half full: a lookup is one or two probes in one
  // flat array, where a node-based map chased a pointer per step.
  static constexpr std::size_t kSlots = kMaxEntries * 2;
  static constexpr std::size_t kBlockSize = 64 * 1024;

  struct Slot {
    std::uint64_t hash = 0;
    const char* key = nullptr;  // nullptr: free
    std::uint32_t length = 0;
    QString text;
  };

  std::vector<Slot> slots = std::vector<Slot>(kSlots);
  std::size_t used = 0;
  std::vector<std::unique_ptr<char[]>> blocks;
  std::size_t blockUsed = 0;

  // Eight bytes a step, then mixed so that the low bits (the slot) depend
  // on every byte.
  static std::uint64_t hashOf(std::string_view text) {
    constexpr std::uint64_t kMul = 0xff51afd7ed558ccdULL;
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, 8);
      h = (h ^ word) * kMul;
      h ^= h >> 32;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, text.data() + i, text.size() - i);
    h = (h ^ tail) * kMul;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
  }

  const char* keep(std::string_view utf8) {
    if (blocks.empty() || blockUsed + utf8.size() > kBlockSize) {
      blocks.push_back(std::make_unique<char[]>(kBlockSize));
      blockUsed = 0;
    }
    char* at = blocks.back().get() + blockUsed;
    std::memcpy(at, utf8.data(), utf8.size());
    blockUsed += utf8.size();
    return at;
  }
};

SharedTexts::SharedTexts() : impl_(std::make_unique<Impl>()) {}

SharedTexts::~SharedTexts() = default;

QString SharedTexts::text(std::string_view utf8) {
  const auto fresh = [utf8] { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); };
  if (utf8.empty() || utf8.size() > Impl::kMaxLength) return fresh();
  const std::uint64_t hash = Impl::hashOf(utf8);
  std::size_t i = hash & (Impl::kSlots - 1);
  for (;; i = (i + 1) & (Impl::kSlots - 1)) {
    Impl::Slot& slot = impl_->slots[i];
    if (slot.key == nullptr) break;
    if (slot.hash == hash && slot.length == utf8.size() && std::memcmp(slot.key, utf8.data(), utf8.size()) == 0) {
      return slot.text;
    }
  }
  if (impl_->used >= Impl::kMaxEntries) return fresh();
  Impl::Slot& slot = impl_->slots[i];
  slot.hash = hash;
  slot.key = impl_->keep(utf8);
  slot.length = static_cast<std::uint32_t>(utf8.size());
  slot.text = fresh();
  ++impl_->used;
  return slot.text;
}

SharedTexts::Scope::Scope(SharedTexts& texts) : previous_(currentTexts) { currentTexts = &texts; }

SharedTexts::Scope::~Scope() { currentTexts = previous_; }

Document parse(std::string_view text) {
  try {
    Document doc;
    parseInto(doc, text);
    return doc;
  } catch (const std::bad_alloc&) {
    throw ParseError(kNoMemory);
  }
}

Document parseInPlace(char* text, std::size_t size) {
  for (std::size_t i = 0; i < kInPlacePadding; ++i) {
    if (text[size + i] != '\0') throw std::logic_error("parseInPlace: the text is not padded with NUL bytes");
  }
  // The in-place stream ends at a NUL byte; JSON has no place for a raw one.
  if (const void* nul = std::memchr(text, '\0', size)) {
    throw ParseError("the text is not valid JSON (a NUL byte at byte " +
                     std::to_string(static_cast<const char*>(nul) - text) + ".)");
  }
  try {
    Document doc;
    rapidjson::InsituStringStream stream(text);
    Reader reader;
    parseStream<kParseFlags | rapidjson::kParseInsituFlag>(reader, doc, stream);
    return doc;
  } catch (const std::bad_alloc&) {
    throw ParseError(kNoMemory);
  }
}

Document parse(std::string_view text, Allocator& allocator) {
  try {
    Document doc(&allocator);
    parseInto(doc, text);
    return doc;
  } catch (const std::bad_alloc&) {
    throw ParseError(kNoMemory);
  }
}

std::string toCompact(const Value& value) { return write<CompactWriter>(value); }

std::string toPretty(const Value& value) { return write<PrettyWriter>(value); }

struct CompactArrayWriter::Impl {
  // Most records fit in this first block, which the allocator keeps across
  // Clear(): building one element after another allocates nothing.
  std::array<char, 16 * 1024> firstBlock{};
  Allocator allocator{firstBlock.data(), firstBlock.size()};
  StringBuffer buffer;
  FiniteNumbers<CompactWriter> writer{buffer};
};

CompactArrayWriter::CompactArrayWriter() : impl_(std::make_unique<Impl>()) { impl_->writer.StartArray(); }

CompactArrayWriter::~CompactArrayWriter() = default;

Allocator& CompactArrayWriter::allocator() { return impl_->allocator; }

void CompactArrayWriter::add(const Value& element) {
  element.Accept(impl_->writer);
  impl_->allocator.Clear();
}

std::string CompactArrayWriter::finish() {
  impl_->writer.EndArray();
  return {impl_->buffer.GetString(), impl_->buffer.GetSize()};
}

Value textValue(const QString& text, Allocator& alloc) {
  // Most record texts are ASCII: narrow them straight into the document's
  // pool instead of going through a temporary UTF-8 array for each.
  const qsizetype n = text.size();
  const QChar* utf16 = text.constData();
  qsizetype i = 0;
  while (i < n && utf16[i].unicode() < 0x80)
    ++i;
  if (i == n) {
    auto* bytes = static_cast<char*>(alloc.Malloc(static_cast<std::size_t>(n) + 1));
    for (qsizetype k = 0; k < n; ++k)
      bytes[k] = static_cast<char>(utf16[k].unicode());
    bytes[n] = '\0';
    Value v;
    v.SetString(rapidjson::StringRef(bytes, static_cast<rapidjson::SizeType>(n)));
    return v;
  }
  const QByteArray utf8 = text.toUtf8();
  return {utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()), alloc};
}

Value textValue(std::string_view text, Allocator& alloc) {
  return {text.data(), static_cast<rapidjson::SizeType>(text.size()), alloc};
}

// ---- ObjectReader ----

ObjectReader::ObjectReader(const Value& value) : object_(value) {
  if (!value.IsObject()) throw ReadError("a record must be a JSON object");
}

const Value* ObjectReader::find(const char* key) const {
  const auto it = object_.FindMember(key);
  if (it == object_.MemberEnd() || it->value.IsNull()) return nullptr;
  return &it->value;
}

QString ObjectReader::text(const char* key, const QString& fallback) const {
  const Value* v = find(key);
  if (v == nullptr) return fallback;
  if (!v->IsString()) wrongType(key, "text");
  return memberText(key, *v);
}

std::optional<QString> ObjectReader::optionalText(const char* key) const {
  const Value* v = find(key);
  if (v == nullptr) return std::nullopt;
  if (!v->IsString()) wrongType(key, "text");
  return memberText(key, *v);
}

QString ObjectReader::requiredText(const char* key) const {
  const Value* v = find(key);
  if (v == nullptr) throw ReadError(quoted(key) + " is missing");
  if (!v->IsString()) wrongType(key, "text");
  return memberText(key, *v);
}

double ObjectReader::real(const char* key, double fallback) const {
  const Value* v = find(key);
  if (v == nullptr) return fallback;
  if (!v->IsNumber()) wrongType(key, "a number");
  return v->GetDouble();
}

double ObjectReader::requiredReal(const char* key) const {
  const Value* v = find(key);
  if (v == nullptr) throw ReadError(quoted(key) + " is missing");
  if (!v->IsNumber()) wrongType(key, "a number");
  return v->GetDouble();
}

std::int64_t ObjectReader::integer(const char* key, std::int64_t fallback) const {
  const Value* v = find(key);
  if (v == nullptr) return fallback;
  // IsInt64 is false for reals and for integers beyond the 64-bit range.
  if (!v->IsInt64()) wrongType(key, "an integer");
  return v->GetInt64();
}

bool ObjectReader::flag(const char* key, bool fallback) const {
  const Value* v = find(key);
  if (v == nullptr) return fallback;
  if (!v->IsBool()) wrongType(key, "true or false");
  return v->GetBool();
}

const Value* ObjectReader::array(const char* key) const {
  const Value* v = find(key);
  if (v != nullptr && !v->IsArray()) wrongType(key, "a list");
  return v;
}

void forEachObject(const ObjectReader& reader, const char* key, const char* noun,
                   const std::function<void(const ObjectReader&)>& read) {
  const Value* list = reader.array(key);
  if (list == nullptr) return;
  std::size_t index = 0;
  for (const Value& element : list->GetArray()) {
    ++index;
    if (!element.IsObject()) {
      throw ReadError(std::string(noun) + " " + std::to_string(index) + " of " + quoted(key) + " must be an object");
    }
    try {
      read(ObjectReader(element));
    } catch (const ReadError& e) {
      throw ReadError(e.what() + std::string(" in ") + noun + " " + std::to_string(index) + " of \"" + key + "\"");
    }
  }
}

// ---- ObjectWriter ----

ObjectWriter::ObjectWriter(Value& object, Allocator& alloc) : object_(object), alloc_(alloc) { object_.SetObject(); }

ObjectWriter& ObjectWriter::text(const char* key, const QString& value) {
  object_.AddMember(rapidjson::StringRef(key), textValue(value, alloc_), alloc_);
  return *this;
}

ObjectWriter& ObjectWriter::optionalText(const char* key, const std::optional<QString>& value) {
  if (value) return text(key, *value);
  object_.AddMember(rapidjson::StringRef(key), Value(), alloc_);
  return *this;
}

ObjectWriter& ObjectWriter::real(const char* key, double value) {
  Value v;
  if (std::isfinite(value)) v.SetDouble(value);
  object_.AddMember(rapidjson::StringRef(key), v, alloc_);
  return *this;
}

ObjectWriter& ObjectWriter::integer(const char* key, std::int64_t value) {
  object_.AddMember(rapidjson::StringRef(key), Value(static_cast<int64_t>(value)), alloc_);
  return *this;
}

ObjectWriter& ObjectWriter::flag(const char* key, bool value) {
  object_.AddMember(rapidjson::StringRef(key), Value(value), alloc_);
  return *this;
}

ObjectWriter& ObjectWriter::value(const char* key, Value& value) {
  object_.AddMember(rapidjson::StringRef(key), value, alloc_);
  return *this;
}

}  // namespace venquil::json
