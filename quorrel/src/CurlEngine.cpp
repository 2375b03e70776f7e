#include "Redirect.h"
#include "quorrel/Transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace quorrel {
namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

using Completion = std::function<void(std::expected<QUORHttpResponse, QUORHttpFailure>)>;

struct Transfer {
    QUORHttpRequest request;  // the hop in flight; a redirect that is followed rewrites it
    Completion completion;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    int redirects = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    QUORHttpResponse response;
    std::size_t headerBytes = 0;
    bool oversized = false;  // the headers or the body outgrew maxAnswerBytes and the transfer was stopped
    char errorText[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (headers) curl_slist_free_all(headers);
        if (easy) curl_easy_cleanup(easy);
    }
};

// Answers of the identity service are small JSON documents. The bound counts the body as it lands here, after
// decompression, so that neither a large nor a small compressed answer can fill the memory.
constexpr std::size_t maxAnswerBytes = 1024 * 1024;

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->response.body.size() + size * count > maxAnswerBytes) {
        transfer->oversized = true;
        return CURL_WRITEFUNC_ERROR;
    }
    transfer->response.body.append(data, size * count);
    return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    transfer->headerBytes += line.size();
    if (transfer->headerBytes > maxAnswerBytes) {
        transfer->oversized = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // A new status line (after a redirect or an interim answer) starts a new header set.
    if (line.starts_with("HTTP/")) {
        transfer->response.headers.clear();
        return size * count;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return size * count;
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
            s.remove_suffix(1);
        return s;
    };
    transfer->response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                            std::string(trim(line.substr(colon + 1))));
    return size * count;
}

// libcurl's multi interface on one thread of its own. Completions run on that thread.
class CurlEngine final : public QUORHttpEngine {
public:
    CurlEngine() {
        static CurlGlobal global;
        multi_ = curl_multi_init();
        thread_ = std::thread([this] { run(); });
    }

    ~CurlEngine() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        curl_multi_cleanup(multi_);
    }

    void send(QUORHttpRequest request, Completion completion) override {
        auto transfer = std::make_unique<Transfer>();
        transfer->request = std::move(request);
        transfer->completion = std::move(completion);
        {
            std::lock_guard lock(mutex_);
            if (!stopping_) {
                incoming_.push_back(std::move(transfer));
                transfer = nullptr;
            }
        }
        if (transfer) {
            transfer->completion(std::unexpected(QUORHttpFailure{QUORHttpFailure::Kind::Cancelled, "Engine stopped"}));
            return;
        }
        curl_multi_wakeup(multi_);
    }

private:
    void start(std::unique_ptr<Transfer> transfer) {
        Transfer* t = transfer.get();
        if (t->request.timeoutMs > 0)
            t->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(t->request.timeoutMs);
        t->easy = curl_easy_init();
        active_.emplace(t, std::move(transfer));
        launch(t);
    }

    void launch(Transfer* t) {
        const QUORHttpRequest& r = t->request;
        CURL* e = t->easy;
        curl_easy_reset(e);
        if (t->headers) curl_slist_free_all(std::exchange(t->headers, nullptr));
        t->response = {};
        t->headerBytes = 0;
        t->oversized = false;
        t->errorText[0] = 0;
        curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
        // The path goes out as composed: "." and ".." must never be resolved into another resource.
        curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
        // Redirects are followed here, hop by hop, so that each one passes followRedirect's origin checks.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        // Refuses an answer that announces more up front; onBody bounds the rest.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxAnswerBytes));
        if (t->deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*t->deadline - std::chrono::steady_clock::now());
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(std::max<std::int64_t>(left.count(), 1)));
        }
        if (r.method == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (r.method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        }
        if (r.body) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body->size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body->c_str());
        } else if (r.method == "POST" || r.method == "PUT" || r.method == "PATCH") {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
        }
        for (const auto& [name, value] : r.headers)
            t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
        if (r.body) t->headers = curl_slist_append(t->headers, "Content-Type: application/json");
        // libcurl would otherwise add "Expect: 100-continue" to larger bodies.
        t->headers = curl_slist_append(t->headers, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        curl_easy_setopt(e, CURLOPT_PRIVATE, t);
        curl_multi_add_handle(multi_, e);
    }

    void finish(Transfer* t, CURLcode code) {
        curl_multi_remove_handle(multi_, t->easy);
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        std::optional<std::string> failure;
        if (code == CURLE_OK && status >= 300 && status <= 399) {
            switch (redirect(t, int(status), code)) {
            case Hop::Followed: return;
            case Hop::Delivered: break;
            case Hop::TooMany: failure = "Too many redirects (more than " + std::to_string(maxRedirects) + ")"; break;
            }
        }
        if (t->oversized || code == CURLE_FILESIZE_EXCEEDED)
            failure = "Answer larger than " + std::to_string(maxAnswerBytes / 1024) + " KiB";
        auto owned = std::move(active_.at(t));
        active_.erase(t);
        std::string message = failure ? *failure : t->errorText[0] ? t->errorText : curl_easy_strerror(code);
        if (failure) {
            owned->completion(std::unexpected(QUORHttpFailure{QUORHttpFailure::Kind::Network, message}));
        } else if (code == CURLE_OK) {
            owned->response.status = std::int32_t(status);
            owned->completion(std::move(owned->response));
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            owned->completion(std::unexpected(QUORHttpFailure{QUORHttpFailure::Kind::Timeout, message}));
        } else {
            owned->completion(std::unexpected(QUORHttpFailure{QUORHttpFailure::Kind::Network, message}));
        }
    }

    enum class Hop { Followed, Delivered, TooMany };

    // Sends the next hop when the answer's redirect may be followed. A redirect refused for safety is
    // delivered as it came; one more hop than maxRedirects is a failed exchange, not an answer. A hop that
    // would start past the deadline ends the exchange with a time-out instead.
    Hop redirect(Transfer* t, int status, CURLcode& code) {
        char* location = nullptr;
        curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_URL, &location);
        if (!location) return Hop::Delivered;
        auto next = detail::followRedirect(t->request, status, location);
        if (!next) return Hop::Delivered;
        if (t->redirects == maxRedirects) return Hop::TooMany;
        if (t->deadline && std::chrono::steady_clock::now() >= *t->deadline) {
            code = CURLE_OPERATION_TIMEDOUT;
            return Hop::Delivered;
        }
        ++t->redirects;
        t->request = std::move(*next);
        launch(t);
        return Hop::Followed;
    }

    void run() {
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> incoming;
            bool stopping;
            {
                std::lock_guard lock(mutex_);
                incoming.swap(incoming_);
                stopping = stopping_;
            }
            if (stopping) {
                for (auto& t : incoming)
                    t->completion(std::unexpected(QUORHttpFailure{QUORHttpFailure::Kind::Cancelled, "Engine stopped"}));
                for (auto& [raw, t] : active_) {
                    curl_multi_remove_handle(multi_, t->easy);
                    t->completion(std::unexpected(QUORHttpFailure{QUORHttpFailure::Kind::Cancelled, "Engine stopped"}));
                }
                active_.clear();
                return;
            }
            for (auto& t : incoming) start(std::move(t));
            int running = 0;
            curl_multi_perform(multi_, &running);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Transfer* t = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
                finish(t, msg->data.result);
            }
            // Transfers' own timeouts shorten the wait, and a new transfer or stop() wakes it; an idle
            // engine therefore sleeps instead of waking its thread every second.
            curl_multi_poll(multi_, nullptr, 0, idleWaitMs, nullptr);
        }
    }

    static constexpr int idleWaitMs = 60'000;
    static constexpr int maxRedirects = 10;
    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::deque<std::unique_ptr<Transfer>> incoming_;
    std::map<Transfer*, std::unique_ptr<Transfer>> active_;
};

}  // namespace

std::shared_ptr<QUORHttpEngine> QUORHttpEngine::createDefault() { return std::make_shared<CurlEngine>(); }

}  // namespace quorrel
