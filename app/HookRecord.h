#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <boost/core/demangle.hpp>
#include <boost/preprocessor/repetition/enum_params.hpp>
#include <boost/preprocessor/repetition/repeat.hpp>
#include <boost/preprocessor/repetition/repeat_from_to.hpp>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace orvelle::app {

namespace hookrecord {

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

// Hands each hook field of `s` to `visit` with its index as a constant, through a structured binding of
// exactly N names; the other fields are not read, so references among them need no object.
#define ORVELLE_HOOK_VISIT(z, k, unused)                                  \
    if constexpr (IsHook<std::remove_cvref_t<decltype(f##k)>>::value) \
        visit(f##k, std::integral_constant<std::size_t, k>{});
#define ORVELLE_HOOK_FIELDS(z, n, unused)                  \
    else if constexpr (N == n) {                           \
        const auto& [BOOST_PP_ENUM_PARAMS(n, f)] = s;      \
        BOOST_PP_REPEAT(n, ORVELLE_HOOK_VISIT, unused)     \
    }
template <std::size_t N, typename S, typename Visit>
constexpr void forEachHook(const S& s, Visit&& visit) {
    if constexpr (N == 0) {
    }
    BOOST_PP_REPEAT_FROM_TO(1, 49, ORVELLE_HOOK_FIELDS, ~)
    else {
        static_assert(N == 0, "a struct of more fields than this record reads");
    }
}
#undef ORVELLE_HOOK_FIELDS
#undef ORVELLE_HOOK_VISIT

// A field's name, read from the compiler's spelling of a constant address of it inside an object that is
// declared, never defined: "...P = (& object<S>.S::onClose)..." or "...P = &object<S>.onClose]".
template <typename T>
extern const T declaredOnly;
template <const void* P>
consteval std::string_view spelledAddress() {
    return __PRETTY_FUNCTION__;
}
template <std::size_t N, std::size_t I, typename S>
consteval const void* addressOfField() {
    const void* at = nullptr;
    forEachHook<N>(declaredOnly<S>, [&at](const auto& field, auto index) {
        if constexpr (decltype(index)::value == I) at = &field;
    });
    return at;
}
consteval bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
consteval std::string_view trailingName(std::string_view spelled) {
    spelled = spelled.substr(spelled.find("P = "));
    spelled = spelled.substr(0, spelled.find_first_of(";]"));
    while (!spelled.empty() && (spelled.back() == ')' || spelled.back() == ' ')) spelled.remove_suffix(1);
    std::size_t start = spelled.size();
    while (start > 0 && isNameChar(spelled[start - 1])) --start;
    return spelled.substr(start);
}
// Only the name is kept in the program, not the whole spelling.
template <std::size_t N, std::size_t I, typename S>
inline constexpr auto fieldName = [] {
    constexpr std::string_view name = trailingName(spelledAddress<addressOfField<N, I, S>()>());
    std::array<char, name.size()> kept{};
    for (std::size_t i = 0; i < name.size(); ++i) kept[i] = name[i];
    return kept;
}();

}  // namespace hookrecord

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
        hookrecord::forEachHook<N>(filled, [&unset](const auto& field, auto index) {
            using F = std::remove_cvref_t<decltype(field)>;
            if (static_cast<bool>(field)) return;
            constexpr const auto& fieldName = hookrecord::fieldName<N, decltype(index)::value, S>;
            unset << QString::fromUtf8(fieldName.data(), qsizetype(fieldName.size())) + QStringLiteral(" (") +
                         QString::fromStdString(boost::core::demangle(typeid(F).name())) + u')';
        });
        entries_[name] = unset;
    }

    // Struct name → its empty hooks, each by field name and type ("onClose (std::function<void ()>)").
    const std::map<QString, QStringList>& entries() const { return entries_; }

private:
    std::map<QString, QStringList> entries_;
};

}  // namespace orvelle::app
