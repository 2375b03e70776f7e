/*
 * Plays a spoken sentence through a loop of beats, in which its fillers are struck, faded and
 * removed. play() records where the words stand, changes the beat, restarts the progress tween and
 * arms one timer for the next beat; paintEvent() draws from the beat, the tween's value and the
 * recorded places. Words carry ids counted over the whole sentence, fillers included, which is how
 * a kept word is found again after the fillers have gone.
 */
#include "onboarding/DictationCleanupText.h"

#include "ui/Font.h"
#include "ui/Tween.h"
#include "ui/MotionSettings.h"

#include <QPainter>
#include <QShowEvent>

namespace orvelle::onboarding {

using namespace std::chrono_literals;
using Run = DictationCleanupText::Run;

// The spaces at the ends of runs matter: splitWords() reads them to tell whether the next run
// begins a new word or joins the last one. The runs that aren't fillers must read as a correct
// sentence when put together, for cleanText() does just that.
const QList<Run> DictationCleanupText::naturalRuns = {
    {QStringLiteral("um, so "), true},
    {QStringLiteral("Hey, can we "), false},
    {QStringLiteral("uh "), true},
    {QStringLiteral("move the sync to "), false},
    {QStringLiteral("like Thursday, no wait, "), true},
    {QStringLiteral("Friday morning? "), false},
    {QStringLiteral("and "), true},
    {QStringLiteral("I'll "), false},
    {QStringLiteral("uh "), true},
    {QStringLiteral("send the deck beforehand"), false},
    {QStringLiteral(", yeah"), true},
    {QStringLiteral("."), false},
};

// The same words in the same order as naturalRuns, with line ends added. Change both lists
// together, since the accessible label is built from naturalRuns whichever wrap is in use.
const QList<Run> DictationCleanupText::fixedRuns = {
    {QStringLiteral("um, so "), true},
    {QStringLiteral("Hey, can we "), false},
    {QStringLiteral("uh "), true},
    {QStringLiteral("move\n"), false},
    {QStringLiteral("the sync to "), false},
    {QStringLiteral("like Thursday,\nno wait, "), true},
    {QStringLiteral("Friday morning?\n"), false},
    {QStringLiteral("and "), true},
    {QStringLiteral("I'll "), false},
    {QStringLiteral("uh "), true},
    {QStringLiteral("send the deck\nbeforehand"), false},
    {QStringLiteral(", yeah"), true},
    {QStringLiteral("."), false},
};

// The words that begin the second and third lines of the clean text. They are matched in this
// order and must equal a kept word exactly.
const QStringList DictationCleanupText::fixedCleanLineStarts = {QStringLiteral("Friday"), QStringLiteral("deck")};

// One round takes 6340 ms. Each wait outlasts the animation of its beat: fading holds for 440 ms
// over a 300 ms change, so the fillers are gone from sight before `clean` drops them and moves the
// rest.
const QList<DictationCleanupText::Step> DictationCleanupText::script = {
    {Beat::waiting, 400ms}, {Beat::saying, 2000ms}, {Beat::striking, 900ms}, {Beat::fading, 440ms}, {Beat::clean, 2600ms},
};

QString DictationCleanupText::cleanText() {
    static const QString text = [] {
        QString s;
        for (const Run& run : naturalRuns)
            if (!run.isFiller) s += run.text;
        return s;
    }();
    return text;
}

QString DictationCleanupText::accessibleLabel() {
    return QStringLiteral("A spoken sentence arriving with its hesitations, then cleaned to: ") + cleanText();
}

std::optional<DictationCleanupText::Beat> DictationCleanupText::beatFromRaw(int raw) {
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<Beat>(raw);
}

// A word is attached when it opens a run and the text before it ended without a space. In
// "beforehand" then ", yeah" then ".", the comma and the full stop are attached while "yeah" is
// not.
QList<DictationCleanupText::Word> DictationCleanupText::splitWords(const QList<Run>& runs) {
    QList<Word> out;
    int counter = 0;
    bool pendingLineStart = false, atBreak = true;
    for (const Run& run : runs) {
        const QStringList lines = run.text.split(QLatin1Char('\n'));
        for (qsizetype l = 0; l < lines.size(); ++l) {
            // The line start waits for the next real word, even in a later run: "move\n" ends in
            // an empty line, so the mark falls on "the".
            if (l > 0) pendingLineStart = atBreak = true;
            const QStringList pieces = lines[l].split(QLatin1Char(' '));
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                if (pieces[i].isEmpty()) continue;
                out.append({counter++, pieces[i], run.isFiller, i == 0 && !atBreak, pendingLineStart});
                pendingLineStart = false;
            }
            // Splitting "uh " leaves an empty last piece, which shows that the text ended in a
            // space.
            atBreak = pieces.back().isEmpty();
        }
    }
    return out;
}

// Dropping fillers leaves the ids as they were: "Hey," comes first in the clean text but keeps id
// 2, after "um," and "so".
QList<DictationCleanupText::Word> DictationCleanupText::words(Wrap wrap, Beat beat) {
    QList<Word> all = splitWords(wrap == Wrap::fixed ? fixedRuns : naturalRuns);
    if (beat != Beat::clean) return all;
    QList<Word> kept;
    QStringList starts = fixedCleanLineStarts;
    for (Word w : all) {
        if (w.isFiller) continue;
        if (wrap == Wrap::fixed) {
            // The spoken text's line ends would fall in the wrong places once the fillers are out,
            // so they give way to the listed ones.
            w.startsLine = false;
            if (!starts.isEmpty() && starts.front() == w.text) {
                w.startsLine = true;
                starts.removeFirst();
            }
        }
        kept.append(w);
    }
    return kept;
}

DictationCleanupText::DictationCleanupText(Look look, Clock& clock, QWidget* parent)
    : QWidget(parent), look_(look), clock_(clock),
      progress_(new ui::Tween(this, ui::Animation::easeOut(std::chrono::milliseconds(500)), 1)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(accessibleLabel());
}

QFont DictationCleanupText::font() const {
    // Bold, semibold, medium and light keep their weight; anything else is regular.
    QFont::Weight w = look_.weight;
    if (w != QFont::Bold && w != QFont::DemiBold && w != QFont::Medium && w != QFont::Light) w = QFont::Normal;
    return ui::Font::system(look_.textSize, w);
}

qreal DictationCleanupText::spaceWidth() const { return QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')); }

QList<WordFlow::Item> DictationCleanupText::items(const QList<Word>& list) const {
    const QFontMetricsF m(font());
    QList<WordFlow::Item> out;
    for (const Word& w : list) out.append({QSizeF(m.horizontalAdvance(w.text), m.height()), w.attached, w.startsLine});
    return out;
}

QList<QPointF> DictationCleanupText::wordPositions() const {
    return flow().place(QRectF(rect()), items(words(look_.wrap, beat_)));
}

// Measured with the fillers in, as is heightForWidth(), so the view keeps its size when the clean
// beat shortens the text.
QSize DictationCleanupText::sizeHint() const {
    return flow().measure(std::nullopt, items(words(look_.wrap, Beat::saying))).toSize();
}

int DictationCleanupText::heightForWidth(int width) const {
    return qCeil(flow().measure(width, items(words(look_.wrap, Beat::saying))).height());
}

void DictationCleanupText::start() {
    run_.cancel();
    play(0);
}

void DictationCleanupText::stop() { run_.cancel(); }

void DictationCleanupText::play(int index) {
    const Step& step = script[index];
    // On the first start the beat is already `waiting`: nothing changes and no signal goes out,
    // but the timer below is still armed.
    if (beat_ != step.beat) {
        from_.clear();
        const QList<Word> before = words(look_.wrap, beat_);
        // Must be read before beat_ changes, because wordPositions() lays out the words of the
        // current beat.
        const QList<QPointF> at = wordPositions();
        for (qsizetype i = 0; i < before.size(); ++i) from_.insert(before[i].id, at[i]);
        beat_ = step.beat;
        const bool still = ui::MotionSettings::reducesMotion(this);
        switch (beat_) {
        case Beat::saying: progress_->setAnimation(ui::Animation::easeOut(std::chrono::milliseconds(still ? 250 : 500))); break;
        case Beat::striking: progress_->setAnimation(ui::Animation::easeInOut(std::chrono::milliseconds(280))); break;
        case Beat::fading: progress_->setAnimation(ui::Animation::easeInOut(std::chrono::milliseconds(300))); break;
        // A well-damped spring: quick to its place, barely past it.
        case Beat::clean: progress_->setAnimation({std::chrono::milliseconds(500), QEasingCurve::OutCubic}); break;
        case Beat::waiting: break;
        }
        // Back to 0 at once, then on to 1, so that each beat's change begins from its start.
        // `waiting` paints nothing and needs no animation.
        progress_->setTarget(0, false);
        progress_->setTarget(1, beat_ != Beat::waiting);
        emit beatChanged();
        update();
    }
    // After the last step, (4 + 1) % 5 leads back to the first.
    run_ = clock_.after(step.wait, this, [this, index] { play(int((index + 1) % script.size())); });
}

void DictationCleanupText::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!e->spontaneous()) start();
}

void DictationCleanupText::hideEvent(QHideEvent* e) {
    if (!e->spontaneous()) stop();
    QWidget::hideEvent(e);
}

void DictationCleanupText::paintEvent(QPaintEvent*) {
    if (beat_ == Beat::waiting) return;
    const qreal t = progress_->value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    if (beat_ == Beat::saying) {
        // The sentence rises 12 points into place as it fades in (it only fades with reduced motion).
        p.setOpacity(t);
        if (!ui::MotionSettings::reducesMotion(this)) p.translate(0, 12 * (1 - t));
    }
    const QFontMetricsF m(font());
    const QList<Word> list = words(look_.wrap, beat_);
    const QList<QPointF> at = wordPositions();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Word& w = list[i];
        QPointF pos = at[i];
        // A kept word going from x = 40 to x = 10 stands at 25 when t is 0.5.
        if (beat_ == Beat::clean && from_.contains(w.id)) pos = from_[w.id] + t * (at[i] - from_[w.id]);
        const qreal fade = w.isFiller && beat_ == Beat::fading ? 1 - t : 1;
        if (fade <= 0) continue;
        p.save();
        // Multiplied, not set, so that the opacity of the arriving sentence still counts.
        p.setOpacity(p.opacity() * fade);
        p.setPen(w.isFiller ? look_.filler : look_.ink);
        // The places are top-left corners, while drawText() takes the baseline.
        p.drawText(pos + QPointF(0, m.ascent()), w.text);
        // Relies on the order of the Beat values. While fading, the full line fades along with its
        // word.
        if (w.isFiller && beat_ >= Beat::striking) {
            // The strike line draws itself across the word.
            const qreal reach = beat_ == Beat::striking ? t : 1;
            const qreal y = pos.y() + m.height() / 2;
            p.setPen(QPen(look_.filler, std::max<qreal>(1, m.lineWidth())));
            p.drawLine(QPointF(pos.x(), y), QPointF(pos.x() + reach * m.horizontalAdvance(w.text), y));
        }
        p.restore();
    }
}

}  // namespace orvelle::onboarding
