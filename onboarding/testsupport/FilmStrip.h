#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace orvelle::onboarding { class DemoFilm; }
namespace orvelle::testing {
class ManualClock;

// Plays `film` from its start on `clock` and renders it at each instant (rising seconds), one frame
// under the other with its time, into <screens dir>/<name>.png, so the motion can be judged by eye.
QImage saveFilmStrip(onboarding::DemoFilm& film, ManualClock& clock, const QList<double>& instants, const QString& name);

}  // namespace orvelle::testing
