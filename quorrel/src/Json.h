#pragma once

#include "quorrel/ApiError.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The library's JSON rules, on top of nlohmann-json: unknown keys are ignored, null is accepted only where a
// field may be absent, a missing required key fails with every missing key and the record's serial name,
// defaults and absent values are not written.
namespace quorrel::detail {

using Json = nlohmann::ordered_json;

// Parses an answer body: none for empty text; text that is not JSON becomes {"raw": text}. Throws
// DecodingError for arrays and objects nested more than a few hundred levels deep.
std::optional<Json> parseBody(std::string_view text);
// Parses a record's JSON text; throws DecodingError when it is not JSON or nested too deep.
Json parseStrict(std::string_view text);
std::string dump(const Json& value);

// The error of an answer outside 2xx (see QUORApiErrorCompanion::from).
std::shared_ptr<QUORApiError> apiErrorFrom(std::int32_t status, std::optional<std::string> correlationId,
                                           const std::optional<Json>& body);

// Reads one record out of a JSON object.
class RecordReader {
public:
    RecordReader(const Json& value, std::string recordName);  // throws DecodingError when not an object

    std::string requiredString(const char* key);
    std::optional<std::string> optionalString(const char* key);
    std::string stringOr(const char* key, std::string fallback);
    std::int64_t requiredLong(const char* key);
    std::optional<std::int64_t> optionalLong(const char* key);
    bool boolOr(const char* key, bool fallback);
    std::optional<bool> optionalBool(const char* key);
    const Json* requiredMember(const char* key);  // nullptr when missing (recorded) or null (throws)
    const Json* member(const char* key) const;    // nullptr when missing
    // Throws DecodingError naming every missing required key.
    void finish() const;

    const std::string& serialName() const { return serialName_; }

private:
    const Json* take(const char* key, bool required, bool nullable);
    [[noreturn]] void typeError(const char* key, const char* expected) const;

    const Json& object_;
    std::string serialName_;
    std::vector<std::string> missing_;
};

// Writes a record as a JSON object, leaving out absent values.
class RecordWriter {
public:
    RecordWriter& put(const char* key, const std::string& value);
    RecordWriter& put(const char* key, const std::optional<std::string>& value);
    RecordWriter& put(const char* key, std::int64_t value);
    RecordWriter& put(const char* key, const std::optional<std::int64_t>& value);
    RecordWriter& put(const char* key, bool value);
    RecordWriter& put(const char* key, const std::optional<bool>& value);
    RecordWriter& put(const char* key, Json value);
    Json done() { return std::move(object_); }

private:
    Json object_ = Json::object();
};

// A member's text parsed as a signed decimal 64-bit integer: a JSON number or a JSON string alike; a
// fraction, an exponent, a leading "+", null, a Boolean, an object or an array give none.
std::optional<std::int64_t> readLong(const std::optional<Json>& object, const char* name);
std::optional<std::string> stringMember(const std::optional<Json>& object, const char* name);

// Percent-encodes everything outside the unreserved set (so a space is "%20" and "/" is "%2F").
std::string percentEncode(std::string_view text);

// The members of a top-level JSON object whose values are numbers, with the text each was written with
// (the last one of a repeated key). One pass over the text.
std::map<std::string, std::string> topLevelNumberTexts(std::string_view text);

}  // namespace quorrel::detail
