#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvelle::testing {

// A request as the plain loopback server received it.
struct PlainRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;    // percent-encoding kept
    std::string query;   // without "?", empty when none
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in arrival order
    std::string body;

    std::string header(const std::string& name) const;  // empty when absent
    bool hasHeader(const std::string& name) const;
};

struct PlainReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds delay{0};
    bool neverAnswer = false;     // keep the connection open and silent
    bool dropConnection = false;  // close the connection without answering

    static PlainReply json(int status, std::string body);
    static PlainReply text(int status, std::string body);
    static PlainReply empty(int status);
    static PlainReply redirect(int status, std::string location);
    static PlainReply never();
    static PlainReply drop();
    PlainReply& withHeader(std::string name, std::string value);
    PlainReply& after(std::chrono::milliseconds wait);
};

// A scripted HTTP/1.1 server on 127.0.0.1 with plain sockets and threads of its own (no Qt), so that tests
// may block on a client while it answers. Each connection carries one exchange. A reply comes from the
// queue of its method and path (first in, first out), else from the handler, else 404.
class PlainLoopbackServer {
public:
    PlainLoopbackServer();
    ~PlainLoopbackServer();
    PlainLoopbackServer(const PlainLoopbackServer&) = delete;
    PlainLoopbackServer& operator=(const PlainLoopbackServer&) = delete;

    std::uint16_t port() const;
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"

    void enqueue(const std::string& method, const std::string& path, PlainReply reply);
    // Called on a server thread for requests with nothing queued; may be called concurrently.
    void setHandler(std::function<PlainReply(const PlainRequest&)> handler);

    std::vector<PlainRequest> requests() const;
    int requestCount() const;
    void clearRequests();
    bool waitForRequests(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // A port on 127.0.0.1 that refuses connections.
    static std::uint16_t closedPort();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvelle::testing
