#include "Json.h"

#include "Runtime.h"

#include <algorithm>
#include <charconv>

namespace quorrel::detail {

namespace {

bool isLiteral(std::string_view token) {
    if (token == "true" || token == "false" || token == "null") return true;
    return !Json::parse(token, nullptr, false).is_discarded();  // a number
}

// The relaxed reading: comments are skipped, and unquoted keys and string values are read as strings.
Json parseLenient(std::string_view text) {
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (!value.is_discarded()) return value;
    std::string quoted;
    quoted.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '"') {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
            quoted.append(text.substr(i, end - i));
            i = end;
        } else if (std::string_view("{}[]:, \t\r\n").find(c) != std::string_view::npos) {
            quoted += c;
            ++i;
        } else {
            std::size_t end = i;
            while (end < text.size() && std::string_view("{}[]:,\" \t\r\n").find(text[end]) == std::string_view::npos)
                ++end;
            std::string_view token = text.substr(i, end - i);
            if (isLiteral(token) || token.find('\\') != std::string_view::npos) quoted.append(token);
            else quoted.append("\"").append(token).append("\"");
            i = end;
        }
    }
    return Json::parse(quoted, nullptr, false, true);
}

}  // namespace

std::optional<Json> parseBody(std::string_view text) {
    if (text.empty()) return std::nullopt;
    Json value = parseLenient(text);
    if (value.is_discarded()) return Json{{"raw", std::string(text)}};
    return value;
}

Json parseStrict(std::string_view text) {
    Json value = parseLenient(text);
    if (value.is_discarded()) throw DecodingError("Unexpected JSON input: not a JSON document");
    return value;
}

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

RecordReader::RecordReader(const Json& value, std::string recordName)
    : object_(value), serialName_("com.hollowmere.quorrel." + std::move(recordName)) {
    if (!value.is_object())
        throw DecodingError("Expected a JSON object for " + serialName_ + ", but had " + value.type_name());
}

void RecordReader::typeError(const char* key, const char* expected) const {
    throw DecodingError(std::string("Unexpected JSON value for key '") + key + "' of " + serialName_ +
                        ": expected " + expected);
}

const Json* RecordReader::member(const char* key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

const Json* RecordReader::take(const char* key, bool required, bool nullable) {
    const Json* value = member(key);
    if (!value) {
        if (required) missing_.emplace_back(key);
        return nullptr;
    }
    if (value->is_null()) {
        if (!nullable) typeError(key, "a value, but had null");
        return nullptr;
    }
    return value;
}

const Json* RecordReader::requiredMember(const char* key) { return take(key, true, false); }

std::string RecordReader::requiredString(const char* key) {
    const Json* value = take(key, true, false);
    if (!value) return {};
    if (!value->is_string()) typeError(key, "a string");
    return value->get<std::string>();
}

std::optional<std::string> RecordReader::optionalString(const char* key) {
    const Json* value = take(key, false, true);
    if (!value) return std::nullopt;
    if (!value->is_string()) typeError(key, "a string");
    return value->get<std::string>();
}

std::string RecordReader::stringOr(const char* key, std::string fallback) {
    const Json* value = take(key, false, false);
    if (!value) return fallback;
    if (!value->is_string()) typeError(key, "a string");
    return value->get<std::string>();
}

static std::optional<std::int64_t> exactLong(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return std::nullopt;
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

std::int64_t RecordReader::requiredLong(const char* key) {
    const Json* value = take(key, true, false);
    if (!value) return 0;
    auto number = exactLong(*value);
    if (!number) typeError(key, "a 64-bit integer");
    return *number;
}

std::optional<std::int64_t> RecordReader::optionalLong(const char* key) {
    const Json* value = take(key, false, true);
    if (!value) return std::nullopt;
    auto number = exactLong(*value);
    if (!number) typeError(key, "a 64-bit integer");
    return number;
}

bool RecordReader::boolOr(const char* key, bool fallback) {
    const Json* value = take(key, false, false);
    if (!value) return fallback;
    if (!value->is_boolean()) typeError(key, "a Boolean");
    return value->get<bool>();
}

std::optional<bool> RecordReader::optionalBool(const char* key) {
    const Json* value = take(key, false, true);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) typeError(key, "a Boolean");
    return value->get<bool>();
}

void RecordReader::finish() const {
    if (missing_.empty()) return;
    std::string keys;
    for (const auto& key : missing_) keys += (keys.empty() ? "'" : ", '") + key + "'";
    if (missing_.size() == 1)
        throw DecodingError("Field " + keys + " is required for type with serial name '" + serialName_ +
                            "', but it was missing");
    throw DecodingError("Fields [" + keys + "] are required for type with serial name '" + serialName_ +
                        "', but they were missing");
}

RecordWriter& RecordWriter::put(const char* key, const std::string& value) {
    object_[key] = value;
    return *this;
}
RecordWriter& RecordWriter::put(const char* key, const std::optional<std::string>& value) {
    if (value) object_[key] = *value;
    return *this;
}
RecordWriter& RecordWriter::put(const char* key, std::int64_t value) {
    object_[key] = value;
    return *this;
}
RecordWriter& RecordWriter::put(const char* key, const std::optional<std::int64_t>& value) {
    if (value) object_[key] = *value;
    return *this;
}
RecordWriter& RecordWriter::put(const char* key, bool value) {
    object_[key] = value;
    return *this;
}
RecordWriter& RecordWriter::put(const char* key, const std::optional<bool>& value) {
    if (value) object_[key] = *value;
    return *this;
}
RecordWriter& RecordWriter::put(const char* key, Json value) {
    object_[key] = std::move(value);
    return *this;
}

std::optional<std::string> stringMember(const std::optional<Json>& object, const char* name) {
    if (!object || !object->is_object()) return std::nullopt;
    auto it = object->find(name);
    if (it == object->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::int64_t> readLong(const std::optional<Json>& object, const char* name) {
    if (!object || !object->is_object()) return std::nullopt;
    auto it = object->find(name);
    if (it == object->end() || it->is_object() || it->is_array()) return std::nullopt;
    std::string text = it->is_string() ? it->get<std::string>() : it->dump();
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

std::string percentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {
// Collects the lexemes of numbers that are direct members of the top-level object.
struct LexemeCollector : nlohmann::json_sax<Json> {
    std::vector<std::pair<std::string, std::string>> out;
    int depth = 0;
    std::string currentKey;

    void record(std::string text) {
        if (depth == 1) out.emplace_back(currentKey, std::move(text));
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t v) override { return record(std::to_string(v)), true; }
    bool number_unsigned(number_unsigned_t v) override { return record(std::to_string(v)), true; }
    bool number_float(number_float_t, const string_t& s) override { return record(s), true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return ++depth, true; }
    bool key(string_t& k) override {
        if (depth == 1) currentKey = k;
        return true;
    }
    bool end_object() override { return --depth, true; }
    bool start_array(std::size_t) override { return ++depth, true; }
    bool end_array() override { return --depth, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};
}  // namespace

std::vector<std::pair<std::string, std::string>> numberLexemes(std::string_view text) {
    LexemeCollector collector;
    Json::sax_parse(text, &collector, nlohmann::detail::input_format_t::json, false, true);
    return collector.out;
}

}  // namespace quorrel::detail
