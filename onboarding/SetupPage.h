#pragma once

#include "onboarding/SetupPageRules.h"
#include "onboarding/CentredText.h"
#include "ui/TextButton.h"

#include <QPointer>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace orvelle::ui { class SignInBackground; }
namespace orvelle::onboarding {


// A styled headline: the text and its runs of other fonts (bold words).
struct SetupTitle {
    QString text;
    QList<QTextLayout::FormatRange> formats;

    SetupTitle(QString plain = {}) : text(std::move(plain)) {}
    // `bold` in semibold followed by `rest`.
    static SetupTitle boldLead(const QString& bold, const QString& rest) { return withBold({}, bold, rest); }
    // `before`, then `bold` in semibold, then `after`.
    static SetupTitle withBold(const QString& before, const QString& bold, const QString& after);
};

// The call to action of the onboarding pages: white text on a black plate 44 high.
class SetupCTA : public ui::TextButton {
    Q_OBJECT
public:
    SetupCTA(const QString& title, std::function<void()> action, QWidget* parent = nullptr);
};

// The spaced capital label over a step's art; drawn exactly as passed.
class SetupEyebrow : public QWidget {
    Q_OBJECT
public:
    explicit SetupEyebrow(QString text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    static QFont font();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};

// The page frame of the onboarding steps: 1000 × 660 on the sign-in backdrop, the step's art centred
// at a point (and centred again when the art's size changes), the headline and optional subtitle from `titleTop` (optionally fading in after a delay),
// and the bottom bar with an optional Back and the call to action at the right end.
class SetupPage : public QWidget {
    Q_OBJECT
public:
    struct Content {
        SetupTitle title;
        std::optional<QString> subtitle = {};
        QString primary;
        std::function<void()> onPrimary;
        std::function<void()> onBack;  // empty: no Back button
        qreal titleTop = 440;
        QPointF artCentre{500, 220};
        std::optional<double> textDelay = {};
    };

    // `art` becomes a child of the page, sized to its size hint and centred at `artCentre`.
    SetupPage(Content content, QWidget* art, QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    QWidget* art() const { return art_; }
    SetupCTA* cta() const { return cta_; }
    ui::TextButton* backButton() const { return back_; }
    // The text block's look `seconds` after the page came on screen (renders and tests).
    void setRevealElapsed(double seconds);
    SetupPageRules::TextPlacement textPlacement() const { return placement_; }

    QSize sizeHint() const override { return SetupPageRules::page.toSize(); }

    static CentredText titleBlock(const SetupTitle& title);
    static CentredText subtitleBlock(const QString& subtitle);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void place();

    Content content_;
    ui::SignInBackground* background_;
    QWidget* art_;
    QWidget* text_;
    ui::TextButton* back_ = nullptr;
    SetupCTA* cta_;
    QVariantAnimation* reveal_;
    SetupPageRules::TextPlacement placement_;
};

}  // namespace orvelle::onboarding
