#pragma once

#include "core/Clock.h"
#include "input/desktop/Accessibility.h"
#include "input/desktop/Workspace.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace orvelle::input {

class Selection;

// Whether there is a text field to type into.
struct TextFieldProbe {
    enum class Kind { field, noField, cannotTell };
    Kind kind = Kind::cannotTell;
    QString reason;  // for the log only; empty for a field
    static TextFieldProbe field() { return {Kind::field, {}}; }
    static TextFieldProbe noField(QString why) { return {Kind::noField, std::move(why)}; }
    static TextFieldProbe cannotTell(QString why) { return {Kind::cannotTell, std::move(why)}; }
    friend bool operator==(const TextFieldProbe&, const TextFieldProbe&) = default;
};

// Two questions about the front application's focused element: is it a text field (asked before typing),
// and does it hold a visible selection the user can replace (asked by the notch strip). An application
// without a tree yet gets one wake-up and one second look 0.25 s later; the wait never blocks.
class FocusedElementProbe : public QObject {
    Q_OBJECT
public:
    FocusedElementProbe(Selection& selection, QObject* parent = nullptr);

    void probeTextField(std::function<void(TextFieldProbe)> done);
    void checkEditableSelection(std::function<void(bool)> done);

    static std::optional<QRectF> elementFrame(const AxElement& element);
    static std::optional<QRectF> windowFrame(const AxElement& element);
    static bool isRangeVisible(UnitRange range, const AxElement& element);
    static bool logVisibility(bool visible, const QString& app, const QString& role);
    // Rectangles meet when they overlap or touch.
    static bool meets(const QRectF& a, const QRectF& b);

    static inline const QStringList settableTextAttributes{"AXSelectedText", "AXValue", "AXSelectedTextRange"};
    static constexpr auto secondLookDelay = std::chrono::milliseconds(250);

private:
    // Reads the focus, waking the application once when it has none; `then` gets the last read.
    void readFocus(const RunningApplication& app, std::function<void(std::expected<AxElementRef, AxStatus>)> then);
    TextFieldProbe judge(const RunningApplication& app, const std::expected<AxElementRef, AxStatus>& read) const;
    bool check(const QString& name, const std::expected<AxElementRef, AxStatus>& read) const;

    Selection& selection_;
    std::vector<TimerHandle> waits_;
};

}  // namespace orvelle::input
