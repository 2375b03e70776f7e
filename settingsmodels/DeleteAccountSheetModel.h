#pragma once

#include "services/DeletionFeedback.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace orvelle::settingsmodels {

// The state of the deletion survey: up to three steps (confirm, reason, follow-up) that end in one
// answer handed to the owner. Never talks to a service.
class DeleteAccountSheetModel : public QObject {
    Q_OBJECT
public:
    enum class Purpose { deleteAccount, uninstall };
    enum class Step { confirm, reason, followUp };

    // `reasons`: the order shown (DeletionReasons::offered() unless a test gives one).
    DeleteAccountSheetModel(Purpose purpose, std::function<void(const services::DeletionFeedback&)> onDelete,
                               std::function<void()> dismiss, QList<services::DeletionReason> reasons = services::DeletionReasons::offered(),
                               QObject* parent = nullptr);

    Purpose purpose() const { return purpose_; }
    Step step() const { return step_; }
    const QList<services::DeletionReason>& reasons() const { return reasons_; }
    std::optional<services::DeletionReason> picked() const { return picked_; }
    const QString& detail() const { return detail_; }

    QString title() const;
    QString primaryTitle() const;
    bool isPrimaryDisabled() const;
    bool showsClose() const { return purpose_ == Purpose::deleteAccount; }
    bool showsCancel() const { return purpose_ == Purpose::deleteAccount; }
    bool showsBack() const { return step_ == Step::followUp; }

    void pick(services::DeletionReason reason);
    // Keeps only the first 1000 characters.
    void setDetail(const QString& text);
    void advance();
    void back();
    void close();

    static bool asksForDetail(services::DeletionReason reason) {
        return reason == services::DeletionReason::notExpected || reason == services::DeletionReason::other;
    }

signals:
    void changed();

private:
    void setStep(Step step);

    const Purpose purpose_;
    std::function<void(const services::DeletionFeedback&)> onDelete_;
    std::function<void()> dismiss_;
    QList<services::DeletionReason> reasons_;
    std::optional<services::DeletionReason> picked_;
    QString detail_;
    Step step_;
};

}  // namespace orvelle::settingsmodels
