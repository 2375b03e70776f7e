#pragma once

#include <QWidget>

#include <functional>

namespace orvelle::onboarding {

class Marquee;
class SetupPage;

// The privacy step: sample messages glide into the mark and leave it as hidden characters.
class PrivacySecureScreen : public QWidget {
    Q_OBJECT
public:
    static const QStringList messages;
    static const QStringList hiddenWords;

    PrivacySecureScreen(std::function<void()> onNext, std::function<void()> onBack, QWidget* parent = nullptr);

    SetupPage* page() const { return page_; }
    Marquee* messagesRow() const { return messages_; }
    Marquee* hiddenRow() const { return hidden_; }
    // Both rows as they are `seconds` into their motion.
    void setElapsed(double seconds);
    QSize sizeHint() const override { return {1000, 660}; }

private:
    SetupPage* page_;
    Marquee* messages_;
    Marquee* hidden_;
};

}  // namespace orvelle::onboarding
