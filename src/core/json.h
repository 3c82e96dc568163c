// The JSON layer: RapidJSON behind a few functions, and the field readers and
// writers every record uses. Record headers include only this file, which
// forward-declares RapidJSON, so most of the program never parses its headers.
#pragma once

#include <rapidjson/fwd.h>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/error_text.h"

namespace venquil::json {

// RapidJSON's own allocator hands a failed allocation on as a null pointer
// that the library then writes through: a document larger than the memory
// left would crash the program. This one throws std::bad_alloc instead, which
// parse() turns into a ParseError.
class CheckedAllocator {
 public:
  static constexpr bool kNeedFree = true;
  void* Malloc(std::size_t size);
  void* Realloc(void* original, std::size_t originalSize, std::size_t newSize);
  static void Free(void* pointer) noexcept;
};

using Allocator = rapidjson::MemoryPoolAllocator<CheckedAllocator>;
using Value = rapidjson::GenericValue<rapidjson::UTF8<char>, Allocator>;
using Document = rapidjson::GenericDocument<rapidjson::UTF8<char>, Allocator, CheckedAllocator>;

// Every failure of this layer carries a sentence a user can read after a
// prefix such as "Restore error: ".
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  [[nodiscard]] QString text() const { return errorText(*this); }
};
class ParseError : public Error {
 public:
  using Error::Error;
};
class ReadError : public Error {
 public:
  using Error::Error;
};

// Nesting deeper than this is refused while parsing: no record comes near it,
// and it keeps every recursive walk of a parsed document (writing it out,
// converting it) far from the end of the stack.
inline constexpr int kMaxDepth = 200;

// Parses untrusted text: iterative (no recursion on nesting), UTF-8 validated,
// doubles read exactly. Throws ParseError, also when the document does not
// fit in the memory left.
Document parse(std::string_view text);
// The same, with the values in `allocator` (which must outlive them), so the
// root can be moved into a larger document built in that allocator.
Document parse(std::string_view text, Allocator& allocator);

// NUL bytes a text parsed in place must have after it: a broken character at
// the very end makes the parser read that far ahead.
inline constexpr std::size_t kInPlacePadding = 4;

// The same, parsed in place: `text[0, size)` is overwritten and the
// document's texts point into it, so it must outlive the document.
// `text[size, size + kInPlacePadding)` must be NUL bytes. A large document
// takes half the copying and memory of parse().
Document parseInPlace(char* text, std::size_t size);

// Parses one small document after another (the rows of a query) into the
// same memory, by the rules of parse(): after the first few rows, parsing
// allocates next to nothing and the whole result never stands in memory.
class DocumentParser {
 public:
  DocumentParser();
  ~DocumentParser();
  DocumentParser(const DocumentParser&) = delete;
  DocumentParser& operator=(const DocumentParser&) = delete;

  // Valid until the next call. Throws ParseError.
  const Value& parse(std::string_view text);

 private:
  const Value& parseRow(std::string_view text);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One QString for every equal short text a read makes. Years of records name
// the same company, account, customer, currency and day over and over; while
// a Scope is open on a thread, the ObjectReaders there give each such text as
// the same (implicitly shared) QString instead of a fresh copy. Ids are never
// shared: each is different by design. Not thread-safe: one pool per thread.
class SharedTexts {
 public:
  SharedTexts();
  ~SharedTexts();
  SharedTexts(const SharedTexts&) = delete;
  SharedTexts& operator=(const SharedTexts&) = delete;

  // The text of `utf8`: the pool's copy when it has one.
  QString text(std::string_view utf8);

  class Scope {
   public:
    explicit Scope(SharedTexts& texts);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    SharedTexts* previous_;
  };

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Compact text, and the two-space indented form ("key": value, [] for an
// empty array). Numbers that are not finite have no JSON form and are
// written as null so the output always parses.
std::string toCompact(const Value& value);
std::string toPretty(const Value& value);

// Writes a compact JSON array one element at a time, so a long list never
// stands in memory as one document: each element is built in allocator(),
// handed to add(), written and dropped.
class CompactArrayWriter {
 public:
  CompactArrayWriter();
  ~CompactArrayWriter();
  CompactArrayWriter(const CompactArrayWriter&) = delete;
  CompactArrayWriter& operator=(const CompactArrayWriter&) = delete;

  // Valid until the next add(); everything in it is freed by add().
  Allocator& allocator();
  void add(const Value& element);
  // The array's text; the writer is spent afterwards.
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// UTF-8 of a text value, copied into the allocator.
Value textValue(const QString& text, Allocator& alloc);
Value textValue(std::string_view text, Allocator& alloc);

// Reads the members of one JSON object by the rules all records share:
// a missing key or null gives the default, a value of the wrong JSON type
// fails the whole read with a ReadError that names the key.
class ObjectReader {
 public:
  // Throws ReadError when `value` is not an object.
  explicit ObjectReader(const Value& value);

  [[nodiscard]] QString text(const char* key, const QString& fallback = {}) const;
  [[nodiscard]] std::optional<QString> optionalText(const char* key) const;
  [[nodiscard]] QString requiredText(const char* key) const;
  // A JSON integer is accepted where a real is expected.
  [[nodiscard]] double real(const char* key, double fallback = 0) const;
  [[nodiscard]] double requiredReal(const char* key) const;
  // A JSON real is refused, even a whole one such as 12.0.
  [[nodiscard]] std::int64_t integer(const char* key, std::int64_t fallback = 0) const;
  [[nodiscard]] bool flag(const char* key, bool fallback = false) const;
  // The member as it stands, or nullptr when missing or null.
  [[nodiscard]] const Value* find(const char* key) const;
  // The array under `key`, or nullptr when missing or null; throws when the
  // member is there but not an array.
  [[nodiscard]] const Value* array(const char* key) const;
  [[nodiscard]] const Value& object() const { return object_; }

 private:
  const Value& object_;
};

// Builds one JSON object, members in the order they are added. Keys must be
// string literals: the document keeps a pointer to them.
class ObjectWriter {
 public:
  // `object` is made an empty object.
  ObjectWriter(Value& object, Allocator& alloc);
  ObjectWriter& text(const char* key, const QString& value);
  ObjectWriter& optionalText(const char* key, const std::optional<QString>& value);
  ObjectWriter& real(const char* key, double value);
  ObjectWriter& integer(const char* key, std::int64_t value);
  ObjectWriter& flag(const char* key, bool value);
  ObjectWriter& value(const char* key, Value& value);  // moves `value` in
  [[nodiscard]] Allocator& allocator() { return alloc_; }

 private:
  Value& object_;
  Allocator& alloc_;
};

// Calls `read` with each element of the array under `key` (missing or null:
// no call). Every element must be an object. An error inside an element gets
// where it happened added, so the user can find it: `key "qty" is missing`
// becomes `key "qty" is missing in item 3 of "items"`.
void forEachObject(const ObjectReader& reader, const char* key, const char* noun,
                   const std::function<void(const ObjectReader&)>& read);

}  // namespace venquil::json
