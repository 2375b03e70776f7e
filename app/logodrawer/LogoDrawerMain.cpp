// Draws one logo: its bytes on standard input, the picture (LogoPicture::encode) on standard output, or,
// with the exit code LogoPicture::refusedExit, why it is not taken. The program that starts it stops it
// when it takes too long, and so the window never waits on a drawing.
#include "app/LogoPicture.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // No screen: fonts and painting only.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    using orvelle::app::LogoPicture;
    QFile in, out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly)) return 1;
    // A pipe gives what has come so far: read until its end, or past the bound.
    QByteArray bytes;
    while (bytes.size() <= LogoPicture::maxBytes) {
        const QByteArray piece = in.read(LogoPicture::maxBytes + 1 - bytes.size());
        if (piece.isEmpty()) break;
        bytes += piece;
    }
    const auto picture = LogoPicture::draw(bytes);
    if (!picture) {
        out.write(picture.error().toUtf8());
        return LogoPicture::refusedExit;
    }
    out.write(LogoPicture::encode(*picture));
    return 0;
}
