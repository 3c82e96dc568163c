// Any bytes as a Firestore answer: a document, a runQuery page, a write's
// acknowledgement and a refusal, each under any HTTP status. Reading may
// refuse with a BackendError but never crash, and the values it decodes
// must encode and decode back to themselves.
#include "backend/backend_error.h"
#include "backend/firebase/firestore_answers.h"
#include "backend/firebase/firestore_value.h"

#include <rapidjson/document.h>
#include <cstdint>
#include <cstdlib>

using namespace venquil;
using namespace venquil::backend::firebase;

namespace {

void roundTrip(const json::Value& fields) {
  json::Document scratch;
  json::Value plain;
  try {
    plain = decodeFields(&fields, scratch.GetAllocator());
  } catch (const json::Error&) {
    return;
  }
  const json::Value wire = encodeFields(plain, scratch.GetAllocator());
  const json::Value again = decodeFields(&wire, scratch.GetAllocator());
  // Compared as texts: a server may repeat a field name, and RapidJSON's
  // equality matches members by name.
  if (json::toCompact(again) != json::toCompact(plain)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the HTTP status of a refusal, the rest is the body.
  const int status = size > 0 ? 400 + data[0] % 200 : 500;
  const QByteArray body =
      size > 0 ? QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)) : QByteArray();

  const Refusal refusal = readRefusal(status, body);
  (void)isTransient(refusal);
  (void)errorOf(refusal).text();

  try {
    expectObject(body);
  } catch (const backend::BackendError&) {
  }

  Collected found;
  try {
    const int added = addQueryPage(body, found);
    if (added != found.ids.size() || added != static_cast<int>(found.array->Size())) std::abort();
  } catch (const backend::BackendError&) {
  }

  try {
    const json::Document answer = parseAnswer(body);
    Collected one;
    try {
      one.add(answer);
      if (one.ids.size() != 1) std::abort();
    } catch (const backend::BackendError&) {
    }
    if (answer.IsObject()) {
      if (const auto fields = answer.FindMember("fields"); fields != answer.MemberEnd()) roundTrip(fields->value);
      roundTrip(answer);
    }
  } catch (const backend::BackendError&) {
  }
  return 0;
}
