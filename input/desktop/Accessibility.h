#pragma once

#include "core/TextMatch.h"

#include <QObject>
#include <QRectF>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orvelle::input {

// Status of an accessibility request, in the codes the readers reason about.
enum class AxStatus : int {
    success = 0,
    failure = -25200,
    invalidElement = -25202,
    cannotComplete = -25204,  // the other application did not answer in time
    attributeUnsupported = -25205,
    noValue = -25212,
};

// What an element is, as far as the readers care.
enum class AxRoleKind { other, webArea, window };

// One element of another application's accessibility tree. Offsets and ranges are UTF-16 units.
class AxElement {
public:
    virtual ~AxElement() = default;
    virtual std::expected<QString, AxStatus> role() const = 0;  // the role's name, for logs
    virtual AxRoleKind roleKind() const = 0;
    // The element's accessible name (a label, not its text).
    virtual QString name() const = 0;
    // A password field (or any element that hides what is typed).
    virtual bool isSecure() const = 0;
    // Whether the attribute ("AXSelectedText", "AXValue", "AXSelectedTextRange") can be written: an
    // editable text element on Linux.
    virtual std::expected<bool, AxStatus> isSettable(const QString& attribute) const = 0;
    virtual std::expected<QString, AxStatus> value() const = 0;
    // The first selection, or the caret as an empty range.
    virtual std::expected<UnitRange, AxStatus> selectedRange() const = 0;
    virtual std::expected<QString, AxStatus> selectedText() const = 0;
    virtual AxStatus setSelectedRange(UnitRange range) = 0;
    virtual std::expected<QRectF, AxStatus> boundsForRange(UnitRange range) const = 0;
    virtual std::expected<QRectF, AxStatus> frame() const = 0;
    virtual std::shared_ptr<AxElement> window() const = 0;
    virtual std::expected<std::shared_ptr<AxElement>, AxStatus> parent() const = 0;
    // The address of the document an element shows (web areas), as the application reports it.
    virtual std::optional<QString> url() const = 0;
    virtual bool sameAs(const AxElement& other) const = 0;
};
using AxElementRef = std::shared_ptr<AxElement>;

// The accessibility service of the desktop.
class Accessibility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The accessibility bus can be reached (Linux has no per-application trust to grant).
    virtual bool isTrusted() const = 0;
    // The element with the keyboard focus in the application of `pid`: noValue when it has none (or no
    // tree on the bus), another status when the application cannot be asked.
    virtual std::expected<AxElementRef, AxStatus> focusedElement(qint64 pid) = 0;
    // Asks one application to build its tree. Linux has no such per-application request: the answer is
    // fixed (attributeUnsupported), so only the readers' own fallbacks apply.
    virtual AxStatus requestTree(qint64 pid) = 0;
    virtual AxStatus requestEnhancedInterface(qint64 pid) = 0;
    // Calls `fn` whenever the text of `element` changes; false when the change cannot be watched.
    virtual int watchValue(const AxElementRef& element, std::function<void()> fn) = 0;
    virtual void cancelWatch(int id) = 0;
};

}  // namespace orvelle::input
