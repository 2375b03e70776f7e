#pragma once

#include "settingsmodels/LanguagesTourCardRules.h"

#include <QHash>
#include <QWidget>

#include <functional>

namespace orvelle::settings {

// The tour's overlay: the window dimmed except for a rounded hole around the control the step points at
// (clicks there reach the control; the dim swallows the others), and the card in the bottom-right corner.
class LanguagesTour : public QWidget {
    Q_OBJECT
public:
    LanguagesTour(std::function<void()> onNext, std::function<void()> onEnd, QWidget* parent = nullptr);

    // `names`: the picked languages as one phrase.
    void setStep(settingsmodels::LanguagesTourStep step, bool hasAsked, const QString& names);
    // Where the pointed-at controls are, in this overlay's coordinates.
    void setTargets(QHash<settingsmodels::TourTarget, QRectF> targets);

    settingsmodels::LanguagesTourStep step() const { return step_; }
    std::optional<QRectF> hole() const;
    QWidget* card() const { return card_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    void rebuildCard();
    void updateMask();

    std::function<void()> onNext_;
    std::function<void()> onEnd_;
    settingsmodels::LanguagesTourStep step_ = settingsmodels::LanguagesTourStep::intro;
    settingsmodels::LanguagesTourCardText text_;
    QHash<settingsmodels::TourTarget, QRectF> targets_;
    QWidget* card_ = nullptr;
};

}  // namespace orvelle::settings
