#pragma once

#include "core/Clock.h"
#include "onboarding/WordFlow.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QWidget>

#include <optional>

namespace orvelle::ui { class Tween; }
namespace orvelle::onboarding {


// A spoken sentence arriving with its hesitations, which are struck through, fade, and leave the clean
// sentence, in a loop of beats on the clock for as long as the view is on screen.
class DictationCleanupText : public QWidget {
    Q_OBJECT
public:
    enum class Wrap { natural, fixed };
    enum class Beat { waiting = 0, saying = 1, striking = 2, fading = 3, clean = 4 };
    struct Run {
        QString text;
        bool isFiller = false;
    };
    struct Word {
        int id = 0;
        QString text;
        bool isFiller = false;
        bool attached = false;
        bool startsLine = false;
        bool operator==(const Word&) const = default;
    };
    struct Look {
        Wrap wrap = Wrap::natural;
        qreal textSize = 16;
        qreal lineSpacing = 4;
        QFont::Weight weight = QFont::Normal;
        QColor ink = Qt::white;
        QColor filler = Qt::white;
    };
    struct Step {
        Beat beat;
        std::chrono::milliseconds wait;
    };

    static const QList<Run> naturalRuns;
    static const QList<Run> fixedRuns;
    static const QStringList fixedCleanLineStarts;
    static const QList<Step> script;
    static QString cleanText();
    static QString accessibleLabel();
    static std::optional<Beat> beatFromRaw(int raw);

    static QList<Word> splitWords(const QList<Run>& runs);
    static QList<Word> words(Wrap wrap, Beat beat);

    DictationCleanupText(Look look, Clock& clock, QWidget* parent = nullptr);

    Beat beat() const { return beat_; }
    bool isRunning() const { return run_.active(); }
    QFont font() const;
    qreal spaceWidth() const;
    WordFlow flow() const { return {spaceWidth(), look_.lineSpacing, 0.5}; }
    // Where the current beat's words stand in the view.
    QList<QPointF> wordPositions() const;

    // Starts the loop afresh from `waiting`; stop() ends it without a further beat.
    void start();
    void stop();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void beatChanged();

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void play(int index);
    QList<WordFlow::Item> items(const QList<Word>& words) const;

    Look look_;
    Clock& clock_;
    Beat beat_ = Beat::waiting;
    TimerHandle run_;
    // How far the change into the current beat has come (a look: 1 at once off screen), and where each
    // word stood before it, so kept words glide to their clean places.
    ui::Tween* progress_;
    QHash<int, QPointF> from_;
};

}  // namespace orvelle::onboarding
