#pragma once

#include <QMap>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace orvelle::services { class ConnectionsModel; }
namespace orvelle::ui { class PictureSource; class TextButton; }
namespace orvelle::onboarding {

class SetupPage;

// The connect-tools step: the services the user may connect, each with its connect button or its
// "Connected" badge, over the application's one connections model. "Skip for now" (or "Continue" once
// something is connected) starts the extraction and moves on without waiting for it.
class GiveContextScreen : public QWidget {
    Q_OBJECT
public:
    enum class ListContent { rows, placeholders, empty, failed };

    // `onSkipped` (required) reports that the step was left with nothing connected (the skip event and fact).
    // `logos` brings the pictures of connectors listed with a logo address.
    GiveContextScreen(services::ConnectionsModel& model, ui::PictureSource& logos, std::function<void()> onSkipped,
                      std::function<void()> onNext, std::function<void()> onBack, QWidget* parent = nullptr);

    static QString logoName(const QString& slug);
    static QString primaryText(bool anyConnection);

    ListContent listContent() const;
    bool showsPointer() const;
    QString primaryTitle() const;
    // The connect button of a listed slug; none once connected or when not listed.
    ui::TextButton* connectButton(const QString& slug) const;
    ui::TextButton* retryButton() const { return retry_; }
    SetupPage* page() const { return page_; }
    QWidget* art() const { return art_; }
    // The list of connectors, which scrolls when it is taller than the room above the headline.
    QScrollArea* list() const { return list_; }
    QSize sizeHint() const override { return {1000, 660}; }

protected:
    void showEvent(QShowEvent*) override;

private:
    void skipStep();
    void rebuild();
    void rebuildPage();

    services::ConnectionsModel& model_;
    ui::PictureSource& logos_;
    std::function<void()> onSkipped_;
    std::function<void()> onNext_;
    std::function<void()> onBack_;
    SetupPage* page_ = nullptr;
    QWidget* art_ = nullptr;
    QScrollArea* list_ = nullptr;
    ui::TextButton* retry_ = nullptr;
    QMap<QString, ui::TextButton*> buttons_;
};

}  // namespace orvelle::onboarding
