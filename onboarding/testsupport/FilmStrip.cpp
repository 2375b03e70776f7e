/*
 * Plays a film on a manual clock, takes a picture at each requested instant and stacks the
 * pictures under their time labels in one saved image.
 */
#include "onboarding/testsupport/FilmStrip.h"

#include "onboarding/DemoFilm.h"
#include "testing/ManualClock.h"
#include "ui/Font.h"
#include "ui/Theme.h"
#include "ui/testsupport/Screens.h"

#include <QPainter>

namespace orvelle::testing {

// The instants have to ascend, since the clock only moves from one to the next; restart sets the
// film back once, before the first.
QImage saveFilmStrip(onboarding::DemoFilm& film, ManualClock& clock, const QList<double>& instants, const QString& name) {
    film.restart();
    double now = 0;
    QList<QImage> frames;
    for (double t : instants) {
        // Frame by frame, as the screen would, so the strip's own motion plays out.
        while (now + 1.0 / 60 < t) {
            clock.advance(std::chrono::microseconds(16667));
            now += 0.016667;
            film.step();
        }
        // Covers the remainder, at most about one frame, to land on t itself.
        clock.advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(t - now)));
        now = t;
        film.step();
        QImage frame = renderWidget(film, ui::Theme::fillCard);
        frame.setDevicePixelRatio(1);  // drawn pixel for pixel into the strip
        frames.append(frame);
    }
    // Without instants nothing is saved and a null image is returned.
    if (frames.isEmpty()) return {};
    const int label = 40;
    // Sized from the first frame, so the frames have to be equally large.
    QImage strip(frames.front().width(), int(frames.size()) * (frames.front().height() + label), QImage::Format_ARGB32);
    strip.fill(Qt::white);
    QPainter p(&strip);
    p.setFont(ui::Font::system(24, QFont::Medium));
    int y = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        p.setPen(ui::Theme::inkSecondary);
        p.drawText(QRect(16, y, strip.width(), label), Qt::AlignVCenter, QStringLiteral("t = %1 s").arg(instants[i], 0, 'f', 2));
        p.drawImage(0, y + label, frames[i]);
        y += label + frames[i].height();
    }
    p.end();
    saveScreen(strip, name);
    return strip;
}

}  // namespace orvelle::testing
