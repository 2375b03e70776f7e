#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <expected>

namespace orvelle::app {

// A logo's bytes made into a picture, and the picture's way back from the process that draws it. The
// drawing runs in a process of its own (logodrawer/), which can be stopped when it takes too long: a
// drawing, once started, cannot be interrupted, and one shape alone can keep it busy for minutes.
class LogoPicture {
public:
    static constexpr qint64 maxBytes = 1024 * 1024;
    static constexpr int maxSide = 1024;       // of a picture as it comes
    static constexpr int drawnSide = 96;       // a 24-point frame at up to 4 pixels a point
    static constexpr int maxShapes = 4000;     // elements of an SVG, each use of another counted in full
    static constexpr int maxNesting = 64;      // elements within elements, through uses too
    static constexpr int refusedExit = 3;      // the drawer's exit code for a picture it does not take

    // The picture in `bytes`, fitted within drawnSide × drawnSide when it is larger, or why it is not taken.
    static std::expected<QImage, QString> draw(const QByteArray& bytes);

    // What the drawer writes: the picture's sides on a line, then its pixels.
    static QByteArray encode(const QImage& image);
    // The picture the drawer wrote, when it is one.
    static std::expected<QImage, QString> decode(const QByteArray& written);
    static constexpr qint64 maxWritten = 32 + qint64(drawnSide) * drawnSide * 4;
};

}  // namespace orvelle::app
