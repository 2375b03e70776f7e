/*
 * Shows the sentence looked up for the current tone name, laid out by a temporary TextBlock for
 * each measurement and each paint. Measuring goes through the whole list of names while painting
 * takes just the chosen one, so a change of tone needs a repaint and no new layout.
 */
#include "ui/ToneDescription.h"

#include "core/Text.h"
#include "ui/Font.h"
#include "ui/TextBlock.h"

#include <QPainter>

#include <cmath>

namespace orvelle::ui {

namespace {
TextBlock line(const QString& tone) {
    return TextBlock(ToneDescription::text(tone).value_or(QString()), Font::system(13), ToneDescription::lineSpacing);
}
}  // namespace

ToneDescription::ToneDescription(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Each name here needs a branch in text(): without one it would be measured and painted as an
// empty string.
const QStringList& ToneDescription::toneNames() {
    static const QStringList names{QStringLiteral("Formal"), QStringLiteral("Casual"), QStringLiteral("Urgent")};
    return names;
}

std::optional<QString> ToneDescription::text(const QString& tone) {
    const QString name = text::lowercased(tone);
    if (name == QLatin1String("formal")) return QStringLiteral("Full sentences, full punctuation structure, zero filler words.");
    if (name == QLatin1String("casual")) return QStringLiteral("Your words and slang,\nlightly tidied.");
    if (name == QLatin1String("urgent")) return QStringLiteral("Short, action forward, blunt sentences.");
    return std::nullopt;
}

void ToneDescription::setTone(const std::optional<QString>& tone) {
    // Names are compared as spelled, so going from "Formal" to "formal" gets past this check and
    // repaints the same sentence.
    if (tone == tone_) return;
    tone_ = tone;
    setAccessibleName(tone_ ? text(*tone_).value_or(QString()) : QString());
    update();  // the height never depends on the tone
}

int ToneDescription::heightForWidth(int width) const {
    qreal tallest = 0;
    for (const QString& name : toneNames()) tallest = std::max(tallest, line(name).sizeForWidth(width).height());
    if (tone_) tallest = std::max(tallest, line(*tone_).sizeForWidth(width).height());
    // Rounded up, so a height of 47.2 gets 48 and the last line keeps its room.
    return int(std::ceil(tallest));
}

QSize ToneDescription::sizeHint() const {
    qreal widest = 0;
    for (const QString& name : toneNames()) widest = std::max(widest, line(name).idealWidth());
    // The height is asked for the rounded width, the one returned with it.
    return QSize(int(std::ceil(widest)), heightForWidth(int(std::ceil(widest))));
}

void ToneDescription::paintEvent(QPaintEvent*) {
    if (!tone_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    line(*tone_).paint(p, QPointF(0, 0), width(), ink);
}

}  // namespace orvelle::ui
