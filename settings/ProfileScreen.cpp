/*
 * Builds the profile page as a scrolling column of titled cards, and replaces that column whole
 * when state changes instead of patching single widgets. Signals from the model, the sign-in
 * store, the microphones, translation, the shortcut and the history setup meet in scheduleRebuild,
 * which queues one rebuildNow. The card builders read the current state while they construct, and
 * their controls write to the models, whose signals bring the next rebuild. What has to outlive a
 * rebuild is therefore kept in the screen itself: the translation fade, the flags for open sheets
 * and the name of the row that asked for a passphrase. Keyboard focus is carried across by control
 * name, and presentSheets turns the model's requests into sheets both on a change and when the
 * page is shown.
 */
#include "settings/ProfileScreen.h"

#include "identity/AuthStore.h"
#include "identity/SignInModel.h"
#include "input/shortcut/PushToTalk.h"
#include "input/shortcut/ShortcutKeys.h"
#include "ui/KeyboardPlace.h"
#include "ui/PageScroll.h"
#include "ui/ScreenTitle.h"
#include "ui/InfoMark.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settings/Switch.h"
#include "settings/SyncPassphraseSheet.h"
#include "ui/SheetHost.h"
#include "settingsmodels/Translation.h"
#include "settingsmodels/TranslationLanguage.h"
#include "settingsmodels/PrivacySettingsOpener.h"
#include "speech/audio/Microphones.h"
#include "storage/HistorySyncCoordinator.h"
#include "ui/Theme.h"
#include "updates/UpdateBar.h"
#include "ui/CardRim.h"
#include "ui/CardRow.h"
#include "ui/Drawing.h"
#include "ui/ListRow.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/MenuStyle.h"
#include "ui/TextButton.h"
#include "ui/TextLabel.h"
#include "ui/Tween.h"
#include "ui/MotionSettings.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace orvelle::settings {

namespace {


// What finds a control again once the page is rebuilt: its object name, else its accessible name.
QString controlName(const QWidget* w) { return w->objectName().isEmpty() ? w->accessibleName() : w->objectName(); }

// The colour goes into the palette's WindowText role, which QLabel draws plain text with. The
// label has no parent until the caller puts it into a layout.
QLabel* text(const QString& t, qreal size, QFont::Weight weight, QColor color) {
    auto* label = new QLabel(t);
    QFont font = ui::Font::system(size, weight);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// A white card (radius 12, its 1-pt line border over the rows), or the account card's grey ground with its
// shadow.
class ProfileCard : public QWidget {
public:
    explicit ProfileCard(bool account = false) : account_(account) {
        auto* l = new QVBoxLayout(this);
        // The account card holds bare labels and needs its own padding; the other cards hold
        // full-width rows that bring their margins from rowItems.
        l->setContentsMargins(account ? 20 : 0, account ? 20 : 0, account ? 20 : 0, account ? 20 : 0);
        l->setSpacing(account ? 5 : 0);
        // These 3 points are kept free at the bottom for the shadow and match the -3 in
        // paintEvent; change the two together. They come on top of the layout's own 20.
        if (account) setContentsMargins(0, 0, 0, 3);
        else new ui::CardRim(this, 12, [] { return ui::Theme::lineFaint; });
    }
    // The cast holds because the constructor installs a QVBoxLayout and a widget keeps its layout
    // until that is deleted.
    QVBoxLayout* column() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (account_) {
            // A widget can't paint outside its own rectangle, so the ground ends 3 above the
            // bottom and the shadow, shifted 2 down, falls into that strip. In a card 100 high the
            // ground runs from 0.5 to 97.
            const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -3);
            ui::Drawing::drawShadow(p, r, 12, {ui::Theme::shadowCard, 0.5, QPointF(0, 2)});
            p.fillPath(ui::Drawing::continuousRect(r, 12), ui::Theme::fillCard);
            return;
        }
        p.fillPath(ui::Drawing::continuousRect(QRectF(rect()), 12), Qt::white);
    }

private:
    bool account_;
};

// The 1-pt line between the rows of a card.
QWidget* divider() {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // In a hover row the line lies over the button; letting the mouse through keeps its one point
    // of height part of the row's press area.
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A plain QWidget paints no ground of its own; this makes it fill itself with the palette's
    // Window colour set below.
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, ui::Theme::lineFaint);
    line->setPalette(p);
    return line;
}

// Lays out one row of a card (a plain widget, or one of the kit's hover rows): its items 16 from the sides
// and 14 apart, `height` high in all, with a hairline along its bottom edge (over its ground) when asked.
// Returns the layout of the items.
QHBoxLayout* rowItems(QWidget* row, int height, bool hairline = false) {
    row->setMinimumHeight(height);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The items lie on a widget of their own: a nested layout could not grow taller than its tallest
    // fixed-height item, and the items would no longer sit in the row's middle.
    auto* box = new QWidget;
    auto* items = new QHBoxLayout(box);
    items->setContentsMargins(16, 0, 16, 0);
    items->setSpacing(14);
    column->addWidget(box);
    if (hairline) column->addWidget(divider());
    return items;
}

// The width of every section and its card.
constexpr int sectionWidth = 480;

// A row whose text wraps grows with it: a scrolling page gives each row no more than its least height, so
// that height is what the row's items need at the card's width.
void growWithText(QWidget* row) { row->setMinimumHeight(std::max(row->minimumHeight(), row->heightForWidth(sectionWidth))); }

// A row or card of the kit, a button as a whole, that runs `action` when pressed.
template <typename Row>
Row* clickable(Row* row, std::function<void()> action) {
    // The row is both sender and context, so the connection and the action it owns go away with
    // the row at the next rebuild.
    QObject::connect(row, &QAbstractButton::clicked, row, [action = std::move(action)] { action(); });
    return row;
}

// Without a caption the title stands alone in the column, which lets callers pass an optional
// problem text straight through: the row shows a second line just while there is a problem.
QWidget* labelColumn(const QString& title, const std::optional<QString>& caption, int spacing, qreal captionSize = 12,
                     QColor captionColor = ui::Theme::inkSubdued) {
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    l->addWidget(text(title, 14, QFont::Normal, ui::Theme::ink));
    if (caption) {
        auto* c = new ui::TextLabel(ui::TextBlock(*caption, ui::Font::system(captionSize)), captionColor);
        l->addWidget(c);
    }
    return box;
}

QWidget* editChevron() {
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    l->addWidget(text(QStringLiteral("Edit"), 13, QFont::Medium, ui::Theme::inkSubdued));
    auto* chevron = new QLabel;
    // 24 device pixels at a ratio of 2 make a 12 by 12 pixmap in logical units, which is why the
    // glyph is painted into a 12 by 12 rectangle below.
    QPixmap pm(QSize(24, 24));
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label; a pixmap
        // should not be copied while a painter is still active on it.
        QPainter p(&pm);
        ui::Glyphs::paint(p, QStringLiteral("chevron.right"), QRectF(0, 0, 12, 12), ui::Theme::inkTertiary, QFont::DemiBold);
    }
    chevron->setPixmap(pm);
    l->addWidget(chevron);
    return box;
}

// The microphone row's "Selected": an orange check mark, then the word in grey.
class SelectedMark : public QWidget {
public:
    static constexpr QColor checkColor = ui::Theme::accent;
    SelectedMark() {
        // Presses on the mark fall through to the microphone row beneath, which is the actual
        // button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Selected"));
    }
    // Check mark, a gap of 6, then the word, rounded up so that a fractional text width doesn't
    // clip the last letter. The symbol size 11, the gap and the font are repeated in paintEvent
    // and have to stay the same in both.
    QSize sizeHint() const override {
        const QFontMetricsF m(ui::Font::system(12, QFont::Medium));
        return QSize(int(std::ceil(ui::Glyphs::symbolSide(11) + 6 + m.horizontalAdvance(text()))),
                     int(std::ceil(std::max(ui::Glyphs::symbolSide(11), m.height()))));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal side = ui::Glyphs::symbolSide(11);
        // Centred by hand: in a row 20 high a symbol with a side of 12 starts at 4.
        ui::Glyphs::paint(p, QStringLiteral("checkmark"), QRectF(0, (height() - side) / 2, side, side), checkColor,
                      QFont::DemiBold);
        p.setFont(ui::Font::system(12, QFont::Medium));
        p.setPen(ui::Theme::inkSubdued);
        p.drawText(QRectF(side + 6, 0, width() - side - 6, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    static QString text() { return QStringLiteral("Selected"); }
};

// Sign Out and Delete Account share this look and differ in icon, title and tint alone, so a
// change of size here keeps the two level.
ui::TextButton* accountButton(const QString& icon, const QString& title, QColor tint) {
    return new ui::TextButton({.text = title,
                              .font = ui::Font::system(12, QFont::DemiBold),
                              .color = tint,
                              .fill = Qt::white,
                              .stroke = ui::Theme::lineFaint,
                              .plateRadius = 12,
                              .sidePadding = 16,
                              .height = 52,
                              .icon = icon,
                              .iconSize = QSizeF(20, 20),
                              .spacing = 12},
                             {ui::InteractiveStyle::Hover::surface, 8, {}});
}

}  // namespace

// The initialisers read in_ and not the parameter, which has been moved from by then. in_
// therefore has to be initialised before model_ and historySetup_.
ProfileScreen::ProfileScreen(Inputs inputs, Clock& clock, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), model_(new settingsmodels::ProfileModel(in_.services, clock, this)),
      historySetup_(new settingsmodels::HistorySyncSetup(
          in_.history, in_.syncFolderKeys,
          {.chooseFolder = in_.chooseSyncFolder,
           .askPassphrase = [this](settingsmodels::SyncPassphrasePrompt& prompt) { return askPassphrase(prompt); }},
          this)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(ui::makeScreenTitle(QStringLiteral("Profile")));
    auto* scroll = ui::pageScroll();
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(24, 0, 24, 24);
    column_->setSpacing(0);
    scroll->setWidget(content);
    // Has to follow setWidget, because QScrollArea switches the widget's background filling on
    // when it takes it. Left on, it would cover the white ground that paintEvent draws.
    content->setAutoFillBackground(false);
    root->addWidget(scroll, 1);
    // Scrolling moves the page's content as a whole, so the languages card gets no Move event of
    // its own. Without this connection, whoever follows languagesTarget would not hear that the
    // card has shifted on screen.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ProfileScreen::languagesTargetChanged);
    // The foot sits below the scroll area, not inside it, so the update bar stays in place while
    // the page scrolls.
    auto* foot = new QWidget;
    foot_ = new QVBoxLayout(foot);
    foot_->setContentsMargins(0, 0, 0, 0);
    root->addWidget(foot);

    // Sheets are presented at once, while the page's own widgets wait for the queued rebuild.
    connect(model_, &settingsmodels::ProfileModel::changed, this, [this] {
        presentSheets();
        scheduleRebuild();
    });
    connect(&in_.auth, &identity::AuthStore::stateChanged, this, &ProfileScreen::scheduleRebuild);
    connect(historySetup_, &settingsmodels::HistorySyncSetup::changed, this, &ProfileScreen::scheduleRebuild);
    connect(&in_.services.microphones, &speech::Microphones::revisionChanged, this, &ProfileScreen::scheduleRebuild);
    settingsmodels::Translation* t = &in_.services.translation;
    connect(t, &settingsmodels::Translation::isOnChanged, this, &ProfileScreen::scheduleRebuild);
    connect(t, &settingsmodels::Translation::targetChanged, this, &ProfileScreen::scheduleRebuild);
    connect(t, &settingsmodels::Translation::languagesChanged, this, &ProfileScreen::scheduleRebuild);
    connect(&in_.services.spokenLanguages, &settingsmodels::SpokenLanguages::pickedChanged, this,
            &ProfileScreen::scheduleRebuild);
    connect(&in_.pushToTalk, &input::PushToTalk::shortcutChanged, this, &ProfileScreen::scheduleRebuild);
    // Called directly, not queued, so the page has its content by the time the constructor
    // returns.
    rebuildNow();
}

void ProfileScreen::setUpdateNotice(const std::optional<updates::UpdateNotice>& notice) {
    // An equal notice costs no rebuild. A different one changes two places, the label beside the
    // version and the bar at the foot, which are both built from in_.update.
    if (in_.update == notice) return;
    in_.update = notice;
    scheduleRebuild();
}

// Merges bursts: when isOnChanged and targetChanged arrive before the event loop turns, the second
// call returns early and one rebuild reads both new values. The queued call has the screen as its
// context, so it is dropped if the screen is destroyed first.
void ProfileScreen::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    // Later, so that a control whose click changed the state is not deleted inside its own handler.
    QMetaObject::invokeMethod(this, [this] { rebuildNow(); }, Qt::QueuedConnection);
}

QWidget* ProfileScreen::section(const settingsmodels::ProfileTexts::Section& s, QWidget* card) {
    auto* box = new QWidget;
    // sectionTitles reads the titles back from these object names; a widget in the column without
    // one does not count as a section.
    box->setObjectName(s.title);
    // The fixed width is what makes growWithText right: it measures wrapped text at this same
    // width before any layout has run.
    box->setFixedWidth(sectionWidth);
    auto* l = new QVBoxLayout(box);
    // The gap below a section is part of the section, as the page's column has a spacing of 0.
    l->setContentsMargins(0, 0, 0, 44);
    l->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    header->setSpacing(4);
    header->addWidget(text(s.title, 16, QFont::Normal, ui::Theme::inkStrong));
    header->addWidget(new ui::InfoMark(s.hint));
    header->addStretch();
    l->addLayout(header);
    l->addWidget(card);
    return box;
}

QWidget* ProfileScreen::accountCard() {
    const auto user = in_.auth.currentUser();
    auto* card = new ProfileCard(true);
    QFont nameFont = ui::Font::system(22, QFont::DemiBold);
    // text() takes just a size and a weight, so the name's label is given its font a second time,
    // with the letters set 0.44 closer together.
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.44);
    auto* name = text(settingsmodels::ProfileTexts::displayName(user), 22, QFont::DemiBold, ui::Theme::fillNearBlack);
    name->setFont(nameFont);
    card->column()->addWidget(name);
    card->column()->addWidget(text(settingsmodels::ProfileTexts::email(user), 13, QFont::Normal, ui::Theme::inkSecondary));
    return card;
}

QWidget* ProfileScreen::languagesCard() {
    const QString summary = in_.services.spokenLanguages.summary();
    auto* card = clickable(new ui::CardRow(12), [this] { model_->editSpokenLanguages(); });
    card->setAccessibleName(QStringLiteral("Languages you speak: ") + summary);
    // Replaced at each rebuild. The previous card may still exist until its deferred deletion, but
    // its events no longer match this pointer, so eventFilter ignores them.
    languagesRow_ = card;
    card->installEventFilter(this);
    QHBoxLayout* items = rowItems(card, 63);
    items->addWidget(labelColumn(summary, QStringLiteral("Orvelle optimized for."), 3));
    items->addStretch();
    items->addWidget(editChevron());
    return card;
}

QWidget* ProfileScreen::translationCard() {
    auto* card = new ProfileCard;
    settingsmodels::Translation* t = &in_.services.translation;
    const bool on = t->isOn();

    auto* switchRow = new QWidget;
    QHBoxLayout* switchItems = rowItems(switchRow, 63, true);
    switchItems->addWidget(text(QStringLiteral("Translate what you dictate"), 14, QFont::Normal, ui::Theme::ink));
    switchItems->addStretch();
    auto* toggle = new Switch(QStringLiteral("Translate what you dictate"));
    // The state is set before the signal is connected. The other way round, building the page with
    // translation on would itself emit toggled and call setOn, as if the user had pressed the
    // switch.
    toggle->setChecked(on);
    connect(toggle, &QAbstractButton::toggled, t, &settingsmodels::Translation::setOn);
    switchItems->addWidget(toggle);
    card->column()->addWidget(switchRow);

    auto* targetRow = new QWidget;
    QHBoxLayout* targetItems = rowItems(targetRow, 63, true);
    targetItems->addWidget(text(QStringLiteral("Translate into"), 14, QFont::Normal, ui::Theme::ink));
    targetItems->addStretch();
    const auto target = settingsmodels::TranslationLanguage::find(t->target());
    // A target that isn't found among the known languages shows as "Choose" and leaves the menu
    // usable.
    auto* menuButton = new ui::TextButton({.text = target ? target->name : QStringLiteral("Choose"),
                                          .font = ui::Font::system(14, QFont::Medium),
                                          .color = ui::Theme::inkSecondary},
                                         {ui::InteractiveStyle::Hover::ground, 8, QMargins(6, 4, 6, 4)});
    menuButton->setAccessibleName(QStringLiteral("Translate into"));
    // The menu is filled at the moment of the click, from the languages chosen by then. Its parent
    // is the screen and not the button, because picking a language can bring a rebuild that
    // deletes the button; closing the menu deletes it.
    connect(menuButton, &QAbstractButton::clicked, this, [this, menuButton, t] {
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("translateIntoMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        ui::MenuStyle::apply(*menu);
        for (const settingsmodels::SpokenLanguage& lang : t->chosen()) {
            QAction* a = menu->addAction(lang.name);
            a->setCheckable(true);
            a->setChecked(lang.id == t->target());
            // The id is copied into the handler, since lang refers to an element of the loop and
            // the action fires long after the loop has ended.
            connect(a, &QAction::triggered, t, [t, code = lang.id] { t->setTarget(code); });
        }
        // popup returns at once, unlike exec, so no nested event loop runs inside the click
        // handler and the menu can delete itself on closing.
        menu->popup(ui::MenuStyle::underRightEdge(*menuButton, *menu));
    });
    targetItems->addWidget(menuButton);
    // Half opacity while translation is off; the menu still works. Switching translation on fades the row in;
    // the fade belongs to the screen, so a rebuild in the middle of it carries on.
    if (!targetFade_) targetFade_ = new ui::Tween(this, ui::Animation::easeOut(std::chrono::milliseconds(150)), on ? 1 : 0.5);
    // On the first build translationWasOn_ is empty, so the value is set without a fade. Going
    // from off to on fades from 0.5 to 1 unless motion is reduced; going from on to off jumps to
    // 0.5. A rebuild with the same state leaves the tween alone, so a running fade isn't
    // restarted.
    if (translationWasOn_ != on) targetFade_->setTarget(on ? 1 : 0.5, on && translationWasOn_.has_value() &&
                                                                         !ui::MotionSettings::reducesMotion(this));
    translationWasOn_ = on;
    // A row at full opacity with nothing pending gets no effect. In the middle of a fade, at 0.7
    // say, the new row starts at 0.7 and follows the tween from there. The widget owns the effect,
    // so the connection ends when the old row is deleted.
    if (targetFade_->value() < 1 || targetFade_->target() < 1) {
        auto* effect = new QGraphicsOpacityEffect(targetRow);
        effect->setOpacity(targetFade_->value());
        targetRow->setGraphicsEffect(effect);
        connect(targetFade_, &ui::Tween::valueChanged, effect, &QGraphicsOpacityEffect::setOpacity);
    }
    card->column()->addWidget(targetRow);

    const QString summary = t->summary();
    auto* languagesRow = clickable(new ui::ListRow, [this] { model_->openTranslationPicker(); });
    // The last row rounds its lower corners with the card's own radius of 12, so that its ground
    // doesn't stick out past the card's corners.
    languagesRow->setRoundedEdges(Qt::BottomEdge, 12);
    languagesRow->setAccessibleName(QStringLiteral("Your languages: ") + summary + QStringLiteral(". Edit"));
    QHBoxLayout* languagesItems = rowItems(languagesRow, 63);
    languagesItems->addWidget(labelColumn(QStringLiteral("Your languages"), summary, 3));
    languagesItems->addStretch();
    languagesItems->addWidget(editChevron());
    card->column()->addWidget(languagesRow);
    return card;
}

QWidget* ProfileScreen::permissionsCard() {
    auto* card = new ProfileCard;
    // One row for each permission. The anchor is copied into the action, because the argument is a
    // temporary that is gone once this call returns.
    const auto permission = [this, card](const QString& name, bool granted, const QString& anchor) {
        auto* row = clickable(new ui::ListRow, [this, anchor] { in_.privacy.open(anchor); });
        // The count has to be read before the row is added: zero means this row is the first and
        // touches the card's rounded top.
        if (card->column()->count() == 0) row->setRoundedEdges(Qt::TopEdge, 12);
        row->setAccessibleName(settingsmodels::ProfileTexts::permissionAccessibleName(name, granted));
        QHBoxLayout* items = rowItems(row, 63, true);
        items->addWidget(text(name, 14, QFont::Normal, ui::Theme::ink));
        items->addStretch();
        // This switch displays the grant and has no handler. The row as a whole is the control,
        // and pressing it opens the privacy settings at the matching anchor.
        auto* mirror = new Switch(name, true);
        mirror->setChecked(granted);
        items->addWidget(mirror);
        card->column()->addWidget(row);
    };
    permission(QStringLiteral("Microphone"), model_->micGranted(), QStringLiteral("Privacy_Microphone"));
    permission(QStringLiteral("Accessibility"), model_->accessibilityGranted(), QStringLiteral("Privacy_Accessibility"));

    auto* launch = new QWidget;
    QHBoxLayout* launchItems = rowItems(launch, 62);
    // Replaces the margins set by rowItems: a problem text that wraps onto several lines needs 12
    // above and below to stay clear of the row's edges.
    launchItems->setContentsMargins(16, 12, 16, 12);
    const auto& problem = model_->launchAtLoginProblem();
    // The stretch of 1 gives the text all the width the switch leaves over, so it wraps as late as
    // possible. With no problem the column is the title alone.
    launchItems->addWidget(labelColumn(QStringLiteral("Launch at login"), problem, 3, 12.5, ui::Theme::dangerDeep), 1);
    auto* toggle = new Switch(QStringLiteral("Launch at login"));
    toggle->setChecked(model_->launchesAtLogin());
    connect(toggle, &QAbstractButton::toggled, model_, &settingsmodels::ProfileModel::applyLaunchAtLogin);
    launchItems->addWidget(toggle);
    // Has to come after the last item is added, since the height is measured from the finished
    // layout.
    growWithText(launch);  // the problem wraps onto as many lines as it needs
    card->column()->addWidget(launch);
    return card;
}

QWidget* ProfileScreen::shortcutCard() {
    const input::DictationShortcut shortcut = in_.pushToTalk.shortcut();
    const QString keys = input::DictationShortcuts::displayName(shortcut);
    // The whole card is one button, and the word "Change" at its end is a plain label. The new
    // shortcut reaches the card through shortcutChanged and a rebuild.
    auto* card = clickable(new ui::CardRow(12), [this] { in_.sheets.onChangeShortcut(); });
    card->setAccessibleName(QStringLiteral("Dictation shortcut, ") + keys + QStringLiteral(". Change"));
    QHBoxLayout* items = rowItems(card, 63);
    items->setContentsMargins(16, 10, 16, 10);
    const QString hint = QStringLiteral("Hold to speak, or press twice for hands-free");
    auto* column = new QWidget;
    auto* l = new QVBoxLayout(column);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    auto* caps = new input::ShortcutKeys(shortcut, 20, {}, false);
    // The key caps would otherwise take the mouse themselves and leave a dead patch in the middle
    // of the card.
    caps->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->addWidget(caps, 0, Qt::AlignLeft);
    l->addWidget(new ui::TextLabel(ui::TextBlock(hint, ui::Font::system(12)), ui::Theme::inkSubdued));
    items->addWidget(column);
    items->addStretch();
    items->addWidget(text(QStringLiteral("Change"), 13, QFont::Medium, ui::Theme::inkSubdued));
    return card;
}

QWidget* ProfileScreen::soundsCard() {
    auto* card = new ProfileCard;
    auto* row = new QWidget;
    QHBoxLayout* items = rowItems(row, 63);
    const QString title = QStringLiteral("Play a sound when dictation starts and ends");
    items->addWidget(text(title, 14, QFont::Normal, ui::Theme::ink));
    items->addStretch();
    auto* toggle = new Switch(title);
    // Set before connecting, so that building the page doesn't write the setting back.
    toggle->setChecked(model_->dictationSoundsOn());
    connect(toggle, &QAbstractButton::toggled, model_, &settingsmodels::ProfileModel::setDictationSounds);
    items->addWidget(toggle);
    card->column()->addWidget(row);
    return card;
}

QWidget* ProfileScreen::microphoneCard() {
    speech::Microphones* mics = &in_.services.microphones;
    // With fewer than two microphones there is nothing to choose. The null tells rebuildNow to
    // leave the whole section out, heading included.
    if (mics->listed().size() < 2) return nullptr;
    auto* card = new ProfileCard;
    // The rows keep the order of listed(), while the mark goes to the first of ranked(), so the
    // selected microphone can be anywhere in the card. The check for an empty ranking guards
    // front(), which is undefined on an empty container.
    const QString recording = mics->ranked().empty() ? QString() : mics->ranked().front().uid;
    const auto& listed = mics->listed();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const speech::AudioInputDevice& device = listed[i];
        // The action keeps its own copy of the device. The loop variable is a reference into the
        // list of microphones, which may have changed by the time the row is pressed.
        auto* row = clickable(new ui::ListRow, [this, device] { model_->chooseMicrophone(device); });
        // With three microphones the first row rounds its top, the second nothing and the third
        // its bottom.
        row->setRoundedEdges((i == 0 ? Qt::TopEdge : Qt::Edges()) | (i + 1 == listed.size() ? Qt::BottomEdge : Qt::Edges()), 12);
        // The line is a separate widget between rows here, not part of a row: three rows of 63 and
        // two lines make 191.
        if (i > 0) card->column()->addWidget(divider());
        const bool selected = device.uid == recording;
        row->setAccessibleName(device.name);
        row->setAccessibleDescription(selected ? QStringLiteral("selected") : QStringLiteral("not selected"));
        QHBoxLayout* items = rowItems(row, 63);
        items->addWidget(text(device.name, 14, QFont::Normal, ui::Theme::ink));
        items->addStretch();
        if (selected) items->addWidget(new SelectedMark);
        card->column()->addWidget(row);
    }
    return card;
}

QWidget* ProfileScreen::historyCard() {
    auto* card = new ProfileCard;
    settingsmodels::HistorySyncSetup* setup = historySetup_;
    auto* row = new QWidget;
    QHBoxLayout* items = rowItems(row, 63, true);
    items->setContentsMargins(16, 12, 16, 12);
    const QString title = QStringLiteral("Sync history across your devices");
    items->addWidget(labelColumn(title, setup->statusText(), 3, 12.5, ui::Theme::inkTertiary), 1);
    auto* toggle = new Switch(title);
    toggle->setChecked(setup->isOn());
    // The switch follows the setup: it flips when the setup publishes (back off when no folder is chosen).
    connect(toggle, &QAbstractButton::toggled, setup, &settingsmodels::HistorySyncSetup::setOn);
    // A button emits pressed before toggled, so the name of the asking control is already stored
    // if setOn leads to the passphrase sheet. askPassphrase uses it to return the keyboard there.
    connect(toggle, &QAbstractButton::pressed, this, [this, title] { syncAsker_ = title; });
    items->addWidget(toggle);
    growWithText(row);  // the status is never cut short
    card->column()->addWidget(row);

    // The folder the devices share, and the way to choose another.
    const QString folderRowName = QStringLiteral("syncFolderRow");  // its accessible name changes with the folder
    // The name is stored before chooseFolder runs, because the passphrase may be asked for within
    // that call.
    auto* folderRow = clickable(new ui::ListRow, [this, setup, folderRowName] {
        syncAsker_ = folderRowName;
        setup->chooseFolder();
    });
    folderRow->setRoundedEdges(Qt::BottomEdge, 12);
    folderRow->setObjectName(folderRowName);
    folderRow->setAccessibleName(setup->folderAccessibleName());
    QHBoxLayout* folderItems = rowItems(folderRow, 63);
    folderItems->setContentsMargins(16, 12, 16, 12);
    folderItems->addWidget(labelColumn(settingsmodels::HistorySyncSetup::folderTitle(), setup->folderCaption(), 3, 12.5,
                                       setup->problem() ? ui::Theme::dangerDeep : ui::Theme::inkTertiary),
                           1);
    auto* choose = new ui::TextButton(
        {.text = setup->folderActionTitle(), .font = ui::Font::system(13, QFont::Medium), .color = ui::Theme::inkSubdued},
        {ui::InteractiveStyle::Hover::ghost, 8, QMargins(6, 3, 6, 3)});
    // A button inside a button: it takes the mouse press itself, so the row's own action does not
    // run as well and has to be repeated here. It names the row as the asker, not itself, since
    // the row has a fixed object name while this button's title depends on the setup.
    connect(choose, &QAbstractButton::clicked, setup, [this, setup, folderRowName] {
        syncAsker_ = folderRowName;
        setup->chooseFolder();
    });
    folderItems->addWidget(choose);
    // Needed once more for this row, whose folder caption or problem text may wrap; it too runs
    // after the last item is in.
    growWithText(folderRow);
    card->column()->addWidget(folderRow);
    return card;
}

QWidget* ProfileScreen::accountRow() {
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 24, 0, 0);
    l->setSpacing(12);
    auto* signOut = accountButton(QStringLiteral("rectangle.portrait.and.arrow.right"),
                                  model_->isSigningOut() ? QStringLiteral("Signing out\u2026") : QStringLiteral("Sign Out"),
                                  ui::Theme::ink);
    // Disabled while signing out is under way, so a second press can't begin it again. The change
    // of state comes back as a rebuild with the other title.
    signOut->setEnabled(!model_->isSigningOut());
    connect(signOut, &QAbstractButton::clicked, model_, &settingsmodels::ProfileModel::beginSignOut);
    l->addWidget(signOut, 0, Qt::AlignBottom);
    auto* remove = accountButton(QStringLiteral("trash"), QStringLiteral("Delete Account"), ui::Theme::dangerBright);
    // Pressing this just asks the model for a confirmation. The deletion itself starts from the
    // sheet opened in presentSheets, once the user has given feedback there.
    connect(remove, &QAbstractButton::clicked, model_, &settingsmodels::ProfileModel::confirmDeletion);
    l->addWidget(remove, 0, Qt::AlignBottom);
    l->addStretch();

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 4);
    footer->setSpacing(6);
    // Builds one link and appends it to the footer, so the order of the calls below is the order
    // on screen. The address is copied into the handler, which outlives this function.
    const auto link = [this, footer](const QString& title, const QUrl& url) {
        auto* b = new ui::TextButton({.text = title, .font = ui::Font::system(12), .color = ui::Theme::inkSubdued},
                                    {ui::InteractiveStyle::Hover::ghost, 8, QMargins(4, 2, 4, 2)});
        b->setToolTip(QStringLiteral("Opens in your browser"));
        connect(b, &QAbstractButton::clicked, this, [this, url] { in_.onLegalLink(url); });
        footer->addWidget(b);
    };
    const auto dot = [footer] { footer->addWidget(text(QStringLiteral("\u00B7"), 12, QFont::Normal, ui::Theme::muted)); };
    link(QStringLiteral("Terms"), identity::SignInModel::legalTermsURL());
    dot();
    link(QStringLiteral("Privacy Policy"), identity::SignInModel::legalPrivacyURL());
    dot();
    auto* version = text(settingsmodels::ProfileTexts::versionLabel(in_.version), 12, QFont::Normal, ui::Theme::muted);
    // Lets the version be selected and copied with the mouse.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    footer->addWidget(version);
    if (in_.update) {
        dot();
        footer->addWidget(text(settingsmodels::ProfileTexts::updateLabel(*in_.update, in_.canUpdateItself), 12, QFont::Normal, ui::Theme::muted));
    }
    l->addLayout(footer);
    return box;
}

// May give null when there is no bar to show; rebuildNow checks for that and leaves the foot
// empty.
QWidget* ProfileScreen::updateBar() {
    return updates::UpdateBar::atFootOfScreen(in_.update, [this] { in_.onRestartForUpdate(); });
}

void ProfileScreen::rebuildNow() {
    // Cleared first, not last: a change signalled while the new cards are being built then queues
    // another rebuild. Cleared at the end, that change would be swallowed by the early return in
    // scheduleRebuild and the page would stay out of date.
    rebuildPending_ = false;
    // The keyboard stays on the control that had it (or gets it back when the window is active again,
    // after a dialog, say): its rebuilt twin, found by name.
    QWidget* focused = window()->focusWidget();
    const QString focusName = focused && isAncestorOf(focused) ? controlName(focused) : QString();
    // Hidden, the old controls would hand the keyboard along the window's chain (past the page's end to
    // the sidebar) before it comes back: it stays put until the new ones are there, then moves once.
    const ui::KeyboardPlace keyboard(this);
    holdingKeyboard_ = true;
    // takeAt hands the item over to the caller, hence the delete; the widget is separate and goes
    // later, as one of its handlers may still be running. Hiding it at once matters too: until it
    // is deleted it remains a child with the same name as its new twin, and focusControlNamed
    // tells them apart by visibility. The stretch item has no widget.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    while (QLayoutItem* item = foot_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    using namespace settingsmodels::ProfileTexts;
    // The widgets are also collected in a list, so that they can all be shown in one go after the
    // layouts are filled.
    QList<QWidget*> sections = {section(personalDetails(), accountCard()), section(languages(), languagesCard()),
                                section(translation(), translationCard()), section(permissions(), permissionsCard()),
                                section(shortcut(), shortcutCard()),        section(sounds(), soundsCard())};
    if (QWidget* mic = microphoneCard()) sections.append(section(microphone(), mic));
    sections.append(section(history(), historyCard()));
    for (QWidget* s : sections) column_->addWidget(s, 0, Qt::AlignLeft);
    // Takes up spare height, which pushes the account row to the bottom when the cards don't fill
    // the page.
    column_->addStretch();
    QWidget* account = accountRow();
    column_->addWidget(account);
    sections.append(account);
    if (QWidget* bar = updateBar()) {
        foot_->addWidget(bar);
        sections.append(bar);
    }
    // Widgets put into a page that is already on screen start hidden.
    for (QWidget* w : sections) w->show();
    holdingKeyboard_ = false;
    // Has to follow the show() calls above, because hidden controls are skipped in the search. An
    // empty name, when the focus was outside this page, leaves the keyboard alone.
    focusControlNamed(focusName);
    keyboard.restore(this);
}

// When a focused control is hidden, Qt asks for the next one and passes the request up through the
// parents to this screen. Returning true reports it as handled, which stops the search there
// without moving the focus.
bool ProfileScreen::focusNextPrevChild(bool next) {
    if (holdingKeyboard_) return true;
    return QWidget::focusNextPrevChild(next);
}

// Takes the first visible match that can be reached by Tab, so a label or container with the same
// name is passed over. Visibility is judged relative to this screen, which lets the search work
// while the page itself is hidden.
void ProfileScreen::focusControlNamed(const QString& name) {
    if (name.isEmpty()) return;
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->isVisibleTo(this) && (w->focusPolicy() & Qt::TabFocus) && controlName(w) == name) {
            w->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

// The card's place in the overlay's coordinates, worked out through the screen's: a card at (300,
// 400) under an overlay at (100, 50) gives (200, 350). There is no target while the card or its
// page is hidden. The result goes stale when the card moves, which languagesTargetChanged
// announces.
std::optional<QRectF> ProfileScreen::languagesTarget(const QWidget* overlay) const {
    if (!languagesRow_ || !languagesRow_->isVisible() || !overlay) return std::nullopt;
    return QRectF(overlay->mapFromGlobal(languagesRow_->mapToGlobal(QPoint(0, 0))), languagesRow_->size());
}

bool ProfileScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == languagesRow_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                     event->type() == QEvent::Show))
        emit languagesTargetChanged();
    // The event is passed on, not consumed; the filter just watches.
    return QWidget::eventFilter(watched, event);
}

// Titles in page order. The stretch has no widget and the account row no object name, so neither
// appears.
QStringList ProfileScreen::sectionTitles() const {
    QStringList titles;
    for (int i = 0; i < column_->count(); ++i)
        if (QWidget* w = column_->itemAt(i)->widget(); w && !w->objectName().isEmpty()) titles.append(w->objectName());
    return titles;
}

// Opens the sheet and returns at once, handing back a function that takes the sheet down and
// returns the keyboard. The caller runs that function when the prompt is over.
std::function<void()> ProfileScreen::askPassphrase(settingsmodels::SyncPassphrasePrompt& prompt) {
    // The row that asked is rebuilt while the sheet is up (and again once it is answered): the keyboard
    // goes back to its rebuilt twin, found by name, as a rebuild itself does. A row clicked did not take
    // the keyboard: it still goes to that row, which is in view, not to where the keyboard was before,
    // which may be out of it (the page would scroll there once the keyboard was used in the sheet).
    QWidget* focused = window()->focusWidget();
    // The stored name wins over the current focus and is emptied as it is read, so it counts for
    // one prompt and can't send a later one to the wrong row.
    const QString asking = !syncAsker_.isEmpty() ? std::exchange(syncAsker_, QString())
                           : focused && isAncestorOf(focused) ? controlName(focused)
                                                              : QString();
    QPointer<QWidget> sheet = new SyncPassphraseSheet(prompt);
    ui::SheetHost::present(window(), sheet, prompt.title());
    // Both pointers are guarded because the function may be called after the sheet or the screen
    // is gone. Without a sheet it does nothing, not even move the focus.
    return [self = QPointer(this), sheet, asking] {
        if (!sheet) return;
        sheet->hide();
        sheet->deleteLater();
        if (self) self->focusControlNamed(asking);
    };
}

// Compares what the model asks for with what is already open. It runs on each change of the model,
// while a request may stay true for as long as its sheet is up, so the flags keep a second copy
// from opening. They are raised before presenting, in case that call leads back here.
void ProfileScreen::presentSheets() {
    if (model_->isPickingLanguages() && !languagesSheetOpen_) {
        languagesSheetOpen_ = true;
        in_.sheets.presentSpokenLanguages([self = QPointer(this)] {
            // The sheet is presented elsewhere and may outlast this screen, so its callback checks
            // before touching any member.
            if (!self) return;
            self->languagesSheetOpen_ = false;
            self->model_->languagesSheetDismissed();
        });
    }
    if (model_->isPickingTranslation() && !translationSheetOpen_) {
        translationSheetOpen_ = true;
        in_.sheets.presentTranslationLanguages([self = QPointer(this)] {
            if (!self) return;
            self->translationSheetOpen_ = false;
            self->model_->translationSheetDismissed();
        });
    }
    if (model_->isConfirmingDeletion() && !deleteSheetOpen_) {
        deleteSheetOpen_ = true;
        QPointer<ProfileScreen> self(this);
        in_.sheets.presentDeleteAccount(
            [self](const services::DeletionFeedback& feedback) {
                // Sending the feedback starts the deletion but leaves the flag up; it is lowered
                // by the second callback.
                if (self) self->model_->startDeletion(feedback);
            },
            [self] {
                if (!self) return;
                self->deleteSheetOpen_ = false;
                self->model_->setConfirmingDeletion(false);
            });
    }
    // The result shows as soon as it is there, whichever page is in front: signing out waits on it.
    if (model_->deletionResult() && !resultShown_) {
        resultShown_ = true;
        auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Delete all"), *model_->deletionResult(),
                                      QMessageBox::Ok, window());
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // Closing the box lowers the flag and tells the model, so a later result can be shown
        // again.
        connect(alert, &QDialog::finished, this, [this] {
            resultShown_ = false;
            model_->deletionResultClosed();
        });
        // open makes the box modal to its window and returns at once, so this function doesn't
        // block the model's signal that led here.
        alert->open();
    }
}

void ProfileScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Just the rounded shape is filled; the corners outside the radius of 20 keep whatever lies
    // behind the page.
    p.fillPath(ui::Drawing::continuousRect(rect(), 20), Qt::white);
}

void ProfileScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, as when a minimised window is restored.
    // Skipping them here and in hideEvent keeps appear and disappear paired with the page really
    // being shown or left.
    if (e->spontaneous()) return;
    model_->appear();
    presentSheets();  // a sheet asked for while the page was away shows now
}

void ProfileScreen::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (!e->spontaneous()) model_->disappear();
}

}  // namespace orvelle::settings
