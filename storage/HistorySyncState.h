#pragma once

#include "platform/CloudSyncEngine.h"

#include <QString>

#include <optional>

namespace orvelle::storage {

using platform::cloud::StateSerialization;

// Where the sync engine's state is kept between runs. Nothing fails: unreadable state is no state, and
// a state that cannot be written is dropped.
class HistorySyncStateStoring {
public:
    virtual ~HistorySyncStateStoring() = default;
    virtual std::optional<StateSerialization> load() const = 0;
    virtual void save(const std::optional<StateSerialization>& state) const = 0;
};

// One small file per user beside the history file: "history-" + the same 16 digits + ".syncstate".
class FileHistorySyncState final : public HistorySyncStateStoring {
public:
    explicit FileHistorySyncState(QString url) : url_(std::move(url)) {}
    FileHistorySyncState(const QString& directory, const QString& userID);

    static QString fileName(const QString& userID);
    // Removes the saved state of every user in `directory`.
    static void discardAll(const QString& directory);
    const QString& url() const { return url_; }

    std::optional<StateSerialization> load() const override;
    void save(const std::optional<StateSerialization>& state) const override;

private:
    QString url_;
};

}  // namespace orvelle::storage
