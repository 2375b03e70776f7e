#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace orvelle::updates {

// One build the control-plane service offers.
struct UpdateOffer {
    QString version;
    qint64 buildNumber = 0;
    QString releaseNotes;

    bool operator==(const UpdateOffer&) const = default;
};

// What the service says about the running build.
class UpdateDecision {
public:
    enum class Kind { required, available, none };

    static UpdateDecision required(UpdateOffer offer) { return {Kind::required, std::move(offer)}; }
    static UpdateDecision available(UpdateOffer offer) { return {Kind::available, std::move(offer)}; }
    static UpdateDecision none() { return {Kind::none, std::nullopt}; }

    Kind kind() const { return kind_; }
    bool isRequired() const { return kind_ == Kind::required; }
    bool isNone() const { return kind_ == Kind::none; }
    // The offer of `required` and `available`.
    const std::optional<UpdateOffer>& offer() const { return offer_; }

    bool operator==(const UpdateDecision&) const = default;

private:
    UpdateDecision(Kind kind, std::optional<UpdateOffer> offer) : kind_(kind), offer_(std::move(offer)) {}
    Kind kind_;
    std::optional<UpdateOffer> offer_;
};

// "required(2.4, 812, notes)", "available(...)", "none".
QString toString(const UpdateDecision& decision);
QString toString(const UpdateOffer& offer);

}  // namespace orvelle::updates
