/*
 * Turns JSON text into an ordered tree, reads typed fields out of its objects and writes records
 * back as compact text. Text goes through parseLenient, which tries the JSON grammar first and
 * only on failure quotes bare words and parses again; TreeBuilder builds the tree in both tries
 * and caps the nesting. A RecordReader then takes fields one by one: a wrong type throws at once,
 * while missing required keys are collected until finish() reports them together, so finish() has
 * to run before a record is used. RecordWriter goes the other way and keeps keys in the order of
 * the put calls.
 */
#include "Json.h"

#include "Runtime.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_map>

namespace quorrel::detail {

namespace {

// Deeper answers are refused: turning them into text or copying them recurses once per level.
constexpr int kMaxDepth = 512;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A JSON number, by the grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isNumber(std::string_view t) {
    std::size_t i = 0;
    // Takes a run of digits and reports whether there was at least one, which is what refuses "-",
    // "1." and "2e".
    auto digits = [&] {
        std::size_t start = i;
        while (i < t.size() && isDigit(t[i])) ++i;
        return i > start;
    };
    if (i < t.size() && t[i] == '-') ++i;
    // A leading zero stands alone: for "01" only the 0 is taken, the 1 matches nothing below, and
    // the final length check gives false.
    if (i < t.size() && t[i] == '0') ++i;
    else if (!digits()) return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == t.size();
}

// These are the bare tokens that parseLenient leaves unquoted; with quotes the number 5 would
// become the string "5".
bool isLiteral(std::string_view token) {
    return token == "true" || token == "false" || token == "null" || isNumber(token);
}

constexpr std::string_view kStructural = "{}[]:,";
constexpr std::string_view kSpace = " \t\r\n";

bool endsBareToken(char c) {
    return c == '"' || kStructural.find(c) != std::string_view::npos || kSpace.find(c) != std::string_view::npos;
}

// The end of the string literal that starts at `i` (one past its closing quote, or the end of the text).
std::size_t stringEnd(std::string_view text, std::size_t i) {
    std::size_t end = i + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    // A backslash skips the character after it, so an escaped quote does not end the string. In an
    // unterminated string that jump can overshoot the text, hence the clamp.
    return std::min(end + 1, text.size());
}

std::size_t bareTokenEnd(std::string_view text, std::size_t i) {
    while (i < text.size() && !endsBareToken(text[i])) ++i;
    return i;
}

// Builds the tree for nlohmann's reader. Members are appended with a hashed index of the keys (a repeated
// key keeps its first place and takes the last value, as nlohmann does), so a large object costs linear time,
// and nesting stops at kMaxDepth.
class TreeBuilder final : public nlohmann::json_sax<Json> {
public:
    Json root;
    // Tells the depth stop apart from a syntax error, since both end the parse with false.
    bool tooDeep = false;

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool v) override { return add(Json(v)); }
    bool number_integer(number_integer_t v) override { return add(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return add(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return add(Json(v)); }
    bool string(string_t& v) override { return add(Json(std::move(v))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Json::value_t::object); }
    bool key(string_t& k) override {
        open_.back().key = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::value_t::array); }
    bool end_array() override { return close(); }
    // Returning false ends the parse without an exception, so bad syntax reaches parseBounded as a
    // plain false.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct Open {
        Json* container;  // stays in place: its parent grows only after it is closed
        // Maps a key to its position among the object's members; arrays leave it empty. Positions
        // stay valid when the member list reallocates, which pointers would not.
        std::unordered_map<std::string, std::size_t> index;
        std::string key;
    };

    bool open(Json::value_t type) {
        // The size counts the containers already open, so level 512 is accepted and level 513
        // stops the parse.
        if (open_.size() >= std::size_t(kMaxDepth)) {
            tooDeep = true;
            return false;
        }
        // place() runs before push_back and so still sees the parent on top. The empty container
        // goes into the tree first and is then filled where it stands.
        open_.push_back(Open{place(Json(type)), {}, {}});
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }
    bool add(Json value) {
        place(std::move(value));
        return true;
    }
    // Puts a value where the parse stands: as the root, at the end of the open array, or under the
    // pending key of the open object. The address returned is that of the value inside the tree,
    // which open() keeps as the new container.
    Json* place(Json value) {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        Open& top = open_.back();
        if (top.container->is_array()) {
            auto& array = top.container->get_ref<Json::array_t&>();
            array.push_back(std::move(value));
            return &array.back();
        }
        auto& object = top.container->get_ref<Json::object_t&>();
        // The index copies the key, so the key can still be moved into the object below. For
        // {"a":1,"b":2,"a":3} the index holds a at 0 and b at 1; the third member finds 0, and the
        // object ends as {"a":3,"b":2}.
        auto [at, added] = top.index.try_emplace(top.key, object.size());
        if (added) {
            object.emplace_back(std::move(top.key), std::move(value));
            return &object.back().second;
        }
        auto member = object.begin() + std::ptrdiff_t(at->second);
        // The old value goes as a whole: a second object under the same key replaces the first and
        // is not merged with it.
        member->second = std::move(value);
        return &member->second;
    }

    std::vector<Open> open_;
};

// nlohmann's reader with comments allowed: discarded when the text is not JSON; a value nested deeper than
// kMaxDepth throws DecodingError.
Json parseBounded(std::string_view text) {
    TreeBuilder builder;
    bool parsed = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, /*strict=*/true,
                                  /*ignore_comments=*/true);
    // Tested before `parsed`, because the depth stop makes that false as well and would otherwise
    // pass for text that is not JSON.
    if (builder.tooDeep)
        throw DecodingError("Unexpected JSON input: nested deeper than " + std::to_string(kMaxDepth) + " levels");
    if (!parsed) return Json(Json::value_t::discarded);
    return std::move(builder.root);
}

// The relaxed reading: comments are skipped, and unquoted keys and string values are read as strings.
Json parseLenient(std::string_view text) {
    Json value = parseBounded(text);
    if (!value.is_discarded()) return value;
    std::string quoted;
    quoted.reserve(text.size() + 16);
    // The second try copies the text, keeps quoted strings and punctuation, and puts quotes round
    // other bare words. {name: bob, n: 7} becomes {"name": "bob", "n": 7}, and 01, which is no
    // JSON number, becomes the string "01".
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '"') {
            std::size_t end = stringEnd(text, i);
            quoted.append(text.substr(i, end - i));
            i = end;
        } else if (endsBareToken(c)) {
            quoted += c;
            ++i;
        } else {
            std::size_t end = bareTokenEnd(text, i);
            std::string_view token = text.substr(i, end - i);
            // A token with a backslash stays bare so that the second parse refuses it; inside
            // added quotes the backslash would start an escape.
            if (isLiteral(token) || token.find('\\') != std::string_view::npos) quoted.append(token);
            else quoted.append("\"").append(token).append("\"");
            i = end;
        }
    }
    return parseBounded(quoted);
}

}  // namespace

// "Bad Gateway" becomes two strings in a row, still not JSON, and comes back as {"raw": "Bad
// Gateway"}. A single bare word such as OK is accepted by the lenient pass and comes back as the
// string "OK".
std::optional<Json> parseBody(std::string_view text) {
    if (text.empty()) return std::nullopt;
    Json value = parseLenient(text);
    // The inner pair starts with a string, so nlohmann builds an object with one member from this
    // list and not an array.
    if (value.is_discarded()) return Json{{"raw", std::string(text)}};
    return value;
}

// Empty text throws here, where parseBody returns none.
Json parseStrict(std::string_view text) {
    Json value = parseLenient(text);
    if (value.is_discarded()) throw DecodingError("Unexpected JSON input: not a JSON document");
    return value;
}

// Bytes that are not valid UTF-8 come out as the replacement character; nlohmann's default handler
// would throw on them. Other non-ASCII characters are written unescaped.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The reader keeps a reference to the value, which therefore has to outlive it.
RecordReader::RecordReader(const Json& value, std::string recordName)
    : object_(value), serialName_("com.hollowmere.quorrel." + std::move(recordName)) {
    if (!value.is_object())
        throw DecodingError("Expected a JSON object for " + serialName_ + ", but had " + value.type_name());
}

void RecordReader::typeError(const char* key, const char* expected) const {
    throw DecodingError(std::string("Unexpected JSON value for key '") + key + "' of " + serialName_ +
                        ": expected " + expected);
}

// A member that is present but null gives a pointer to that null, so callers that skip take() must
// handle null themselves.
const Json* RecordReader::member(const char* key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

// Decides for all typed getters what missing and null mean. Required fields pass (true, false),
// optional ones (false, true), and those with a fallback (false, false), so {"x": null} is
// accepted for an optional field and throws for the other two. After nullptr the getter returns
// its placeholder, none or the fallback.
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

// For a missing key the empty string is only a placeholder: the key is already in missing_, and
// finish() throws for it later. A key that is present with "" passes.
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
        // nlohmann's parser stores non-negative integers as unsigned, so 9223372036854775808
        // arrives intact and is refused here instead of turning negative. 1.0 and 1e3 are stored
        // as floating point and fail the test above.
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

// Keys are named in the order they were read: one gives Field 'id', two give Fields ['id',
// 'email'].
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

// Writing a key a second time replaces the value and keeps the key's first place.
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
// A string literal as the value would land here, since pointer to bool is a built-in conversion
// and literal to std::string is not; callers have to pass a std::string.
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

// A missing body, a body that is not an object and a member of another type all give none, so this
// can be asked of answers of unknown shape.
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
    // Numbers go back to text so that both forms pass one check: 42 and "42" give 42, while 1.5
    // stops from_chars at the point and true fails at its first letter.
    std::string text = it->is_string() ? it->get<std::string>() : it->dump();
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // `ptr` has to reach the end, or "12ab" would pass as 12. A number beyond 64 bits sets ec.
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

std::string percentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The byte must be unsigned: a signed one from 0x80 up would be negative and index outside
    // `hex`. The two UTF-8 bytes C3 A9 become "%C3%A9".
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

// Scans for tokens without checking the grammar, and keeps number text that a parsed double would
// lose: {"a": 1.50, "b": {"c": 2}, "d": "3"} gives only a with "1.50", since c is nested and "3"
// is a string.
std::map<std::string, std::string> topLevelNumberTexts(std::string_view text) {
    std::map<std::string, std::string> out;
    int depth = 0;
    bool inObject = false;  // the top level is an object
    enum class Expect { Key, Colon, Value, Comma } expect = Expect::Key;
    std::string key;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (kSpace.find(c) != std::string_view::npos) {
            ++i;
        } else if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
            std::size_t end = text[i + 1] == '/' ? text.find('\n', i + 2) : text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + (text[i + 1] == '/' ? 1 : 2);
        } else if (c == '{' || c == '[') {
            if (depth == 0) inObject = c == '{';
            // The container is itself the value of the pending key, so nothing more is taken until
            // the next comma at this level.
            if (depth == 1) expect = Expect::Comma;
            ++depth;
            ++i;
        } else if (c == '}' || c == ']') {
            --depth;
            ++i;
        } else if (depth != 1 || !inObject) {
            // Strings are skipped whole, so a brace inside one does not change the depth.
            i = c == '"' ? stringEnd(text, i) : endsBareToken(c) ? i + 1 : bareTokenEnd(text, i);
        } else if (c == ':') {
            expect = Expect::Value;
            ++i;
        } else if (c == ',') {
            expect = Expect::Key;
            ++i;
        } else {
            std::size_t end = c == '"' ? stringEnd(text, i) : bareTokenEnd(text, i);
            std::string_view token = text.substr(i, end - i);
            if (expect == Expect::Key) {
                if (c != '"') {
                    key = token;
                } else if (token.find('\\') == std::string_view::npos) {
                    key = token.substr(1, token.size() >= 2 ? token.size() - 2 : 0);
                } else {
                    Json decoded = Json::parse(token, nullptr, false);
                    key = decoded.is_string() ? decoded.get<std::string>() : std::string(token);
                }
                expect = Expect::Colon;
            } else if (expect == Expect::Value) {
                if (c != '"' && isNumber(token)) out[key] = token;
                expect = Expect::Comma;
            }
            i = end == i ? i + 1 : end;
        }
    }
    return out;
}

}  // namespace quorrel::detail
