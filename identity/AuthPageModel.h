#pragma once

#include "core/Clock.h"

#include <QObject>

#include <optional>

namespace orvelle::identity {

// The hidden gesture of a sign-in page: five quick clicks on the welcome art open the backend chooser.
// Each page has its own series.
class AuthPageModel : public QObject {
    Q_OBJECT
public:
    explicit AuthPageModel(Clock& clock, QObject* parent = nullptr) : QObject(parent), clock_(clock) {}

    int clicks() const { return clicks_; }
    bool isChoosingBackend() const { return choosingBackend_; }

    void countBackendClick();
    void closeBackendChooser();

signals:
    void choosingBackendChanged();

private:
    Clock& clock_;
    int clicks_ = 0;
    std::optional<Instant> lastClick_;
    bool choosingBackend_ = false;
};

}  // namespace orvelle::identity
