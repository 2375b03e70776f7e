#pragma once

#include "settingsmodels/SyncPassphrasePrompt.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace orvelle::ui { class TextButton; }
namespace orvelle::ui { class TextLabel; }
namespace orvelle::settings {

// The sync folder's passphrase question as a sheet 420 wide: heading, what the passphrase does, the
// hidden field (two for a new passphrase), why the last try failed, Cancel and the primary button.
// Return confirms, Escape cancels. Reads and forwards to SyncPassphrasePrompt.
class SyncPassphraseSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 420;

    explicit SyncPassphraseSheet(settingsmodels::SyncPassphrasePrompt& prompt, QWidget* parent = nullptr);

    QLineEdit* passphraseField() const { return passphrase_; }
    QLineEdit* repeatField() const { return repeat_; }
    ui::TextButton* confirmButton() const { return confirm_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void rebuild();
    void refresh();
    void submit();

    QPointer<settingsmodels::SyncPassphrasePrompt> prompt_;
    QVBoxLayout* column_;
    settingsmodels::SyncPassphrasePrompt::Mode builtMode_;
    QList<QWidget*> parts_;
    QLineEdit* passphrase_ = nullptr;
    QLineEdit* repeat_ = nullptr;
    QWidget* problemHost_ = nullptr;
    ui::TextLabel* problem_ = nullptr;
    ui::TextButton* cancel_ = nullptr;
    ui::TextButton* confirm_ = nullptr;
};

}  // namespace orvelle::settings
