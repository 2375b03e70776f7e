#include "identity/AuthPage.h"

#include "identity/SignInArt.h"
#include "ui/SheetHost.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace orvelle::identity {

namespace {

// The welcome art: one accessible element; a click anywhere on it counts towards the hidden gesture.
class WelcomeArt : public QWidget {
public:
    WelcomeArt(AuthPageModel& model, QWidget* parent) : QWidget(parent), model_(model) {
        setFixedSize(AuthPage::artSize);
        setAccessibleName(QStringLiteral("Welcome to Orvelle. Say it. Orvelle types it."));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        SignInArt::paint(p, QStringLiteral("SignInPanel"), rect());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) model_.countBackendClick();
    }

private:
    AuthPageModel& model_;
};

}  // namespace

AuthPage::AuthPage(QWidget* content, Clock& clock, ChooserFactory chooser, QWidget* parent)
    : ui::SignInBackground(0, Glow::resting, parent), model_(clock), chooser_(std::move(chooser)) {
    setFixedSize(pageSize);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(40, 40, 40, 40);
    row->setSpacing(0);
    art_ = new WelcomeArt(model_, this);
    row->addWidget(art_, 0, Qt::AlignVCenter);
    auto* column = new QWidget(this);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(44, 0, 44, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(content, 1, Qt::AlignHCenter);
    row->addWidget(column, 1);
    connect(&model_, &AuthPageModel::choosingBackendChanged, this, [this] { showChooser(model_.isChoosingBackend()); });
}

void AuthPage::showChooser(bool on) {
    if (!on) {
        // The close may come from a click inside the sheet: it goes once that click is over.
        if (sheet_) {
            sheet_->hide();
            sheet_->deleteLater();
        }
        sheet_ = nullptr;
        return;
    }
    if (sheet_) return;
    const ui::TitledSheet made = chooser_ ? chooser_([this] { model_.closeBackendChooser(); }) : ui::TitledSheet{};
    sheet_ = made.widget;
    // Nothing to show: the page goes back to counting clicks.
    if (!sheet_) return model_.closeBackendChooser();
    ui::SheetHost::present(this, sheet_, made.title);
}

}  // namespace orvelle::identity
