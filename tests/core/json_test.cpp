#include "core/json.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace venquil::json {
namespace {

TEST(Json, ParseKeepsIntegersAndRealsApartAndRealsExact) {
  const Document doc =
      parse(R"({"i": 12, "r": 12.0, "big": 9007199254740993, "d": 0.1, "e": 1e2, "pair": "\ud83d\ude00"})");
  EXPECT_STREQ(doc["pair"].GetString(), "\xF0\x9F\x98\x80");  // a whole pair is one character
  EXPECT_TRUE(doc["i"].IsInt64());
  EXPECT_FALSE(doc["r"].IsInt64());
  EXPECT_EQ(doc["big"].GetInt64(), 9007199254740993);
  EXPECT_EQ(doc["d"].GetDouble(), 0.1);
  EXPECT_TRUE(doc["e"].IsDouble());
}

TEST(Json, NumbersAreReadExactlyAtTheEdges) {
  const Document doc =
      parse(R"([0e-244, -0, 9223372036854775807, 9223372036854775808, 18446744073709551616, 1e-400, -1e-400,)"
            R"( 4.9e-324, 1.7976931348623157e308, 0.30000000000000004, 123456789012345678901234567890])");
  EXPECT_EQ(doc[0].GetDouble(), 0.0);
  EXPECT_TRUE(doc[1].IsInt64());
  EXPECT_EQ(doc[2].GetInt64(), INT64_MAX);
  EXPECT_TRUE(doc[3].IsUint64());
  EXPECT_FALSE(doc[3].IsInt64());
  EXPECT_EQ(doc[4].GetDouble(), 18446744073709551616.0);
  EXPECT_EQ(doc[5].GetDouble(), 0.0);
  EXPECT_TRUE(std::signbit(doc[6].GetDouble()));
  EXPECT_EQ(doc[7].GetDouble(), 4.9e-324);
  EXPECT_EQ(doc[8].GetDouble(), 1.7976931348623157e308);
  EXPECT_EQ(doc[9].GetDouble(), 0.1 + 0.2);
  EXPECT_EQ(doc[10].GetDouble(), 1.2345678901234568e29);
  // A double has no value for these.
  for (const char* tooLarge : {"[1, 1e400]", "-1e309", "[1e1000000000000]"}) {
    EXPECT_THROW(parse(tooLarge), ParseError) << tooLarge;
  }
}

// Every way in: one document, copied or in place, and one small document
// after another (the rows of a query), which takes another path through the
// parser.
struct Parser {
  const char* name;
  std::function<void(std::string_view)> parse;
};
std::vector<Parser> parsers() {
  auto rows = std::make_shared<DocumentParser>();
  return {{"parse", [](std::string_view text) { (void)json::parse(text); }},
          {"parseInPlace",
           [](std::string_view text) {
             std::string copy(text);
             copy.append(kInPlacePadding, '\0');
             (void)json::parseInPlace(copy.data(), text.size());
           }},
          {"DocumentParser", [rows](std::string_view text) { (void)rows->parse(text); }}};
}

TEST(Json, RefusesBadTextWithAReadableReason) {
  struct Case {
    const char* text;
    const char* reasonPart;
  };
  const Case cases[] = {
      {"", "not valid JSON"},
      {"{\"a\": 1,}", "not valid JSON"},
      {"{} {}", "not valid JSON"},
      {"\"\xC3\x28\"", "not valid JSON"},  // broken UTF-8
      {"[1, 2", "not valid JSON"},
      {"NaN", "not valid JSON"},
      {R"("\udc00")", "half of a surrogate pair"},  // a lone low surrogate
      {R"({"\udfff x": 1})", "half of a surrogate pair"},
      {R"("\ud800")", "not valid JSON"},                // a lone high surrogate
      {"{\"a\": \"\xC3\x28\"}", "not valid JSON"},      // broken UTF-8 inside a document
      {"{\"a\": \"\xED\xB0\x80\"}", "not valid JSON"},  // a surrogate written as raw UTF-8
      {"{\"a\": 1e400}", "too big"},
      // A character broken off at the very end: the parser must not read past the text.
      {"\"abc\xF3", "not valid JSON"},
      {"{\"a\": \"\xF0\x9F", "not valid JSON"},
  };
  for (const Parser& p : parsers()) {
    for (const Case& c : cases) {
      try {
        p.parse(c.text);
        ADD_FAILURE() << p.name << " accepted: " << c.text;
      } catch (const ParseError& e) {
        EXPECT_NE(std::string(e.what()).find(c.reasonPart), std::string::npos) << p.name << ": " << e.what();
      }
    }
  }
}

TEST(Json, DocumentParserReadsRowAfterRowAfterAFailure) {
  DocumentParser rows;
  EXPECT_EQ(rows.parse(R"({"a": 1, "t": "caf\u00e9"})")["t"].GetString(), std::string("caf\xC3\xA9"));
  EXPECT_THROW(rows.parse(R"({"a": )"), ParseError);
  const Value& next = rows.parse("{\"b\": 2.5, \"t\": \"\xC3\xA9t\xC3\xA9\"}");
  EXPECT_FALSE(next.HasMember("a"));
  EXPECT_EQ(next["b"].GetDouble(), 2.5);
  EXPECT_EQ(next["t"].GetString(), std::string("\xC3\xA9t\xC3\xA9"));
  // An escaped NUL is a character of the text; a raw one is no JSON at all,
  // and must not end the row early.
  EXPECT_EQ(rows.parse(R"({"t": "a\u0000b"})")["t"].GetStringLength(), 3u);
  using namespace std::string_literals;
  for (const Parser& p : parsers()) {
    EXPECT_THROW(p.parse("{\"t\": 1}\0{\"u\": 2}"s), ParseError) << p.name;
    EXPECT_THROW(p.parse("{\"t\": 1}\0"s), ParseError) << p.name;
    EXPECT_THROW(p.parse("{\"t\": \"a\0b\"}"s), ParseError) << p.name;
  }
  // A row larger than the reused first block.
  const std::string large = R"({"t": ")" + std::string(200'000, 'x') + R"("})";
  EXPECT_EQ(rows.parse(large)["t"].GetStringLength(), 200'000u);
}

TEST(Json, SharedTextsGiveEqualShortTextsOneCopyButNeverIds) {
  const Document doc = parse(R"({"id": "x1", "companyId": "x1", "name": "Acme", "empty": "", "long": ")" +
                             std::string(100, 'a') + R"("})");
  const Document other = parse(R"({"id": "x1", "companyId": "x1", "name": "Acme", "empty": "", "long": ")" +
                               std::string(100, 'a') + R"("})");
  const ObjectReader a(doc);
  const ObjectReader b(other);
  // Without a pool, every read makes its own copy.
  EXPECT_NE(a.text("name").constData(), b.text("name").constData());
  SharedTexts texts;
  {
    const SharedTexts::Scope scope(texts);
    EXPECT_EQ(a.text("name").constData(), b.requiredText("name").constData());
    EXPECT_EQ(a.text("companyId").constData(), b.optionalText("companyId")->constData());
    EXPECT_NE(a.text("id").constData(), b.text("id").constData());
    EXPECT_NE(a.text("long").constData(), b.text("long").constData());
    EXPECT_EQ(a.text("long"), QString(100, u'a'));
    EXPECT_TRUE(a.text("empty").isEmpty());
    EXPECT_EQ(a.text("name"), u"Acme");
  }
  // The scope is over: copies again.
  EXPECT_NE(a.text("name").constData(), b.text("name").constData());
}

TEST(Json, DeepNestingIsRefusedWithoutTouchingTheStack) {
  // A million levels would overflow any recursive parser.
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  const std::string deepObjects = [] {
    std::string s;
    for (int i = 0; i < 100'000; ++i)
      s += "{\"a\":";
    return s + "1" + std::string(100'000, '}');
  }();
  // The limit itself still parses. (The row parser recurses, but no further
  // than the limit.)
  const std::string atLimit = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  for (const Parser& p : parsers()) {
    EXPECT_THROW(p.parse(deep), ParseError) << p.name;
    EXPECT_THROW(p.parse(deepObjects), ParseError) << p.name;
    EXPECT_NO_THROW(p.parse(atLimit)) << p.name;
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define VENQUIL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VENQUIL_ASAN 1
#endif
#endif

// A text whose document needs more memory than is left is a ParseError, for
// each parser, never a write through a failed allocation. The memory left is
// made small in a child process with an address-space limit.
TEST(Json, ADocumentLargerThanTheMemoryLeftIsAnErrorNotACrash) {
#ifdef VENQUIL_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit leaves";
#else
  // Eight million empty arrays: 24 MB of text, several times that parsed.
  std::string text = "[";
  text.reserve(24u << 20);
  for (int i = 0; i < 8'000'000; ++i)
    text += "[],";
  text += "[]]";
  // Copies made here, before the limit: only the parsers' own memory counts.
  std::string padded = text;
  padded.append(kInPlacePadding, '\0');
  DocumentParser rows;
  const std::pair<const char*, std::function<void()> > parsers[] = {
      {"parse", [&] { (void)json::parse(text); }},
      {"parseInPlace", [&] { (void)json::parseInPlace(padded.data(), text.size()); }},
      {"DocumentParser", [&] { (void)rows.parse(text); }},
  };
  for (const auto& [name, parse] : parsers) {
    SCOPED_TRACE(name);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // What is mapped now and 64 MB more.
      QFile statm(QStringLiteral("/proc/self/statm"));
      statm.open(QIODevice::ReadOnly);
      const rlim_t mapped = statm.readAll().split(' ').value(0).toULongLong() * static_cast<rlim_t>(getpagesize());
      const rlimit limit{.rlim_cur = mapped + (64u << 20), .rlim_max = RLIM_INFINITY};
      setrlimit(RLIMIT_AS, &limit);
      int code = 1;
      try {
        parse();
        code = 2;  // parsed after all: the limit was too wide
      } catch (const ParseError& e) {
        code = std::string_view(e.what()).find("memory") != std::string_view::npos ? 0 : 3;
      } catch (...) {
        code = 4;
      }
      std::_Exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the parser crashed (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: parsed, 3: another error, 4: not a ParseError";
  }
#endif
}

TEST(Json, WritesCompactAndTwoSpacePrettyForms) {
  const Document doc = parse(R"({"a": [], "b": {"c": [1, 2.5, "x"]}, "d": 12.0, "e": {}})");
  EXPECT_EQ(toCompact(doc), R"({"a":[],"b":{"c":[1,2.5,"x"]},"d":12.0,"e":{}})");
  EXPECT_EQ(toPretty(doc),
            "{\n"
            "  \"a\": [],\n"
            "  \"b\": {\n"
            "    \"c\": [\n"
            "      1,\n"
            "      2.5,\n"
            "      \"x\"\n"
            "    ]\n"
            "  },\n"
            "  \"d\": 12.0,\n"
            "  \"e\": {}\n"
            "}");
}

TEST(Json, NonFiniteNumbersAreWrittenAsNullSoTheTextStillParses) {
  Document doc;
  doc.SetArray();
  doc.PushBack(Value(std::numeric_limits<double>::infinity()), doc.GetAllocator());
  doc.PushBack(Value(std::numeric_limits<double>::quiet_NaN()), doc.GetAllocator());
  doc.PushBack(Value(1.5), doc.GetAllocator());
  EXPECT_EQ(toCompact(doc), "[null,null,1.5]");
  EXPECT_NO_THROW(parse(toPretty(doc)));
}

TEST(Json, TextSurvivesARoundTripIncludingNulAndAstralCharacters) {
  const QString text = QStringLiteral("Caf\u00e9 \U0001F600 \"quoted\"\n") + QChar(0) + QStringLiteral("end");
  Document doc;
  doc.SetObject();
  doc.AddMember("t", textValue(text, doc.GetAllocator()), doc.GetAllocator());
  const Document back = parse(toCompact(doc));
  const ObjectReader r(back);
  EXPECT_EQ(r.text("t"), text);
}

TEST(Json, ReaderDefaultsAndTypeErrorsNameTheKey) {
  const Document doc = parse(R"({"s": "x", "n": null, "i": 3, "r": 2.5, "b": true, "l": [1], "o": {}})");
  const ObjectReader r(doc);
  EXPECT_EQ(r.text("missing", QStringLiteral("dflt")), QStringLiteral("dflt"));
  EXPECT_EQ(r.text("n", QStringLiteral("dflt")), QStringLiteral("dflt"));
  EXPECT_EQ(r.optionalText("n"), std::nullopt);
  EXPECT_EQ(r.real("i"), 3.0);
  EXPECT_EQ(r.integer("i"), 3);
  EXPECT_TRUE(r.flag("b"));

  const auto message = [](const auto& read) -> std::string {
    try {
      read();
    } catch (const ReadError& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(message([&] { (void)r.requiredText("missing"); }), "key \"missing\" is missing");
  EXPECT_EQ(message([&] { (void)r.requiredReal("n"); }), "key \"n\" is missing");
  EXPECT_EQ(message([&] { (void)r.text("i"); }), "key \"i\" must be text");
  EXPECT_EQ(message([&] { (void)r.real("s"); }), "key \"s\" must be a number");
  EXPECT_EQ(message([&] { (void)r.integer("r"); }), "key \"r\" must be an integer");
  EXPECT_EQ(message([&] { (void)r.flag("i"); }), "key \"i\" must be true or false");
  EXPECT_EQ(message([&] { (void)r.array("o"); }), "key \"o\" must be a list");
  EXPECT_EQ(message([&] { ObjectReader notAnObject(doc["l"]); }), "a record must be a JSON object");
}

}  // namespace
}  // namespace venquil::json
