#pragma once

#include "input/shortcut/DictationShortcut.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace orvelle::input {

// Records one key combination at a time from the application's own key events while the shortcut picker
// is open, and judges it: one of the dictation shortcuts, or a refusal with its reason.
class ShortcutRecorder : public QObject {
    Q_OBJECT
public:
    struct Pressed {
        enum class Kind { key, other, shift };
        Kind kind = Kind::key;
        ShortcutModifierKey key = ShortcutModifierKey::fn;  // for `key`
        std::uint16_t code = 0;                   // for `other`
        QString label;                            // for `other`
        static Pressed of(ShortcutModifierKey k) { return {Kind::key, k, 0, {}}; }
        static Pressed other(std::uint16_t code, QString label) { return {Kind::other, ShortcutModifierKey::fn, code, std::move(label)}; }
        static Pressed shift() { return {Kind::shift, ShortcutModifierKey::fn, 0, {}}; }
        bool operator==(const Pressed& o) const;
        bool operator<(const Pressed& o) const;
    };

    struct Verdict {
        std::variant<DictationShortcut, QString> value;  // ready with a shortcut, or a problem message
        static Verdict ready(DictationShortcut s) { return {s}; }
        static Verdict problem(QString message) { return {std::move(message)}; }
        bool isReady() const { return std::holds_alternative<DictationShortcut>(value); }
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };

    // One key event of the application, as the recorder reads it. Key codes are the virtual ones
    // (36 Return, 48 Tab, 49 Space, 51 Delete, 53 Escape); flags use the shortcut keys' bits and shift.
    struct KeyEvent {
        enum class Type { keyDown = 10, keyUp = 11, flagsChanged = 12, other = 0 };
        Type type = Type::other;
        std::uint16_t keyCode = 0;
        bool isRepeat = false;
        std::uint64_t modifierFlags = 0;
        std::optional<QString> charactersIgnoringModifiers;
    };

    explicit ShortcutRecorder(QObject* parent = nullptr);
    ~ShortcutRecorder() override;

    // Listens to the application's key events (an application-wide event filter) until stop().
    void start();
    void stop();
    bool isListening() const { return monitor_ != nullptr; }

    void handle(const KeyEvent& event);
    static Verdict verdict(const std::vector<Pressed>& chord);
    static QString keyLabel(const KeyEvent& event);

    const std::vector<Pressed>& held() const { return held_; }
    const std::vector<Pressed>& pressed() const { return pressed_; }
    const std::optional<Verdict>& verdict() const { return verdict_; }
    std::function<void()> onEscape = [] {};

signals:
    void changed();

private:
    class Monitor;
    void append(const Pressed& p);

    std::vector<Pressed> held_, pressed_, gesture_;
    std::optional<Verdict> verdict_;
    std::set<Pressed> modifiersDown_;
    std::map<std::uint16_t, Pressed> othersDown_;
    Monitor* monitor_ = nullptr;
};

}  // namespace orvelle::input
