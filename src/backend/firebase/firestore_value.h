// Between a record's JSON object and a Firestore document's "fields": integers
// travel as integerValue strings and come back as integers, reals as
// doubleValue, so cents stay whole numbers and a real never turns into one.
#pragma once

#include <string>
#include <string_view>

#include "core/json.h"

namespace venquil::backend::firebase {

// The Value of one JSON value. Integers outside the signed 64-bit range go
// as reals, as Firestore has no wider integer.
json::Value encodeValue(const json::Value& value, json::Allocator& alloc);
// {"k": Value, ...} of a JSON object.
json::Value encodeFields(const json::Value& object, json::Allocator& alloc);

// The JSON value of a Value. Timestamps, references and bytes come back as
// their texts, a geo point as {"latitude","longitude"}. Throws json::ReadError
// for something that is no Value.
json::Value decodeValue(const json::Value& value, json::Allocator& alloc);
// A server time's text with a nine-digit fraction ("…:05Z" → "…:05.000000000Z"),
// so that such texts sort as their times do; another shape comes back as it is.
std::string orderedTimeText(std::string_view text);
// The JSON object of a document's "fields" (missing: an empty object).
json::Value decodeFields(const json::Value* fields, json::Allocator& alloc);

}  // namespace venquil::backend::firebase
