/*
 * Builds a practice page from a card of numbered steps and a pane of text, both painted from the
 * state of the screen that holds them. When the dictation reports a change, the screen takes a new
 * snapshot, resizes the row and repaints both parts; the parts then ask the screen which steps are
 * done and what text to show. Those answers come from comparing the snapshot with a baseline taken
 * at construction, so texts from before the page are ignored. Two factory functions fill in the
 * wording and labels for the two practices.
 */
#include "onboarding/GuidedExerciseScreen.h"

#include "input/shortcut/ShortcutKeys.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/TextLabel.h"
#include "ui/TextWithPicture.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace orvelle::onboarding {

namespace {

namespace rules = GuidedExerciseRules;

const QColor hintGrey = ui::Theme::inkGrey;

// Step labels share this 14-point font; tracking is left off for the rows that mix words with a
// button's picture.
QFont labelFont(QFont::Weight weight = QFont::Medium, bool tracked = true) {
    QFont f = ui::Font::system(14, weight);
    if (tracked) f.setLetterSpacing(QFont::AbsoluteSpacing, -0.14);
    return f;
}

ui::TextLabel* text(const QString& s, const QFont& font, const QColor& colour) {
    auto* label = new ui::TextLabel(ui::TextBlock(s, font), colour);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A picture from the registry at a fixed size.
class Picture final : public QWidget {
public:
    // A widget has whole-pixel dimensions, so the size is rounded for the layout, while size_
    // keeps the fractions for painting.
    Picture(QString name, QSizeF size) : name_(std::move(name)), size_(size) { setFixedSize(size.toSize()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        ui::Glyphs::paint(p, name_, QRectF(QPointF(0, 0), size_), ui::Theme::ink);
    }

private:
    QString name_;
    QSizeF size_;
};

// "Click", a button's picture, and what it does, in a row 4 apart.
QWidget* buttonStep(const QString& picture, QSizeF size, const QString& after, const QString& accessible) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    const QFont f = labelFont(QFont::Medium, false);
    h->addWidget(text(QStringLiteral("Click"), f, ui::Theme::ink), 0, Qt::AlignVCenter);
    h->addWidget(new Picture(picture, size), 0, Qt::AlignVCenter);
    h->addWidget(text(after, f, ui::Theme::ink), 0, Qt::AlignVCenter);
    // The stretch takes up the spare width, so the words and picture stay together at the left.
    h->addStretch();
    // The row as a whole carries one spoken sentence, because the picture between the words has no
    // text of its own.
    row->setAccessibleName(accessible);
    return row;
}

// The numbered steps on their grey card; done steps show an orange tick, the others their number, with
// a dashed line down to the next marker.
class StepsCard final : public QWidget {
public:
    // Each row holds an empty 22 × 22 marker widget and a label. The marker just reserves space
    // and gives paintEvent a position; the circle, number or tick is painted by the card itself.
    // Adding the labels to the row layouts gives them a parent, so the card owns them from here
    // on.
    StepsCard(const QList<QWidget*>& labels, const GuidedExerciseScreen& screen) : screen_(screen) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(20);
        for (qsizetype i = 0; i < labels.size(); ++i) {
            auto* row = new QWidget(this);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            auto* marker = new QWidget(row);
            marker->setFixedSize(22, 22);
            // The first two rows align at the top, so a label that wraps keeps its marker beside
            // its first line; later rows are centred.
            const Qt::Alignment align = i == 0 ? Qt::AlignTop : i == 1 ? Qt::AlignTop : Qt::AlignVCenter;
            h->addWidget(marker, 0, align);
            h->addWidget(labels[i], 1, i >= 2 ? Qt::AlignVCenter : Qt::AlignTop);
            column->addWidget(row);
            rows_.append(row);
            markers_.append(marker);
        }
        column->addStretch();
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Qt paints a parent before its children, so the background, lines and markers drawn here lie
    // beneath the step labels.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ui::Drawing::continuousRect(QRectF(rect()), 16), ui::Theme::fillExercisePane);
        for (qsizetype i = 0; i < rows_.size(); ++i) {
            const QRect row = rows_[i]->geometry();
            // The last row has no marker below it, so it gets no line.
            if (i + 1 < rows_.size()) {
                QPen dash(hintGrey, 1);
                dash.setDashPattern({4, 4});
                p.setPen(dash);
                const qreal x = row.left() + 10.47;
                // The line runs from the marker's bottom edge across the 20 between rows to the
                // next row's top. A row 40 high gives 18 + 20 = 38, from 22 to 60 below the row's
                // top; a row 22 high gives just the 20.
                const qreal length = std::max(0, row.height() - 22) + 20;
                p.drawLine(QPointF(x, row.top() + 22), QPointF(x, row.top() + 22 + length));
            }
            // The marker's geometry is relative to its row, so it is moved by the row's position
            // to get card coordinates.
            const QRectF m = QRectF(markers_[i]->geometry()).translated(row.topLeft());
            if (screen_.isStepDone(int(i))) {
                p.setPen(Qt::NoPen);
                p.setBrush(ui::Theme::accentBright);
                p.drawEllipse(m);
                const qreal side = ui::Glyphs::symbolSide(10);
                ui::Glyphs::paint(p, QStringLiteral("checkmark"), QRectF(m.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                              Qt::white, QFont::Bold);
            } else {
                p.setPen(QPen(hintGrey, 1));
                p.setBrush(Qt::NoBrush);
                // Pulling the outline in by half its width keeps the 1-wide stroke inside the
                // marker's square, where a filled circle needs no such inset.
                p.drawEllipse(m.adjusted(0.5, 0.5, -0.5, -0.5));
                p.setPen(ui::Theme::fillDark);
                p.setFont(ui::Font::system(15));
                p.drawText(m, Qt::AlignCenter, QString::number(i + 1));
            }
        }
    }

private:
    const GuidedExerciseScreen& screen_;
    QList<QWidget*> rows_;
    QList<QWidget*> markers_;
};

// What the dictation produced, or the placeholder.
class PreviewPane final : public QWidget {
public:
    explicit PreviewPane(const GuidedExerciseScreen& screen) : screen_(screen) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool hasHeightForWidth() const override { return true; }
    // The pane's height depends on how its text wraps between the insets, with 12 above and below.
    // At a width of 350 the placeholder wraps at 350 - 15 - 15 = 320, and dictated text at 322.62.
    // Rounding up keeps the last line from being cut.
    int heightForWidth(int w) const override {
        const auto [left, right] = insets();
        return qCeil(12 + block().sizeForWidth(w - left - right).height() + 12);
    }
    QSize sizeHint() const override { return {350, heightForWidth(350)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        const QPainterPath shape = ui::Drawing::continuousRect(r, 14);
        p.fillPath(shape, Qt::white);
        p.fillPath(shape, ui::Theme::fillExerciseField);
        p.setPen(QPen(ui::Theme::fillSubtle, 1));
        p.drawPath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(r, 1), 13.5));
        // The same insets and block serve measuring and painting, so the text wraps here just as
        // heightForWidth assumed.
        const auto [left, right] = insets();
        block().paint(p, QPointF(left, 12), width() - left - right, screen_.paneTextColour());
    }

private:
    std::pair<qreal, qreal> insets() const { return {screen_.paneShowsPlaceholder() ? 15 : 12.38, 15}; }
    // The block is rebuilt from the screen at each call, so there is no stored copy to keep in
    // step with the dictation. A placeholder that is the text to be worked on gets a selection
    // background over its whole length, as if the user had selected it.
    ui::TextBlock block() const {
        QFont f = ui::Font::system(14);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.14);
        ui::TextBlock b(screen_.paneText(), f);
        if (screen_.paneShowsPlaceholder() && screen_.isPlaceholderTarget()) {
            QTextCharFormat selected;
            selected.setBackground(ui::Theme::fillTextSelection);
            b.setFormats({{0, int(screen_.paneText().size()), selected}});
        }
        return b;
    }

    const GuidedExerciseScreen& screen_;
};

}  // namespace

// The snapshot is taken in the initialiser list, so the body and both child widgets can already
// read it. The labels in content must not belong to another layout, as the card takes them over.
GuidedExerciseScreen::GuidedExerciseScreen(Content content, OnboardingDictation& dictation,
                                                 std::function<void()> onNext, std::function<void()> onBack,
                                                 QWidget* parent)
    : QWidget(parent), content_(std::move(content)), dictation_(dictation), live_(dictation.practiceState()) {
    setFixedSize(1000, 660);
    // Count and rewrite come from the same snapshot as live_, so a new screen always starts with
    // no step done unless the phase is already past idle. With one earlier transcript the count is
    // 1, and a second one is needed before anything is new.
    baseline_ = rules::Baseline{live_.transcripts.size(), live_.rewritten};

    // The exercise on a 1000 × 660 canvas: the row 133.5 from the left and 155 from the top.
    auto* art = new QWidget;
    art->setFixedSize(1000, 660);
    row_ = new QWidget(art);
    auto* h = new QHBoxLayout(row_);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    card_ = new StepsCard(content_.steps, *this);
    card_->setFixedWidth(371);
    pane_ = new PreviewPane(*this);
    pane_->setFixedWidth(350);
    h->addWidget(card_);
    h->addWidget(pane_);
    // The count is saved before the list is emptied. The labels now belong to the card's rows, and
    // clearing drops the pointers without deleting the widgets.
    stepCount_ = int(content_.steps.size());
    content_.steps.clear();
    page_ = new SetupPage({.title = content_.title,
                           .subtitle = content_.subtitle,
                           .primary = QStringLiteral("Continue"),
                           .onPrimary = std::move(onNext),
                           .onBack = std::move(onBack),
                           .artCentre = {500, 330}},
                          art, this);
    page_->setGeometry(rect());
    // The snapshot must be replaced before refresh, since measuring and painting read live_ and
    // not the dictation. Passing this as the context ends the connection when the screen is
    // destroyed.
    connect(&dictation_, &OnboardingDictation::changed, this, [this] {
        live_ = dictation_.practiceState();
        refresh();
    });
    // The first call gives the row its geometry; it needs the card, the pane and the row to exist.
    refresh();
}

// Brings size, accessible name and painting in line with live_. It runs on each change because new
// text can make the pane taller.
void GuidedExerciseScreen::refresh() {
    // Step labels wrap at the card's width, so the card is as tall as its labels need there.
    QLayout* column = card_->layout();
    const int cardHeight = column->hasHeightForWidth() ? column->totalHeightForWidth(371) : card_->sizeHint().height();
    // Card and pane share the tallest height asked for, and three or more steps set a floor of
    // 147. A card of 120 beside a pane of 60 gives 147 with three steps, but 120 with two.
    const int rowHeight = std::max({cardHeight, pane_->heightForWidth(350), stepCount_ >= 3 ? 147 : 0});
    // The row is 371 + 12 + 350 = 733 wide, which leaves 133.5 on each side of the 1000 canvas;
    // whole-pixel geometry rounds that to 134.
    row_->setGeometry(qRound(133.5), 155, 371 + 12 + 350, rowHeight);
    pane_->setAccessibleName(paneText());
    // Setting the same geometry again repaints nothing, yet a tick or a colour may have changed,
    // so both parts are told to redraw.
    card_->update();
    pane_->update();
}

int GuidedExerciseScreen::progress() const { return rules::progress(live_, baseline_); }

bool GuidedExerciseScreen::paneShowsPlaceholder() const {
    return rules::shownText(live_, baseline_, content_.placeholderIsTarget).isEmpty();
}

QString GuidedExerciseScreen::paneText() const {
    const QString shown = rules::shownText(live_, baseline_, content_.placeholderIsTarget);
    // An empty result stands for nothing to show. An empty new rewrite therefore counts as three
    // steps done while the pane still shows the placeholder.
    return shown.isEmpty() ? content_.placeholder : shown;
}

// An ordinary placeholder is grey. A placeholder that is the target has the full ink colour, like
// finished text, and shown text drops to 55% opacity while the snapshot holds a preview.
QColor GuidedExerciseScreen::paneTextColour() const {
    const bool shown = !paneShowsPlaceholder();
    if (!shown && !content_.placeholderIsTarget) return hintGrey;
    QColor c = ui::Theme::inkWarm;
    if (shown && !live_.preview.isEmpty()) c.setAlphaF(0.55);
    return c;
}

// Builds the label in one of two forms, chosen by the number of keys. One key fits in a row of
// words and a key cap; several keys would make that row too wide, so they stand inside a sentence
// that can wrap.
QWidget* GuidedExerciseScreen::holdStepLabel(input::DictationShortcut shortcut) {
    const QFont f = labelFont();
    QWidget* label = nullptr;
    if (input::DictationShortcuts::keys(shortcut).size() == 1) {
        label = new QWidget;
        auto* h = new QHBoxLayout(label);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        h->addWidget(text(QStringLiteral("Press and hold"), f, ui::Theme::fillDark), 0, Qt::AlignVCenter);
        h->addWidget(new input::ShortcutKeys(shortcut, 23, {}, false), 0, Qt::AlignVCenter);
        h->addWidget(text(QStringLiteral("key to switch to Orvelle"), f, ui::Theme::fillDark), 0, Qt::AlignVCenter);
        h->addStretch();
    } else {
        // One wrapping sentence with the caps standing in it.
        label = new ui::TextWithPicture(QStringLiteral("Press and hold "), input::ShortcutKeys::inlineImageText(shortcut, 23),
                                        QStringLiteral(" keys to switch to Orvelle"), f, ui::Theme::fillDark, 6);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Both forms get the same spoken sentence, with the keys named in words instead of drawn.
    label->setAccessibleName(QStringLiteral("Press and hold ") + input::DictationShortcuts::displayName(shortcut) +
                             QStringLiteral(" to switch to Orvelle"));
    // The search is recursive, so nested key widgets also let mouse events through.
    for (QWidget* child : label->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QWidget* GuidedExerciseScreen::sayStepLabel(const QString& sentence) {
    const QString say = QStringLiteral("Say ");
    ui::TextBlock block(say + sentence, labelFont());
    QTextCharFormat bold;
    bold.setFont(labelFont(QFont::Bold));
    // The bold range starts after the lead word: "Say " is 4 characters, so it begins at 4 and
    // runs for the length of the sentence.
    block.setFormats({{int(say.size()), int(sentence.size()), bold}});
    auto* label = new ui::TextLabel(block, ui::Theme::fillDark);
    label->setAccessibleName(say + sentence);
    return label;
}

QWidget* GuidedExerciseScreen::optimiseStepLabel() {
    return buttonStep(QStringLiteral("OnbStepMagic"), {14, 16}, QStringLiteral("button to optimize the message"),
                      QStringLiteral("Click the optimize button to optimize the message"));
}

QWidget* GuidedExerciseScreen::finishStepLabel() {
    return buttonStep(QStringLiteral("OnbStepCheck"), {20, 20}, QStringLiteral("button to Finish"),
                      QStringLiteral("Click the finish button to Finish"));
}

// The labels are made without a parent and handed to the new screen, which takes them over. The
// placeholder is a plain hint here, so live text may replace it while the user speaks. The
// returned screen has no parent, and the caller must give it one or delete it.
GuidedExerciseScreen* GuidedExerciseScreen::dictationPractice(OnboardingDictation& dictation,
                                                                    std::function<void()> onNext,
                                                                    std::function<void()> onBack) {
    return new GuidedExerciseScreen(
        {SetupTitle::boldLead(QStringLiteral("Try"), QStringLiteral(" it yourself")),
         QStringLiteral("Follow the steps above. Orvelle catches it even when you correct yourself mid sentence."),
         {holdStepLabel(dictation.shortcut()), sayStepLabel(QStringLiteral("\u201CLet's meet at 2, oh no I meant 3\u201D"))},
         QStringLiteral("Text will appear here\u2026"),
         false},
        dictation, std::move(onNext), std::move(onBack));
}

GuidedExerciseScreen* GuidedExerciseScreen::optimisePractice(OnboardingDictation& dictation,
                                                                   const QString& lessonText,
                                                                   std::function<void()> onNext,
                                                                   std::function<void()> onBack) {
    // The text to improve is the newest transcript, or the lesson text when there is none: {"b",
    // "a"} gives "b". It is read once, so later dictations leave the target unchanged.
    const QStringList kept = dictation.practiceState().transcripts;
    // The target flag keeps live speech out of the pane: what the user says here is an instruction
    // about the text, and the pane changes when a new rewrite arrives.
    return new GuidedExerciseScreen(
        {SetupTitle::boldLead(QStringLiteral("Improve"), QStringLiteral(" your messages.")),
         QStringLiteral("Tap the optimize button and say how you want it to sound.\nTry it with the steps below."),
         {optimiseStepLabel(), sayStepLabel(QStringLiteral("\u201CMake the message sound warmer but keep it short\u201D")),
          finishStepLabel()},
         kept.isEmpty() ? lessonText : kept.front(),
         true},
        dictation, std::move(onNext), std::move(onBack));
}

}  // namespace orvelle::onboarding
