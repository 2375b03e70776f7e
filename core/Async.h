#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace orvelle {

// The pending result of one asynchronous operation, used on one thread (the main thread for every
// client and model here). The operation resolves its Promise exactly once; the caller attaches one
// continuation with then(). A caller may cancel(): the operation is told (through the handler it
// registered with Promise::onCancel) and still resolves, with its own "cancelled" outcome.
template <typename T>
class Async {
    struct State {
        std::optional<T> value;
        std::function<void(T)> continuation;
        std::function<void()> canceller;
        bool cancelRequested = false;
        bool delivered = false;

        void deliver() {
            if (delivered || !value || !continuation) return;
            delivered = true;
            auto fn = std::move(continuation);
            continuation = nullptr;
            canceller = nullptr;
            fn(std::move(*value));
        }
    };

public:
    class Promise {
    public:
        Promise() : state_(std::make_shared<State>()) {}
        Async future() const { return Async(state_); }

        // Later resolutions are ignored.
        void resolve(T value) const {
            if (state_->value || state_->delivered) return;
            state_->value.emplace(std::move(value));
            state_->canceller = nullptr;
            state_->deliver();
        }
        bool resolved() const { return state_->value.has_value() || state_->delivered; }
        bool cancelRequested() const { return state_->cancelRequested; }
        // What to do when the caller cancels; replaces the previous handler. Runs at once when the
        // caller has already cancelled.
        void onCancel(std::function<void()> fn) const {
            if (resolved()) return;
            if (state_->cancelRequested) {
                if (fn) fn();
                return;
            }
            state_->canceller = std::move(fn);
        }

        // Waits for another operation on this one's behalf: cancelling this one cancels it.
        template <typename U, typename F>
        void follow(const Async<U>& inner, F fn) const {
            onCancel([inner] { inner.cancel(); });
            inner.then(std::function<void(U)>(std::move(fn)));
        }

    private:
        std::shared_ptr<State> state_;
    };

    Async() = default;

    static Async ready(T value) {
        Promise p;
        p.resolve(std::move(value));
        return p.future();
    }

    bool valid() const { return state_ != nullptr; }
    bool isReady() const { return state_ && (state_->value.has_value() || state_->delivered); }

    // Attaches the one continuation. With a context, it never runs after the context is destroyed.
    void then(QObject* context, std::function<void(T)> fn) const {
        if (!state_) return;
        if (context) {
            QPointer<QObject> guard(context);
            state_->continuation = [guard, fn = std::move(fn)](T v) {
                if (guard) fn(std::move(v));
            };
        } else {
            state_->continuation = std::move(fn);
        }
        state_->deliver();
    }
    void then(std::function<void(T)> fn) const { then(nullptr, std::move(fn)); }

    // The value turned into another; cancelling the result cancels this operation.
    template <typename F>
    auto map(F fn) const -> Async<std::invoke_result_t<F, T>> {
        using U = std::invoke_result_t<F, T>;
        typename Async<U>::Promise outer;
        outer.follow(*this, [outer, fn = std::move(fn)](T v) { outer.resolve(fn(std::move(v))); });
        return outer.future();
    }

    void cancel() const {
        if (!state_ || state_->delivered || state_->value) return;
        state_->cancelRequested = true;
        if (auto fn = std::move(state_->canceller)) {
            state_->canceller = nullptr;
            fn();
        }
    }

private:
    explicit Async(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

}  // namespace orvelle
