#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <boost/core/demangle.hpp>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace orvelle::app {

// What the composition root handed out: for each struct of services and callbacks it filled, the hooks
// (callbacks and pointers) it left empty. A hook left empty is a feature that silently does nothing, so
// the program's own test reads this record. Main thread.
class HookRecord {
public:
    // Notes the struct under `name` (a later note of the same name replaces it) and hands it back. `N` is
    // the struct's number of fields: a wrong one does not compile, so a field added later is read too.
    template <std::size_t N, typename S>
    S note(const QString& name, S filled) {
        record<N>(name, filled);
        return filled;
    }
    template <std::size_t N, typename S>
    void record(const QString& name, const S& filled) {
        QStringList unset;
        forEachField<N>(filled, [&unset](const auto& field, int index) {
            using F = std::remove_cvref_t<decltype(field)>;
            if constexpr (IsHook<F>::value) {
                if (!static_cast<bool>(field))
                    unset << QStringLiteral("field ") + QString::number(index) + QStringLiteral(" (") +
                                 QString::fromStdString(boost::core::demangle(typeid(F).name())) + u')';
            }
        });
        entries_[name] = unset;
    }

    // Struct name → its empty hooks ("field 3 (std::function<void ()>)"), for every struct noted.
    const std::map<QString, QStringList>& entries() const { return entries_; }

private:
    template <typename T>
    struct IsHook : std::is_pointer<T> {};
    template <typename R, typename... A>
    struct IsHook<std::function<R(A...)>> : std::true_type {};
    template <typename T>
    struct IsHook<std::shared_ptr<T>> : std::true_type {};
    template <typename T, typename D>
    struct IsHook<std::unique_ptr<T, D>> : std::true_type {};
    template <typename T>
    struct IsHook<QPointer<T>> : std::true_type {};

    // The fields in declaration order, through a structured binding of exactly N names.
    template <std::size_t N, typename S, typename Visit>
    static void forEachField(const S& s, Visit visit) {
    if constexpr (N == 1) {
        const auto& [f0] = s;
        visit(f0, 0);
    } else if constexpr (N == 2) {
        const auto& [f0, f1] = s;
        visit(f0, 0); visit(f1, 1);
    } else if constexpr (N == 3) {
        const auto& [f0, f1, f2] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2);
    } else if constexpr (N == 4) {
        const auto& [f0, f1, f2, f3] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3);
    } else if constexpr (N == 5) {
        const auto& [f0, f1, f2, f3, f4] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4);
    } else if constexpr (N == 6) {
        const auto& [f0, f1, f2, f3, f4, f5] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5);
    } else if constexpr (N == 7) {
        const auto& [f0, f1, f2, f3, f4, f5, f6] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6);
    } else if constexpr (N == 8) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7);
    } else if constexpr (N == 9) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8);
    } else if constexpr (N == 10) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9);
    } else if constexpr (N == 11) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10);
    } else if constexpr (N == 12) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11);
    } else if constexpr (N == 13) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12);
    } else if constexpr (N == 14) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13);
    } else if constexpr (N == 15) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14);
    } else if constexpr (N == 16) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15);
    } else if constexpr (N == 17) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16);
    } else if constexpr (N == 18) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17);
    } else if constexpr (N == 19) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18);
    } else if constexpr (N == 20) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19);
    } else if constexpr (N == 21) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20);
    } else if constexpr (N == 22) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21);
    } else if constexpr (N == 23) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22);
    } else if constexpr (N == 24) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23);
    } else if constexpr (N == 25) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24);
    } else if constexpr (N == 26) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25);
    } else if constexpr (N == 27) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26);
    } else if constexpr (N == 28) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27);
    } else if constexpr (N == 29) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28);
    } else if constexpr (N == 30) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29);
    } else if constexpr (N == 31) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30);
    } else if constexpr (N == 32) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31);
    } else if constexpr (N == 33) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32);
    } else if constexpr (N == 34) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32); visit(f33, 33);
    } else if constexpr (N == 35) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32); visit(f33, 33); visit(f34, 34);
    } else if constexpr (N == 36) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32); visit(f33, 33); visit(f34, 34); visit(f35, 35);
    } else if constexpr (N == 37) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32); visit(f33, 33); visit(f34, 34); visit(f35, 35); visit(f36, 36);
    } else if constexpr (N == 38) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32); visit(f33, 33); visit(f34, 34); visit(f35, 35); visit(f36, 36); visit(f37, 37);
    } else if constexpr (N == 39) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32); visit(f33, 33); visit(f34, 34); visit(f35, 35); visit(f36, 36); visit(f37, 37); visit(f38, 38);
    } else if constexpr (N == 40) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32); visit(f33, 33); visit(f34, 34); visit(f35, 35); visit(f36, 36); visit(f37, 37); visit(f38, 38); visit(f39, 39);
    } else if constexpr (N == 41) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32); visit(f33, 33); visit(f34, 34); visit(f35, 35); visit(f36, 36); visit(f37, 37); visit(f38, 38); visit(f39, 39); visit(f40, 40);
    } else if constexpr (N == 42) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40, f41] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32); visit(f33, 33); visit(f34, 34); visit(f35, 35); visit(f36, 36); visit(f37, 37); visit(f38, 38); visit(f39, 39); visit(f40, 40); visit(f41, 41);
    } else if constexpr (N == 43) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32); visit(f33, 33); visit(f34, 34); visit(f35, 35); visit(f36, 36); visit(f37, 37); visit(f38, 38); visit(f39, 39); visit(f40, 40); visit(f41, 41); visit(f42, 42);
    } else if constexpr (N == 44) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32); visit(f33, 33); visit(f34, 34); visit(f35, 35); visit(f36, 36); visit(f37, 37); visit(f38, 38); visit(f39, 39); visit(f40, 40); visit(f41, 41); visit(f42, 42); visit(f43, 43);
    } else if constexpr (N == 45) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32); visit(f33, 33); visit(f34, 34); visit(f35, 35); visit(f36, 36); visit(f37, 37); visit(f38, 38); visit(f39, 39); visit(f40, 40); visit(f41, 41); visit(f42, 42); visit(f43, 43); visit(f44, 44);
    } else if constexpr (N == 46) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32); visit(f33, 33); visit(f34, 34); visit(f35, 35); visit(f36, 36); visit(f37, 37); visit(f38, 38); visit(f39, 39); visit(f40, 40); visit(f41, 41); visit(f42, 42); visit(f43, 43); visit(f44, 44); visit(f45, 45);
    } else if constexpr (N == 47) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32); visit(f33, 33); visit(f34, 34); visit(f35, 35); visit(f36, 36); visit(f37, 37); visit(f38, 38); visit(f39, 39); visit(f40, 40); visit(f41, 41); visit(f42, 42); visit(f43, 43); visit(f44, 44); visit(f45, 45); visit(f46, 46);
    } else if constexpr (N == 48) {
        const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46, f47] = s;
        visit(f0, 0); visit(f1, 1); visit(f2, 2); visit(f3, 3); visit(f4, 4); visit(f5, 5); visit(f6, 6); visit(f7, 7); visit(f8, 8); visit(f9, 9); visit(f10, 10); visit(f11, 11); visit(f12, 12); visit(f13, 13); visit(f14, 14); visit(f15, 15); visit(f16, 16); visit(f17, 17); visit(f18, 18); visit(f19, 19); visit(f20, 20); visit(f21, 21); visit(f22, 22); visit(f23, 23); visit(f24, 24); visit(f25, 25); visit(f26, 26); visit(f27, 27); visit(f28, 28); visit(f29, 29); visit(f30, 30); visit(f31, 31); visit(f32, 32); visit(f33, 33); visit(f34, 34); visit(f35, 35); visit(f36, 36); visit(f37, 37); visit(f38, 38); visit(f39, 39); visit(f40, 40); visit(f41, 41); visit(f42, 42); visit(f43, 43); visit(f44, 44); visit(f45, 45); visit(f46, 46); visit(f47, 47);
    } else {
        static_assert(N == 0, "a struct of more fields than this record reads");
    }
    }

    std::map<QString, QStringList> entries_;
};

}  // namespace orvelle::app
