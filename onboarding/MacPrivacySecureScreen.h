#pragma once

#include <QWidget>

#include <functional>

namespace orvelle {

class MacMarquee;
class MacSetupPage;

// The privacy step: sample messages glide into the mark and leave it as hidden characters.
class MacPrivacySecureScreen : public QWidget {
    Q_OBJECT
public:
    static const QStringList messages;
    static const QStringList hiddenWords;

    MacPrivacySecureScreen(std::function<void()> onNext, std::function<void()> onBack, QWidget* parent = nullptr);

    MacSetupPage* page() const { return page_; }
    MacMarquee* messagesRow() const { return messages_; }
    MacMarquee* hiddenRow() const { return hidden_; }
    // Both rows as they are `seconds` into their motion.
    void setElapsed(double seconds);
    QSize sizeHint() const override { return {1000, 660}; }

private:
    MacSetupPage* page_;
    MacMarquee* messages_;
    MacMarquee* hidden_;
};

}  // namespace orvelle
