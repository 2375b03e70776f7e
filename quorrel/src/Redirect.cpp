/*
 * Works out which request, if any, should follow a redirect answer. Both URLs are parsed with
 * libcurl into lowercased scheme, host and port, then the status settles the next method and body.
 * The origins are compared last, so a change of method alone never opens the way to another host.
 */
#include "Redirect.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace quorrel::detail {
namespace {

struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::optional<Origin> originOf(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(parsed.get(), which, &text, flags) != CURLUE_OK) return std::nullopt;
        std::string value(text);
        // The text is allocated by libcurl and has to go back through curl_free, once it has been
        // copied.
        curl_free(text);
        return lower(std::move(value));
    };
    auto scheme = part(CURLUPART_SCHEME, 0);
    auto host = part(CURLUPART_HOST, 0);
    // With this flag an https URL without a port yields "443", so it equals one that spells out
    // :443.
    auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    return Origin{*scheme, *host, *port};
}

}  // namespace

std::optional<QUORHttpRequest> followRedirect(const QUORHttpRequest& sent, int status, const std::string& target) {
    auto from = originOf(sent.url);
    auto to = originOf(target);
    if (!from || !to) return std::nullopt;
    if (to->scheme != "http" && to->scheme != "https") return std::nullopt;
    if (from->scheme == "https" && to->scheme == "http") return std::nullopt;

    QUORHttpRequest next = sent;
    next.url = target;
    switch (status) {
    case 301:
    case 302:
        // Only POST turns into GET here; a PUT answered with 302 keeps its method and body.
        if (sent.method == "POST") {
            next.method = "GET";
            next.body.reset();
        }
        break;
    case 303:
        if (sent.method != "HEAD") {
            next.method = "GET";
            next.body.reset();
        }
        break;
    case 307:
    case 308:
        break;
    default:
        return std::nullopt;
    }
    if (*from == *to) return next;
    // Identifiers, passwords, codes and tokens travel in bodies; none of them may reach another origin.
    if ((sent.method != "GET" && sent.method != "HEAD") || sent.body) return std::nullopt;
    std::erase_if(next.headers, [](const auto& header) { return lower(header.first) == "authorization"; });
    return next;
}

}  // namespace quorrel::detail
