#pragma once

#include "quorrel/Quorrel.h"
#include "testing/PlainLoopbackServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace quorrel::testsupport {

using orvelle::testing::PlainLoopbackServer;
using orvelle::testing::PlainReply;
using orvelle::testing::PlainRequest;
using Json = nlohmann::ordered_json;

// Starts an operation and blocks until its completion ran (on whatever thread).
template <class T, class Start>
QUORResult<T> await(Start&& start, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto promise = std::make_shared<std::promise<QUORResult<T>>>();
    auto future = promise->get_future();
    start([promise](QUORResult<T> result) { promise->set_value(std::move(result)); });
    if (future.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "completion never ran";
        std::abort();
    }
    return future.get();
}

// Under a sanitizer, whose checks swamp the code's own cost, a run's cost says nothing about the code.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kCostsMeaningful = false;
#else
inline constexpr bool kCostsMeaningful = true;
#endif

// Expects `run` to cost the test process (all its threads) less than `budget` of processor time. Processor
// time, not elapsed time: waiting for the cores of a busy machine does not count.
template <class Run>
void expectCpuTimeBelow(std::chrono::milliseconds budget, Run&& run) {
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    auto start = cpu();
    run();
    auto spent = cpu() - start;
    if (kCostsMeaningful) {
        EXPECT_LT(spent, budget) << std::chrono::duration<double>(spent).count() << " s of processor time";
    }
}

// Records every event the client emits, with what the store held at that moment.
struct EventLog {
    std::mutex mutex;
    std::vector<std::string> events;
    QUOREventCallback callback() {
        return [this](const QUORAuthEvent& event) {
            std::lock_guard lock(mutex);
            events.push_back(toString(event).substr(0, toString(event).find('(')));
        };
    }
    void clear() {
        std::lock_guard lock(mutex);
        events.clear();
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return events;
    }
};

// A token store that records calls and can be told to fail.
class RecordingStore : public QUORTokenStore {
public:
    void get(QUORHostCompletion<std::optional<QUORStoredTokens>> done) override {
        std::optional<QUORStoredTokens> copy;
        std::exception_ptr failure;
        {
            std::lock_guard lock(mutex_);
            ++gets;
            failure = failGet;
            copy = tokens_;
        }
        if (failure) done(std::unexpected(failure));
        else done(std::move(copy));
    }
    void set(std::optional<QUORStoredTokens> tokens, QUORHostCompletion<void> done) override {
        {
            std::lock_guard lock(mutex_);
            writes.push_back(tokens);
            tokens_ = std::move(tokens);
        }
        done({});
    }
    bool secure() const override { return secureFlag; }

    std::optional<QUORStoredTokens> tokens() {
        std::lock_guard lock(mutex_);
        return tokens_;
    }
    void put(std::optional<QUORStoredTokens> tokens) {
        std::lock_guard lock(mutex_);
        tokens_ = std::move(tokens);
    }
    std::vector<std::optional<QUORStoredTokens>> writtenRecords() {
        std::lock_guard lock(mutex_);
        return writes;
    }

    std::exception_ptr failGet;
    bool secureFlag = true;
    int gets = 0;

private:
    std::mutex mutex_;
    std::optional<QUORStoredTokens> tokens_;
    std::vector<std::optional<QUORStoredTokens>> writes;
};

inline QUORStoredTokens tokens(std::string token, std::string refresh = "r1", std::int64_t expiry = 0,
                               std::optional<QUORTokenSource> source = QUORTokenSource::STANDARD) {
    return QUORStoredTokens{std::move(token), std::move(refresh), expiry, source};
}

inline Json bodyOf(const PlainRequest& request) { return Json::parse(request.body); }

// A client over the loopback server with a recording store and an event log.
class ClientFixture : public ::testing::Test {
protected:
    QUORAuthClientOptions options() {
        QUORAuthClientOptions o;
        o.baseUrl = server.baseUrl();
        o.slug = "orvelle";
        o.clientId = "client-1";
        o.tokenStore = store;
        o.onEvent = log.callback();
        return o;
    }
    QUORAuthClient& client() {
        if (!client_) client_ = std::make_unique<QUORAuthClient>(options());
        return *client_;
    }
    QUORAuthClient& client(QUORAuthClientOptions o) {
        client_ = std::make_unique<QUORAuthClient>(std::move(o));
        return *client_;
    }

    PlainLoopbackServer server;
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>();
    EventLog log;
    std::unique_ptr<QUORAuthClient> client_;
};

}  // namespace quorrel::testsupport
