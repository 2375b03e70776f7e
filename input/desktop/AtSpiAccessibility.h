#pragma once

#include "input/desktop/Accessibility.h"

#include <map>

namespace orvelle::input {

// AT-SPI2 through libatspi. AT-SPI offsets are code points and its strings UTF-8: they are turned into
// UTF-16 offsets and QStrings here and nowhere else (invalid UTF-8 becomes U+FFFD). Every call to another
// application is bounded by one global timeout of 0.25 s (AT-SPI has no per-element timeout).
class AtSpiAccessibility final : public Accessibility {
    Q_OBJECT
public:
    explicit AtSpiAccessibility(QObject* parent = nullptr);
    ~AtSpiAccessibility() override;

    // The AT-SPI client reached the accessibility bus. Whether the desktop's Accessibility switch is on is
    // platform::AccessibilityBus's answer, not this one. A bus the desktop starts later (when the switch is
    // turned on) is looked for again on each call until it is reached, so no restart is needed.
    bool isTrusted() const override;
    std::expected<AxElementRef, AxStatus> focusedElement(qint64 pid) override;
    AxStatus requestTree(qint64) override { return AxStatus::attributeUnsupported; }
    AxStatus requestEnhancedInterface(qint64) override { return AxStatus::attributeUnsupported; }
    int watchValue(const AxElementRef& element, std::function<void()> fn) override;
    void cancelWatch(int id) override;

    // Code-point offsets of a text to UTF-16 offsets and back (clamped to the text).
    static qsizetype unitsFromCodePoints(const QString& text, qsizetype codePoints);
    static qsizetype codePointsFromUnits(const QString& text, qsizetype units);

private:
    struct Listener;
    // Set once the bus is reached; until then, the launcher (the owner of org.a11y.Bus) last tried.
    mutable bool ready_ = false;
    mutable QString triedLauncher_;
    int nextWatch_ = 1;
    std::map<int, std::unique_ptr<Listener>> watches_;
};

}  // namespace orvelle::input
