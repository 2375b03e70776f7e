#include "Redirect.h"

#include <gtest/gtest.h>

namespace quorrel::detail {
namespace {

TEST(Redirect, WhereARequestMayGoNext) {
    struct Case {
        const char* method;
        bool body;
        const char* from;
        int status;
        const char* to;
        bool follows;
        const char* nextMethod = "";
        bool nextBody = false;
        bool keepsAuthorization = false;
    };
    const char* here = "https://id.example:443/api/login";
    for (Case c : {
             // The same origin keeps everything a 307 or 308 asks to repeat; letter case and the default port
             // do not make another origin.
             Case{"POST", true, here, 307, "https://ID.example/api/v2/login", true, "POST", true, true},
             Case{"PUT", true, here, 308, "https://id.example:443/x", true, "PUT", true, true},
             Case{"POST", true, here, 302, "https://id.example/x", true, "GET", false, true},
             Case{"DELETE", false, here, 303, "https://id.example/x", true, "GET", false, true},
             Case{"HEAD", false, here, 303, "https://id.example/x", true, "HEAD", false, true},
             // A body never reaches another host, port or scheme, whatever the status.
             Case{"POST", true, here, 307, "https://evil.example/collect", false},
             Case{"POST", true, here, 308, "https://id.example:8443/collect", false},
             Case{"POST", true, here, 302, "https://evil.example/collect", false},
             Case{"PATCH", false, here, 307, "https://evil.example/collect", false},
             Case{"POST", true, "http://id.example/api/login", 307, "https://id.example/api/login", false},
             // A request that sends nothing may leave, without the bearer.
             Case{"GET", false, here, 302, "https://cdn.example/x", true, "GET", false, false},
             // Never down from https, not even on the same host, nor to another scheme.
             Case{"GET", false, here, 302, "http://id.example/x", false},
             Case{"POST", true, here, 307, "http://id.example:443/api/login", false},
             Case{"GET", false, here, 302, "ftp://id.example/x", false},
             Case{"GET", false, "http://id.example/x", 301, "https://id.example/x", true, "GET", false, false},
             // Only the redirect statuses move a request.
             Case{"GET", false, here, 300, "https://id.example/x", false},
             Case{"GET", false, here, 304, "https://id.example/x", false},
             Case{"GET", false, here, 302, "not a url", false},
         }) {
        SCOPED_TRACE(std::string(c.method) + " " + c.from + " " + std::to_string(c.status) + " " + c.to);
        QUORHttpRequest sent{c.method, c.from, {{"x-correlation-id", "c"}, {"authorization", "Bearer t"}},
                             c.body ? std::optional<std::string>(R"({"password":"p"})") : std::nullopt, 5000};
        auto next = followRedirect(sent, c.status, c.to);
        ASSERT_EQ(next.has_value(), c.follows);
        if (!next) continue;
        EXPECT_EQ(next->url, c.to);
        EXPECT_EQ(next->method, c.nextMethod);
        EXPECT_EQ(next->body.has_value(), c.nextBody);
        std::vector<std::pair<std::string, std::string>> headers{{"x-correlation-id", "c"}};
        if (c.keepsAuthorization) headers.emplace_back("authorization", "Bearer t");
        EXPECT_EQ(next->headers, headers);
    }
}

}  // namespace
}  // namespace quorrel::detail
