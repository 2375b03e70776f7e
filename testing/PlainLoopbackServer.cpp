/*
 * Serves scripted HTTP replies over plain POSIX sockets. One thread accepts connections and starts
 * a thread for each, which reads a single request, records it, picks a reply and closes the
 * socket. They share the Impl, whose mutex guards the reply queues, handler, recorded requests,
 * open sockets and stopping flag, and whose condition variable wakes both tests waiting for
 * requests and replies being held back. Destruction sets the flag, shuts the sockets down and
 * joins the threads before the Impl goes away.
 */
#include "testing/PlainLoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace orvelle::testing {

namespace {
std::string lower(std::string s) {
    // The cast matters: tolower is undefined for the negative values a signed char can hold.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A status outside this list keeps its number and gets a generic phrase: 418 goes out as "418
// Status".
const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
}  // namespace

// Stored names were lower-cased by readRequest, so lowering the argument makes the lookup
// case-insensitive. Of a repeated header the first to arrive wins.
std::string PlainRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (key == lower(name)) return value;
    return {};
}

bool PlainRequest::hasHeader(const std::string& name) const {
    return std::ranges::any_of(headers, [&](const auto& h) { return h.first == lower(name); });
}

PlainReply PlainReply::json(int status, std::string body) {
    PlainReply r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", "application/json");
    return r;
}
PlainReply PlainReply::text(int status, std::string body) {
    PlainReply r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", "text/plain");
    return r;
}
// Goes out with Content-Length: 0 and no Content-Type.
PlainReply PlainReply::empty(int status) {
    PlainReply r;
    r.status = status;
    return r;
}
PlainReply PlainReply::redirect(int status, std::string location) {
    PlainReply r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    return r;
}
PlainReply PlainReply::never() {
    PlainReply r;
    r.neverAnswer = true;
    return r;
}
PlainReply PlainReply::drop() {
    PlainReply r;
    r.dropConnection = true;
    return r;
}
// Appends without replacing, so a name given twice is sent twice.
PlainReply& PlainReply::withHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}
// The wait starts once the reply has been chosen and ends early when the server stops.
PlainReply& PlainReply::after(std::chrono::milliseconds wait) {
    delay = wait;
    return *this;
}

struct PlainLoopbackServer::Impl {
    int listenFd = -1;
    std::uint16_t port = 0;
    std::thread acceptor;
    mutable std::mutex mutex;
    // Signalled when a request is recorded and when the server stops.
    mutable std::condition_variable cv;
    bool stopping = false;
    // Sockets that serve() has not closed yet. The destructor shuts them down to wake threads
    // blocked in recv or send.
    std::set<int> openFds;
    // Finished threads stay here until the destructor joins them.
    std::list<std::thread> connections;
    // Keyed by method and path without the query: a reply queued for GET /a also answers GET
    // /a?x=1.
    std::map<std::pair<std::string, std::string>, std::deque<PlainReply>> queues;
    std::function<PlainReply(const PlainRequest&)> handler;
    std::vector<PlainRequest> requests;

    void acceptLoop() {
        for (;;) {
            // Waits without the mutex, so the serving threads can go on. The destructor's shutdown
            // of the listening socket makes it return.
            int fd = ::accept(listenFd, nullptr, nullptr);
            std::lock_guard lock(mutex);
            // Checked under the lock that the destructor sets it under. A connection is therefore
            // either registered before the flag is set, and shut down by the destructor, or closed
            // here.
            if (stopping) {
                if (fd >= 0) ::close(fd);
                return;
            }
            if (fd < 0) continue;
            openFds.insert(fd);
            connections.emplace_back([this, fd] { serve(fd); });
        }
    }

    // Returns false when the peer closes or the socket fails before the head and the announced
    // body are complete; serve() then neither records nor answers the request.
    bool readRequest(int fd, PlainRequest& request) {
        std::string data;
        char buffer[4096];
        std::size_t headEnd;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            data.append(buffer, std::size_t(n));
        }
        std::string head = data.substr(0, headEnd);
        // The recv that completed the head may already have brought part of the body.
        std::string rest = data.substr(headEnd + 4);
        std::size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        // "GET /a?b=1 HTTP/1.1" is split at its first and last space into method GET and target
        // /a?b=1, and the target at "?" into path /a and query b=1.
        auto sp1 = requestLine.find(' ');
        auto sp2 = requestLine.rfind(' ');
        request.method = requestLine.substr(0, sp1);
        request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        auto q = request.target.find('?');
        request.path = request.target.substr(0, q);
        request.query = q == std::string::npos ? "" : request.target.substr(q + 1);
        // A head with no line break has no header lines, so pos starts at its end and the loop is
        // skipped.
        std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            std::size_t end = head.find("\r\n", pos);
            if (end == std::string::npos) end = head.size();
            std::string line = head.substr(pos, end - pos);
            auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string value = line.substr(colon + 1);
                // For a value of blanks only, find_first_not_of gives npos and the erase leaves it
                // empty.
                value.erase(0, value.find_first_not_of(" \t"));
                request.headers.emplace_back(lower(line.substr(0, colon)), value);
            }
            pos = end + 2;
        }
        // Without a Content-Length the body counts as empty.
        std::size_t length = 0;
        if (auto cl = request.header("content-length"); !cl.empty()) length = std::stoul(cl);
        while (rest.size() < length) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            rest.append(buffer, std::size_t(n));
        }
        // Bytes beyond the announced length are dropped, as the connection carries one exchange.
        request.body = rest.substr(0, length);
        return true;
    }

    void serve(int fd) {
        PlainRequest request;
        if (readRequest(fd, request)) {
            PlainReply reply;
            std::function<PlainReply(const PlainRequest&)> fallback;
            bool queued = false;
            {
                // Recording the request and taking its reply under one lock keeps two connections
                // from popping the same queued reply.
                std::lock_guard lock(mutex);
                requests.push_back(request);
                auto it = queues.find({request.method, request.path});
                if (it != queues.end() && !it->second.empty()) {
                    reply = std::move(it->second.front());
                    it->second.pop_front();
                    queued = true;
                } else {
                    // Copied so that the handler runs without the mutex; it may then call
                    // enqueue() or requests() on this server without deadlock.
                    fallback = handler;
                }
            }
            // Comes before the handler and any delay, so waitForRequests() returns even while the
            // reply is held back.
            cv.notify_all();
            if (!queued) reply = fallback ? fallback(request) : PlainReply::text(404, "not found");
            {
                // Waiting on the condition variable instead of sleeping lets the destructor end a
                // silent or delayed reply at once.
                std::unique_lock lock(mutex);
                if (reply.neverAnswer) cv.wait(lock, [&] { return stopping; });
                else if (reply.delay.count() > 0) cv.wait_for(lock, reply.delay, [&] { return stopping; });
            }
            if (!reply.neverAnswer && !reply.dropConnection) {
                std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
                for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
                out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
                out += reply.body;
                std::size_t sent = 0;
                while (sent < out.size()) {
                    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
                    // vanished client into an error return instead of a SIGPIPE that would end the
                    // test process.
                    ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += std::size_t(n);
                }
            }
        }
        // Erasing and closing under the lock keeps the destructor from shutting down a descriptor
        // number that was closed here and reused elsewhere.
        std::lock_guard lock(mutex);
        if (openFds.erase(fd)) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }
};

// The socket already listens when the thread starts, so clients can connect as soon as the
// constructor returns.
PlainLoopbackServer::PlainLoopbackServer() : impl_(std::make_unique<Impl>()) {
    impl_->listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(impl_->listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back.
    address.sin_port = 0;
    if (::bind(impl_->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(impl_->listenFd, 128) != 0)
        throw std::runtime_error("PlainLoopbackServer: cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(impl_->listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    impl_->port = ntohs(address.sin_port);
    impl_->acceptor = std::thread([this] { impl_->acceptLoop(); });
}

// The order matters: set the flag and shut down open connections, wake the waiting replies, then
// stop and join the acceptor. Only after that can no new connection thread appear, so the list is
// complete when it is taken.
PlainLoopbackServer::~PlainLoopbackServer() {
    std::list<std::thread> connections;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        for (int fd : impl_->openFds) ::shutdown(fd, SHUT_RDWR);
    }
    impl_->cv.notify_all();
    ::shutdown(impl_->listenFd, SHUT_RDWR);
    impl_->acceptor.join();
    ::close(impl_->listenFd);
    {
        std::lock_guard lock(impl_->mutex);
        connections.swap(impl_->connections);
    }
    // Joined without the mutex, because each thread needs it to finish serve().
    for (auto& t : connections) t.join();
}

std::uint16_t PlainLoopbackServer::port() const { return impl_->port; }
std::string PlainLoopbackServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void PlainLoopbackServer::enqueue(const std::string& method, const std::string& path, PlainReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->queues[{method, path}].push_back(std::move(reply));
}

void PlainLoopbackServer::setHandler(std::function<PlainReply(const PlainRequest&)> handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

// Returns a copy, which the caller can read while new requests arrive.
std::vector<PlainRequest> PlainLoopbackServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

int PlainLoopbackServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return int(impl_->requests.size());
}

// Starts the count for waitForRequests() again from 0; queued replies and the handler stay.
void PlainLoopbackServer::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

// Counts requests since the last clearRequests(), including those already recorded, and returns
// false if fewer than n are there at the timeout.
bool PlainLoopbackServer::waitForRequests(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->cv.wait_for(lock, timeout, [&] { return int(impl_->requests.size()) >= n; });
}

std::uint16_t PlainLoopbackServer::closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);  // bound but never listening: connections to it are refused
    return ntohs(address.sin_port);
}

}  // namespace orvelle::testing
