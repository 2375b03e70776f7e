/*
 * Shows a bar with one sentence and one button, and presents both to assistive technology as a
 * single button. UpdateBarLook::of turns the notice's action into texts and a symbol once, in the
 * constructor; sizeHint, paintEvent and the accessible interface then read that stored look. A
 * click and an accessibility press both end in activate, which runs the callback given at
 * construction. The button is a real child widget: resizeEvent places it, and paintEvent measures
 * the room for the sentence up to its left edge.
 */
#include "updates/UpdateBar.h"

#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/TextButton.h"
#include "updates/UpdateGlyphs.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

namespace orvelle::updates {
namespace {

QFont sentenceFont() { return ui::Font::system(13, QFont::Medium); }

// The bar is one element to assistive technology: a button whose label is the sentence and the title.
class BarAccessible final : public QAccessibleWidget {
public:
    explicit BarAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}
    // The button is a child widget all the same; reporting none here and in child() keeps a screen
    // reader from meeting the same action twice.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        // The cast holds because barFactory makes this interface only for the class name of
        // UpdateBar.
        if (t == QAccessible::Name) return static_cast<UpdateBar*>(widget())->look().accessibleLabel;
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) static_cast<UpdateBar*>(widget())->activate();
    }
};

QAccessibleInterface* barFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(UpdateBar::staticMetaObject.className()) && object && object->isWidgetType())
        return new BarAccessible(static_cast<QWidget*>(object));
    // Null leaves the object to the other installed factories.
    return nullptr;
}

}  // namespace

UpdateBarLook UpdateBarLook::of(const UpdateNotice& notice) {
    UpdateBarLook look;
    // An empty optional never equals a string, so a notice without an action gets the ready look
    // and, below, the title "Restart".
    look.failure = notice.action == QStringLiteral("Retry");
    look.symbol = look.failure ? QStringLiteral("exclamationmark.circle.fill") : QStringLiteral("arrow.triangle.2.circlepath");
    look.sentence = look.failure ? QStringLiteral("The update did not finish downloading.")
                                 : QStringLiteral("A new version is ready. Restarting is all it takes.");
    look.buttonTitle = notice.action.value_or(QStringLiteral("Restart"));
    // For a failure this reads "The update did not finish downloading. Retry."
    look.accessibleLabel = look.sentence + u' ' + look.buttonTitle + u'.';
    return look;
}

UpdateBar::UpdateBar(UpdateNotice notice, std::function<void()> act, QWidget* parent)
    : QWidget(parent), notice_(std::move(notice)), act_(std::move(act)), look_(UpdateBarLook::of(notice_)) {
    // A static local is initialized once, so the factory is installed with the first bar and not
    // again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(barFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    ui::TextButton::Label label;
    label.text = look_.buttonTitle;
    label.font = ui::Font::system(13, QFont::DemiBold);
    label.color = Qt::white;
    label.fill = UpdateBarLook::accent;
    label.plateRadius = 8;
    label.sidePadding = 14;
    label.height = 30;
    button_ = new ui::TextButton(label, ui::InteractiveStyle{ui::InteractiveStyle::Hover::fill, 8, {}}, this);
    connect(button_, &QAbstractButton::clicked, this, &UpdateBar::activate);
    setAccessibleName(look_.accessibleLabel);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QWidget* UpdateBar::atFootOfScreen(const std::optional<UpdateNotice>& notice, std::function<void()> act) {
    // Callers must expect null here.
    if (!notice || !notice->action) return nullptr;
    // The box has no parent, so the caller takes ownership; the layout makes the bar a child of
    // the box, and both are deleted together.
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(24, 0, 24, 24);
    l->addWidget(new UpdateBar(*notice, std::move(act)));
    return box;
}

void UpdateBar::activate() {
    // Calling an empty std::function would throw.
    if (act_) act_();
}

QSize UpdateBar::sizeHint() const {
    const qreal sentence = QFontMetricsF(sentenceFont()).horizontalAdvance(look_.sentence);
    // Mirrors the layout in paintEvent, so the two must change together. Rounding up and the
    // second spacing leave the sentence at least 10 to spare at this width, so it is not elided.
    const int width = UpdateBarLook::sidePadding * 2 + int(std::ceil(ui::Glyphs::symbolSide(13))) + UpdateBarLook::spacing +
                      int(std::ceil(sentence)) + UpdateBarLook::spacing + 12 + button_->sizeHint().width();
    return {width, UpdateBarLook::height};
}

void UpdateBar::resizeEvent(QResizeEvent*) {
    const QSize b = button_->sizeHint();
    button_->setGeometry(width() - UpdateBarLook::sidePadding - b.width(), (height() - b.height()) / 2, b.width(), b.height());
}

void UpdateBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ui::Drawing::continuousRect(rect(), 12), UpdateBarLook::ground);
    const qreal side = ui::Glyphs::symbolSide(13);
    const QRectF symbol(UpdateBarLook::sidePadding, (height() - side) / 2, side, side);
    UpdateGlyphs::paint(p, look_.symbol, symbol, UpdateBarLook::accent);
    const qreal textLeft = symbol.right() + UpdateBarLook::spacing;
    // The same gap of 12 that sizeHint counts before the button.
    const qreal textRight = button_->geometry().left() - 12;
    const QFont font = sentenceFont();
    p.setFont(font);
    p.setPen(UpdateBarLook::ink);
    // In a bar too narrow for any text, textRight falls left of textLeft; the clamp turns that
    // negative width into 0.
    const QString text = QFontMetricsF(font).elidedText(look_.sentence, Qt::ElideRight, std::max(0.0, textRight - textLeft));
    p.drawText(QRectF(textLeft, 0, std::max(0.0, textRight - textLeft), height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

}  // namespace orvelle::updates
