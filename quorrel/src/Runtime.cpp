#include "Runtime.h"

namespace quorrel::detail {

void throwApi(std::string code, std::string message, std::int32_t status) {
    throw std::make_shared<QUORApiError>(std::move(code), std::move(message), status);
}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> task) {
    std::lock_guard lock(mutex);
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->finished->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back(Worker{std::thread([task = std::move(task), finished] {
                                  task();
                                  finished->store(true);
                              }),
                              finished});
}

void Runtime::shutdown() {
    std::list<Worker> workers;
    {
        std::lock_guard lock(mutex);
        cancelled_ = true;
        workers.swap(workers_);
    }
    cv.notify_all();
    for (auto& worker : workers) {
        if (worker.thread.get_id() == std::this_thread::get_id()) worker.thread.detach();
        else worker.thread.join();
    }
}

void Runtime::sleepFor(std::chrono::milliseconds ms) {
    std::unique_lock lock(mutex);
    if (cv.wait_for(lock, ms, [&] { return cancelled_; })) throw Cancelled{};
}

QUORError toError(std::exception_ptr error) {
    QUORError out;
    try {
        std::rethrow_exception(error);
    } catch (const ApiErrorPtr& api) {
        out.kind = QUORError::Kind::Api;
        out.message = api->message();
        out.api = api;
    } catch (const Cancelled& cancelled) {
        out.kind = QUORError::Kind::Cancelled;
        out.message = cancelled.message;
    } catch (const HostFailure& host) {
        out.kind = QUORError::Kind::Host;
        out.host = host.error;
        try {
            std::rethrow_exception(host.error);
        } catch (const std::exception& e) {
            out.message = e.what();
        } catch (...) {
            out.message = "The host reported a failure";
        }
    } catch (const DecodingError& e) {
        out.kind = QUORError::Kind::Decoding;
        out.message = e.what();
    } catch (const ArgumentError& e) {
        out.kind = QUORError::Kind::Argument;
        out.message = e.what();
    } catch (const std::exception& e) {
        out.kind = QUORError::Kind::Other;
        out.message = e.what();
    } catch (...) {
        out.kind = QUORError::Kind::Other;
        out.message = "Unknown failure";
    }
    return out;
}

}  // namespace quorrel::detail
