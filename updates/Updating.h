#pragma once

namespace orvelle::updates {

// What the application asks of its updater.
class Updating {
public:
    virtual ~Updating() = default;
    // A check that the user asked for.
    virtual void checkForUpdates() = 0;
    // A check in the background.
    virtual void checkInBackground() = 0;
    // Whether the updater checks on its own schedule.
    virtual bool checksAutomatically() const = 0;
    virtual void setChecksAutomatically(bool on) = 0;
};

}  // namespace orvelle::updates
