/*
 * Decodes a JSON array of flat history objects in one forward pass over the bytes, without
 * building a document tree. readHistoryFast() checks the encoding, then Reader moves a single
 * cursor, p_, towards end_; its helpers consume what they recognise and leave the cursor at
 * whatever must come next. A failure inside a record travels up as an empty optional and ends the
 * whole read, so there is no partial result and no rewinding. Strings that recur between records
 * pass through memo slots that live as long as the Reader.
 */
#include "storage/HistoryJsonReader.h"

#include <QByteArrayView>

#include <charconv>
#include <cmath>

namespace orvelle::storage::detail {

namespace {

// Holds bare pointers into the caller's bytes, here and in the memo views, so the QByteArray must
// outlive the Reader and stay unchanged. read() works once, because it leaves the cursor where it
// stopped.
class Reader {
public:
    explicit Reader(const QByteArray& json) : p_(json.constData()), end_(json.constData() + json.size()) {}

    std::optional<std::vector<HistoryRecord>> read() {
        std::vector<HistoryRecord> out;
        // For 1000 bytes this reserves 1000 / 256 + 1 = 4 places. It is only a hint: push_back
        // still grows the vector when records are shorter.
        out.reserve(size_t(end_ - p_) / 256 + 1);  // a typical record is a few hundred bytes
        skipSpace();
        if (!take('[')) return std::nullopt;
        skipSpace();
        // The empty array needs its own test because readRecord() insists on an opening brace. For
        // the same reason a trailing comma, as in [{...},], is refused.
        if (take(']')) return finish(std::move(out));
        for (;;) {
            auto record = readRecord();
            if (!record) return std::nullopt;
            out.push_back(std::move(*record));
            skipSpace();
            if (take(']')) return finish(std::move(out));
            if (!take(',')) return std::nullopt;
            skipSpace();
        }
    }

private:
    std::optional<std::vector<HistoryRecord>> finish(std::vector<HistoryRecord> out) {
        skipSpace();
        // Only white space may follow the closing bracket, so "[] x" is refused.
        if (p_ != end_) return std::nullopt;
        return out;
    }

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    // Does not skip white space, and leaves the cursor alone on a mismatch, so callers can use it
    // to probe for one of several characters.
    bool take(char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }

    // The text between the quotes of a string, and whether it holds escapes.
    struct Raw {
        QByteArrayView text;
        bool escaped = false;
    };
    std::optional<Raw> readRaw() {
        if (!take('"')) return std::nullopt;
        const char* start = p_;
        bool escaped = false;
        while (p_ < end_ && *p_ != '"') {
            const auto u = static_cast<unsigned char>(*p_);
            if (u < 0x20) return std::nullopt;
            // The character after a backslash is stepped over, so an escaped quote does not end
            // the string. It also guarantees that each backslash in a returned Raw has a character
            // after it, which unescape() relies on.
            if (*p_ == '\\') {
                escaped = true;
                if (++p_ == end_) return std::nullopt;
            }
            ++p_;
        }
        if (p_ == end_) return std::nullopt;
        Raw raw{QByteArrayView(start, p_ - start), escaped};
        ++p_;
        return raw;
    }

    // A string with the simple escapes; \u escapes and raw control characters are left to the general
    // parser.
    std::optional<QString> readString() {
        auto r = readRaw();
        if (!r) return std::nullopt;
        return unescape(*r);
    }

    // A string that many records share (the user, the application, a language): the text of the last
    // one read for the same key is used again, so that the records share it instead of each holding a copy.
    std::optional<QString> readShared(int slot) {
        auto r = readRaw();
        if (!r) return std::nullopt;
        Memo& memo = memos_[slot];
        // Equal bytes without escapes decode to equal text, so comparing the raw views is enough.
        // Each slot remembers one value: "u", "u" decodes once, while "u", "v", "u" decodes three
        // times.
        if (!r->escaped && memo.valid && memo.raw == r->text) return memo.value;
        auto value = unescape(*r);
        if (!value) return std::nullopt;
        // An escaped value is returned but leaves the slot invalid, so the next read of that key
        // decodes again.
        memo = {r->escaped ? QByteArrayView() : r->text, *value, !r->escaped};
        return value;
    }

    static std::optional<QString> unescape(const Raw& r) {
        const QByteArrayView raw = r.text;
        if (!r.escaped) return QString::fromUtf8(raw);
        QByteArray plain;
        plain.reserve(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            // Scanning byte by byte is sound in UTF-8: the bytes of a multi-byte character are all
            // 0x80 or above and cannot look like a backslash.
            if (c != '\\') {
                plain.append(c);
                continue;
            }
            switch (raw[++i]) {
            case '"': plain.append('"'); break;
            case '\\': plain.append('\\'); break;
            case '/': plain.append('/'); break;
            case 'b': plain.append('\b'); break;
            case 'f': plain.append('\f'); break;
            case 'n': plain.append('\n'); break;
            case 'r': plain.append('\r'); break;
            case 't': plain.append('\t'); break;
            default: return std::nullopt;
            }
        }
        return QString::fromUtf8(plain);
    }

    // A JSON number by its grammar.
    std::optional<double> readNumber() {
        const char* start = p_;
        take('-');
        // A leading zero ends the integer part. For 012 the cursor stops before the 1, and the
        // caller then refuses the record because it expects a comma or a brace.
        if (take('0')) {
        } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && isdigit(static_cast<unsigned char>(*p_))) ++p_;
        } else {
            return std::nullopt;
        }
        if (take('.')) {
            if (!(p_ < end_ && isdigit(static_cast<unsigned char>(*p_)))) return std::nullopt;
            while (p_ < end_ && isdigit(static_cast<unsigned char>(*p_))) ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (!take('+')) take('-');
            if (!(p_ < end_ && isdigit(static_cast<unsigned char>(*p_)))) return std::nullopt;
            while (p_ < end_ && isdigit(static_cast<unsigned char>(*p_))) ++p_;
        }
        double value = 0;
        const auto r = std::from_chars(start, p_, value);
        // The whole scanned span must convert to a finite double. 1e999 fits the grammar but is
        // out of range, so it is refused.
        if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(value)) return std::nullopt;
        return value;
    }

    // Does not check where the word ends: for nullx it takes null, and the x then fails the
    // caller's test for a comma or brace.
    bool takeWord(const char* word) {
        const qsizetype n = qsizetype(strlen(word));
        if (end_ - p_ < n || memcmp(p_, word, size_t(n)) != 0) return false;
        p_ += n;
        return true;
    }

    // A flat value of a key this reader does not use.
    bool skipValue() {
        if (p_ == end_) return false;
        // The string is decoded, not just stepped over, so an escape that unescape() does not
        // handle refuses the record even under an unused key. Objects and arrays fall through to
        // readNumber(), which fails on their first character.
        if (*p_ == '"') return readString().has_value();
        if (takeWord("null") || takeWord("true") || takeWord("false")) return true;
        return readNumber().has_value();
    }

    std::optional<HistoryRecord> readRecord() {
        if (!take('{')) return std::nullopt;
        HistoryRecord r;
        unsigned seen = 0;
        std::optional<QString> translatedTo, language;
        skipSpace();
        if (take('}')) return std::nullopt;
        for (;;) {
            // Keys are compared as written: one with escapes is left to the general parser.
            auto key = readRaw();
            if (!key || key->escaped) return std::nullopt;
            skipSpace();
            if (!take(':')) return std::nullopt;
            skipSpace();
            // The position in this table is the case number below and the bit in seen, and the
            // slot for readShared() is derived from it, so a new or moved key must be changed in
            // all these places.
            static const QByteArrayView keys[] = {"id", "user_id", "timestamp", "response", "kind",
                                                  "application", "translated_to", "original", "language"};
            int index = -1;
            for (int i = 0; i < 9; ++i)
                if (key->text == keys[i]) index = i;
            if (index >= 0) {
                // A repeated key is left to the general parser.
                if (seen & (1u << index)) return std::nullopt;
                seen |= 1u << index;
            }
            switch (index) {
            case 0: {
                // A UUID never needs escapes; one written with them is left to the general parser.
                auto raw = readRaw();
                auto id = raw && !raw->escaped ? parseUuid(raw->text) : std::nullopt;
                if (!id) return std::nullopt;
                r.id = *id;
                break;
            }
            case 1: {
                auto text = readShared(0);
                if (!text) return std::nullopt;
                r.userID = *text;
                break;
            }
            case 2: {
                auto value = readNumber();
                if (!value) return std::nullopt;
                r.timestamp = *value;
                break;
            }
            case 3: {
                auto text = readString();
                if (!text) return std::nullopt;
                r.response = *text;
                break;
            }
            case 4:
                if (p_ < end_ && *p_ == '"') {
                    // No simple escape can spell "optimised", so the text as written decides.
                    auto raw = readRaw();
                    if (!raw || (raw->escaped && !unescape(*raw))) return std::nullopt;
                    r.kind = !raw->escaped && raw->text == "optimised" ? HistoryRecord::Kind::optimised
                                                                        : HistoryRecord::Kind::dictation;
                } else if (!skipValue()) {
                    // A kind that is a number, null or Boolean is accepted and leaves the record's
                    // default kind.
                    return std::nullopt;
                }
                break;
            case 5:
            case 6:
            case 7:
            case 8: {
                // index - 4 gives slot 1 for application, 2 for translated_to and 4 for language.
                // A null counts as seen but leaves the target as it was.
                std::optional<QString>& target =
                    index == 5 ? r.application : index == 6 ? translatedTo : index == 7 ? r.original : language;
                if (takeWord("null")) break;
                auto text = index == 7 ? readString() : readShared(index - 4);
                if (!text) return std::nullopt;
                target = *text;
                break;
            }
            default:
                if (!skipValue()) return std::nullopt;
            }
            skipSpace();
            if (take('}')) break;
            if (!take(',')) return std::nullopt;
            skipSpace();
        }
        // The low four bits are id, user_id, timestamp and response, which must all be present. A
        // record without response gives 0x7 and is refused; the other keys are optional.
        if ((seen & 0xfu) != 0xfu) return std::nullopt;
        if (translatedTo) r.translatedTo = LanguageTag(*translatedTo);
        if (language) r.language = LanguageTag(*language);
        return r;
    }

    const char* p_;
    const char* end_;
    struct Memo {
        QByteArrayView raw;
        QString value;
        bool valid = false;
    };
    Memo memos_[5];  // by slot: user_id, application, translated_to, (original is not shared), language
};

}  // namespace

std::optional<std::vector<HistoryRecord>> readHistoryFast(const QByteArray& json) {
    // QString::fromUtf8 replaces malformed bytes instead of failing, so the input is checked once
    // here, before any string is decoded.
    if (!QByteArrayView(json).isValidUtf8()) return std::nullopt;
    return Reader(json).read();
}

}  // namespace orvelle::storage::detail
