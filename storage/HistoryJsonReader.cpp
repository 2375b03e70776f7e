#include "storage/HistoryJsonReader.h"

#include <QByteArrayView>

#include <charconv>
#include <cmath>

namespace orvelle::storage::detail {

namespace {

class Reader {
public:
    explicit Reader(const QByteArray& json) : p_(json.constData()), end_(json.constData() + json.size()) {}

    std::optional<std::vector<HistoryRecord>> read() {
        std::vector<HistoryRecord> out;
        out.reserve(size_t(end_ - p_) / 256 + 1);  // a typical record is a few hundred bytes
        skipSpace();
        if (!take('[')) return std::nullopt;
        skipSpace();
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
        if (p_ != end_) return std::nullopt;
        return out;
    }

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool take(char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }

    // A string with the simple escapes; \u escapes and raw control characters are left to the general
    // parser.
    std::optional<QString> readString() {
        if (!take('"')) return std::nullopt;
        const char* start = p_;
        bool escaped = false;
        while (p_ < end_ && *p_ != '"') {
            const auto u = static_cast<unsigned char>(*p_);
            if (u < 0x20) return std::nullopt;
            if (*p_ == '\\') {
                escaped = true;
                if (++p_ == end_) return std::nullopt;
            }
            ++p_;
        }
        if (p_ == end_) return std::nullopt;
        QByteArrayView raw(start, p_ - start);
        ++p_;
        if (!escaped) return QString::fromUtf8(raw);
        QByteArray plain;
        plain.reserve(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            char c = raw[i];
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
        if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(value)) return std::nullopt;
        return value;
    }

    bool takeWord(const char* word) {
        const qsizetype n = qsizetype(strlen(word));
        if (end_ - p_ < n || memcmp(p_, word, size_t(n)) != 0) return false;
        p_ += n;
        return true;
    }

    // A flat value of a key this reader does not use.
    bool skipValue() {
        if (p_ == end_) return false;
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
            auto key = readString();
            if (!key) return std::nullopt;
            skipSpace();
            if (!take(':')) return std::nullopt;
            skipSpace();
            static const char* const keys[] = {"id", "user_id", "timestamp", "response", "kind",
                                               "application", "translated_to", "original", "language"};
            int index = -1;
            for (int i = 0; i < 9; ++i)
                if (*key == QLatin1StringView(keys[i])) index = i;
            if (index >= 0) {
                // A repeated key is left to the general parser.
                if (seen & (1u << index)) return std::nullopt;
                seen |= 1u << index;
            }
            switch (index) {
            case 0: {
                auto text = readString();
                auto id = text ? parseUuid(*text) : std::nullopt;
                if (!id) return std::nullopt;
                r.id = *id;
                break;
            }
            case 1: {
                auto text = readString();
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
                    auto text = readString();
                    if (!text) return std::nullopt;
                    r.kind = *text == u"optimised" ? HistoryRecord::Kind::optimised : HistoryRecord::Kind::dictation;
                } else if (!skipValue()) {
                    return std::nullopt;
                }
                break;
            case 5:
            case 6:
            case 7:
            case 8: {
                std::optional<QString>& target =
                    index == 5 ? r.application : index == 6 ? translatedTo : index == 7 ? r.original : language;
                if (takeWord("null")) break;
                auto text = readString();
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
        if ((seen & 0xfu) != 0xfu) return std::nullopt;
        if (translatedTo) r.translatedTo = LanguageTag(*translatedTo);
        if (language) r.language = LanguageTag(*language);
        return r;
    }

    const char* p_;
    const char* end_;
};

}  // namespace

std::optional<std::vector<HistoryRecord>> readHistoryFast(const QByteArray& json) {
    if (!QByteArrayView(json).isValidUtf8()) return std::nullopt;
    return Reader(json).read();
}

}  // namespace orvelle::storage::detail
