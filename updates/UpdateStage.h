/*
 * Models one step of an update cycle as a value: a kind plus the data that belongs to it. The
 * constructors that take a kind are private, so outside code makes stages through the named
 * factories, which keep kind and data matched. There are no setters, so moving on means replacing
 * the whole stage. The accessors can be called for any kind, but return defaults where the kind
 * carries no such data.
 */
#pragma once

#include "updates/UpdateDecision.h"

#include <QString>

#include <optional>

namespace orvelle::updates {

// Where an update cycle stands, as the updater reports it.
class UpdateStage {
public:
    // A new kind has to be placed in needsUser or isBusy if it belongs there, and handled in
    // allowsLater, toString and UpdateViewLook::of, which switch over these values.
    enum class Kind { found, downloading, extracting, readyToRelaunch, failed, idle, checking, installing, upToDate };

    static UpdateStage found(UpdateOffer offer, bool required) { return {Kind::found, std::move(offer), required}; }
    static UpdateStage downloading(qint64 received, qint64 total);
    static UpdateStage extracting(double fraction);
    static UpdateStage readyToRelaunch(UpdateOffer offer, bool required) {
        return {Kind::readyToRelaunch, std::move(offer), required};
    }
    static UpdateStage failed(QString message, std::optional<UpdateOffer> offer, bool required);
    static UpdateStage idle() { return UpdateStage(Kind::idle); }
    static UpdateStage checking() { return UpdateStage(Kind::checking); }
    static UpdateStage installing() { return UpdateStage(Kind::installing); }
    static UpdateStage upToDate() { return UpdateStage(Kind::upToDate); }

    Kind kind() const { return kind_; }
    bool is(Kind k) const { return kind_ == k; }
    // found, readyToRelaunch, failed: an update that needs the user.
    bool needsUser() const { return kind_ == Kind::found || kind_ == Kind::readyToRelaunch || kind_ == Kind::failed; }
    // downloading, extracting, installing: an update in flight that must not be abandoned.
    bool isBusy() const {
        return kind_ == Kind::downloading || kind_ == Kind::extracting || kind_ == Kind::installing;
    }

    // Filled for found and readyToRelaunch, optional for failed, empty for the other kinds.
    const std::optional<UpdateOffer>& offer() const { return offer_; }
    bool required() const { return required_; }
    // received and total are set for downloading and stay 0 otherwise; a total of 0 also stands
    // for a size not known.
    qint64 received() const { return received_; }
    qint64 total() const { return total_; }
    // The value as it was handed in, so it can lie outside 0...1; extracting(1.4) keeps 1.4 here
    // while progress() gives 1.
    double fraction() const { return fraction_; }
    const QString& message() const { return message_; }

    // extracting: the fraction; downloading: received ÷ total when total > 0; clamped to 0...1 (NaN → 0).
    std::optional<double> progress() const;
    // False while busy, and false for a required update that is found, ready or failed; true
    // otherwise.
    bool allowsLater() const;

    // Compares the data as well as the kind, so two downloading stages with different counts are
    // unequal. Use is() to compare the kind alone.
    bool operator==(const UpdateStage&) const = default;

private:
    explicit UpdateStage(Kind kind) : kind_(kind) {}
    UpdateStage(Kind kind, std::optional<UpdateOffer> offer, bool required)
        : kind_(kind), offer_(std::move(offer)), required_(required) {}

    Kind kind_;
    std::optional<UpdateOffer> offer_;
    bool required_ = false;
    qint64 received_ = 0;
    qint64 total_ = 0;
    double fraction_ = 0;
    QString message_;
};

QString toString(const UpdateStage& stage);

enum class UpdateAction { install, later };

}  // namespace orvelle::updates
