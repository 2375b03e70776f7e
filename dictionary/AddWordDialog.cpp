/*
 * Shows the sheet for adding a dictionary word and keeps it in step with its model. Edits and
 * picks go to the model, its changed signal runs sync, and sync writes word, category, button
 * state and failure text back to the widgets. The sheet closes as accepted only when the model
 * asks for it, and as rejected through the close button, which Cancel also presses. The category
 * field is split in two: one widget paints the row, and an anchor laid over it opens the menu and
 * takes the focus.
 */
#include "dictionary/AddWordDialog.h"

#include "ui/TabStops.h"

#include "dictionary/MenuAnchor.h"
#include "ui/DictionaryIcon.h"
#include "ui/Drawing.h"
#include "ui/FocusRing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/SymbolButton.h"
#include "ui/TextButton.h"
#include "ui/Spinner.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace orvelle::dictionary {

namespace {


// A field's control box: padding 12, 44 high, a white rounded plate (249 while hovered) with a border.
// While the control inside holds the keyboard, the box wears the focus ring.
class FieldBox : public QWidget {
public:
    // The control is only what the focus ring watches. It is not placed in the box here: the
    // caller adds the content to the layout, which for the category is a different widget from the
    // control.
    explicit FieldBox(QWidget* control, QWidget* parent = nullptr) : QWidget(parent) {
        setFixedHeight(44);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(8);
        ui::FocusRing::drawOver(this, control, radius);
    }
    // Read only when painting, so whoever changes it must also call update.
    bool hovered = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillPath(ui::Drawing::continuousRect(r, radius), hovered ? ui::Theme::fillHover : QColor(Qt::white));
        p.strokePath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(r, 1), radius), QPen(ui::Theme::lineControl, 1));
    }

private:
    static constexpr qreal radius = 8;
};

// The category row: the chosen title or the placeholder, then the chevron at the trailing end.
class CategoryRow : public QWidget {
public:
    // Fills exactly what the box leaves: 44 less 12 of padding above and below.
    explicit CategoryRow(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(20); }
    // When empty, the placeholder is painted in the muted colour instead.
    std::optional<QString> title;
    static inline const QString placeholder = QStringLiteral("Select a category\u2026");

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(ui::Font::system(14));
        p.setPen(title ? ui::Theme::inkStrong : ui::Theme::muted);
        const qreal side = ui::Glyphs::symbolSide(10);
        // The text stops 8 short of the chevron, so the two do not overlap.
        p.drawText(QRectF(0, 0, width() - side - 8, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   title.value_or(placeholder));
        ui::Glyphs::paint(p, QStringLiteral("chevron.down"), QRectF(width() - side, (height() - side) / 2, side, side), ui::Theme::inkStrong,
                      QFont::DemiBold);
    }
};

// Add Word: while the word is being added the title turns clear and a small white spinner turns over it.
class AddButton : public ui::TextButton {
public:
    using ui::TextButton::TextButton;
    // The spinner is made on the first call and then reused, with the button as its parent. The
    // accessible name changes too, because the painted title is gone while the word is being
    // added.
    void setAdding(bool adding) {
        adding_ = adding;
        if (!spinner_) spinner_ = new ui::Spinner(this);
        spinner_->setSpinning(adding);
        setAccessibleName(adding ? QStringLiteral("Adding the word") : QStringLiteral("Add Word"));
        update();
    }

protected:
    // While adding, only the plate and the spinner are painted, so the button keeps its size and
    // shape. The spinner pointer is valid here because setAdding, the one place that sets the
    // flag, creates it first.
    void paintLabel(QPainter& p, const QRectF& rect, const LabelLook& look) override {
        if (!adding_) return ui::TextButton::paintLabel(p, rect, look);
        Label plateOnly = label();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ui::Drawing::continuousRect(rect, plateOnly.plateRadius), plateOnly.fill);
        const qreal s = ui::Spinner::smallSide;
        spinner_->paint(p, QRectF(rect.center() - QPointF(s / 2, s / 2), QSizeF(s, s)), Qt::white);
    }

private:
    bool adding_ = false;
    ui::Spinner* spinner_ = nullptr;
};

// Only the plate's colour depends on the argument. Whether the button takes clicks is set
// separately in sync.
ui::TextButton::Label addLabel(bool enabled) {
    return {.text = QStringLiteral("Add Word"),
            .font = ui::Font::system(14),
            .color = Qt::white,
            .fill = enabled ? QColor(Qt::black) : ui::Theme::muted,
            .plateRadius = 12,
            .sidePadding = 28,
            .height = 44};
}

QLabel* fieldLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(ui::Font::system(13, QFont::DemiBold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ui::Theme::inkLabel);
    label->setPalette(palette);
    return label;
}

}  // namespace

AddWordDialog::AddWordDialog(AddWordModel* model, const QString& initialWord, QWidget* parent)
    : QDialog(parent), model_(model) {
    // A model without a parent is adopted and deleted with the dialog. One that already has a
    // parent stays with it and must outlive the dialog's use of it.
    if (!model_->parent()) model_->setParent(this);
    setWindowTitle(title());
    setFixedWidth(sheetWidth);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 20);
    header->setSpacing(8);
    header->addWidget(new ui::DictionaryIcon(20, ui::Theme::inkStrong));
    auto* heading = new QLabel(title());
    heading->setFont(ui::Font::system(18, QFont::Bold));
    QPalette titlePalette = heading->palette();
    titlePalette.setColor(QPalette::WindowText, ui::Theme::inkStrong);
    heading->setPalette(titlePalette);
    header->addWidget(heading);
    header->addStretch();
    close_ = new ui::SymbolButton({.name = QStringLiteral("xmark"),
                                  .size = 11,
                                  .weight = QFont::DemiBold,
                                  .color = ui::Theme::inkSubdued,
                                  .frame = QSizeF(27.15, 27.15),
                                  .circle = ui::Theme::fillSubtle},
                                 {ui::InteractiveStyle::Hover::pale, 8, {}}, QStringLiteral("Close"));
    header->addWidget(close_);
    column->addLayout(header);

    auto* fields = new QVBoxLayout;
    fields->setContentsMargins(24, 0, 24, 24);
    fields->setSpacing(18);
    auto* wordField = new QVBoxLayout;
    wordField->setSpacing(6);
    wordField->addWidget(fieldLabel(QStringLiteral("Word")));
    word_ = new QLineEdit;
    word_->setFrame(false);
    word_->setFont(ui::Font::system(14));
    word_->setPlaceholderText(QStringLiteral("Enter word or phrase\u2026"));
    word_->setAccessibleName(QStringLiteral("Word"));
    // A transparent field lets the box's rounded plate show through instead of covering it with
    // its own background.
    word_->setStyleSheet(QStringLiteral("background: transparent"));
    auto* wordBox = new FieldBox(word_);
    wordBox->layout()->addWidget(word_);
    // The sheet opens with the keyboard in the field: typing goes in at once.
    ui::startKeyboardOn(word_);
    wordField->addWidget(wordBox);
    fields->addLayout(wordField);

    auto* categoryField = new QVBoxLayout;
    categoryField->setSpacing(6);
    categoryField->addWidget(fieldLabel(QStringLiteral("Category")));
    categoryRow_ = new CategoryRow;
    // The anchor lies over the row only, so the menu opens 4 below the row, inside the box's padding.
    anchor_ = new MenuAnchor(categoryRow_);
    anchor_->setTitles(AddWordModel::categories);
    anchor_->setAccessibleName(QStringLiteral("Category"));
    anchor_->setPlaceholder(CategoryRow::placeholder);
    // The ring follows the anchor, which holds the keyboard focus, while the layout below holds
    // the row that is painted.
    categoryBox_ = new FieldBox(anchor_);
    categoryBox_->layout()->addWidget(categoryRow_);
    // The pick goes only to the model. The row and the anchor show it once the model reports the
    // change and sync runs.
    anchor_->onPick = [this](const QString& title) { model_->setCategory(title); };
    // Installed before the first layout, so the row's first resize already gives the anchor its
    // size. Both widgets are watched because the anchor covers the row and receives the pointer in
    // its place.
    categoryRow_->installEventFilter(this);
    anchor_->installEventFilter(this);
    categoryField->addWidget(categoryBox_);
    fields->addLayout(categoryField);
    column->addLayout(fields);

    // Holds the failure label with its margins. It is hidden while there is no failure, so it
    // takes no space above the buttons.
    failureBox_ = new QWidget;
    auto* failureLayout = new QVBoxLayout(failureBox_);
    failureLayout->setContentsMargins(24, 0, 24, 12);
    column->addWidget(failureBox_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 24);
    buttons->setSpacing(12);
    buttons->addStretch();
    cancel_ = new ui::TextButton({.text = QStringLiteral("Cancel"),
                                 .font = ui::Font::system(14),
                                 .color = ui::Theme::inkStrong,
                                 .fill = Qt::white,
                                 .stroke = ui::Theme::lineControl,
                                 .plateRadius = 12,
                                 .sidePadding = 24,
                                 .height = 44},
                                {ui::InteractiveStyle::Hover::surface, 8, {}});
    add_ = new AddButton(addLabel(false), {ui::InteractiveStyle::Hover::fill, 8, {}});
    buttons->addWidget(cancel_);
    buttons->addWidget(add_);
    column->addLayout(buttons);

    // The textEdited signal comes from the user's typing only, so when sync sets the text it does
    // not call the model again.
    connect(word_, &QLineEdit::textEdited, model_, &AddWordModel::setWord);
    connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
    // Cancel presses the close button instead of rejecting by itself, so both leave the dialog by
    // the same path.
    connect(cancel_, &QAbstractButton::clicked, close_, &QAbstractButton::click);
    connect(add_, &QAbstractButton::clicked, model_, &AddWordModel::add);
    connect(model_, &AddWordModel::changed, this, &AddWordDialog::sync);
    connect(model_, &AddWordModel::closeRequested, this, &QDialog::accept);
    // Called after the connections are made, so a change or a close request from the model at this
    // point is not lost. The sync that follows fills the widgets even if nothing was signalled.
    model_->appear(initialWord);
    sync();
}

// Repaints only on a real change. The cast relies on the constructor having made the category box
// a FieldBox.
void AddWordDialog::setCategoryHovered(bool hovered) {
    if (categoryHover_ == hovered) return;
    categoryHover_ = hovered;
    static_cast<FieldBox*>(categoryBox_)->hovered = hovered;
    categoryBox_->update();
}

bool AddWordDialog::eventFilter(QObject* watched, QEvent* event) {
    // The anchor is in no layout, so it has to be given the row's size by hand each time the row
    // changes.
    if (watched == categoryRow_ && event->type() == QEvent::Resize) anchor_->setGeometry(categoryRow_->rect());
    if (event->type() == QEvent::Enter) setCategoryHovered(true);
    // A Leave from the anchor does not end the hover while the pointer is still over the row,
    // which keeps the plate from flickering between the two.
    if (event->type() == QEvent::Leave && !categoryRow_->underMouse()) setCategoryHovered(false);
    return QDialog::eventFilter(watched, event);
}

void AddWordDialog::keyPressEvent(QKeyEvent* event) {
    // No default button and no cancel shortcut: Return and Escape do nothing here (a focused button
    // takes Return itself).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        // Accepting and returning keeps the key from QDialog, whose own handling would close the
        // sheet on Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Can be run at any time and any number of times: it reads everything from the model and changes
// nothing there.
void AddWordDialog::sync() {
    // Setting the text moves the cursor to the end, so it is done only on a difference. When a
    // letter is typed mid-word and the model stores it unchanged, the texts agree and the cursor
    // stays put.
    if (word_->text() != model_->word()) word_->setText(model_->word());
    auto* row = static_cast<CategoryRow*>(categoryRow_);
    row->title = model_->category();
    row->update();
    anchor_->setSelected(model_->category());
    auto* add = static_cast<AddButton*>(add_);
    // The colour follows canAdd and the clicks follow isAddEnabled, so the model can stop clicks
    // without turning the plate grey.
    add->setLabel(addLabel(model_->canAdd()));
    add->setAdding(model_->model().isAdding());
    add_->setEnabled(model_->isAddEnabled());

    const auto& failure = model_->model().addFailure();
    // The label is rebuilt only for a new message. Repeated changes with the same failure leave
    // the existing one alone.
    if (failure && (!failure_ || failure_->block().text() != *failure)) {
        // Deleting the old label also takes it out of the layout, and does nothing when there was
        // none.
        delete failure_;
        failure_ = new ui::TextLabel(ui::TextBlock(*failure, ui::Font::system(12)), failureColor);
        failureBox_->layout()->addWidget(failure_);
    } else if (!failure && failure_) {
        delete failure_;
        // Cleared so that the visibility test below hides the box and a later failure builds a new
        // label.
        failure_ = nullptr;
    }
    failureBox_->setVisible(failure_ != nullptr);
}

}  // namespace orvelle::dictionary
