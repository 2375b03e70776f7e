#include "app/RemoteLogos.h"

#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/ManualClock.h"

#include <QBuffer>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>

using namespace orvelle;
using namespace orvelle::testing;
using app::RemoteLogos;

namespace {

QByteArray encoded(const QSize& size, const char* format = "PNG") {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 255));
    // A little texture, so the compressed data is more than a few bytes.
    for (int y = 0; y < std::min(size.height(), 64); ++y)
        for (int x = 0; x < std::min(size.width(), 64); ++x) image.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

HttpReply picture(const QByteArray& body, const QByteArray& type = "image/png") {
    HttpReply r;
    r.headers = {{"Content-Type", type}};
    r.body = body;
    return r;
}

const QByteArray largeSvgHead = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="1024" height="1024">)";

// `copies` uses of a group of `copies` uses of ... (`levels` deep) of one ring: a few kilobytes that
// draw copies^levels rings.
QByteArray usesOfUses(int copies, int levels) {
    QByteArray svg = largeSvgHead + R"(<defs><g id="l0"><circle cx="5" cy="5" r="4" fill="none" stroke="#000" stroke-width="2"/></g>)";
    for (int level = 1; level <= levels; ++level) {
        svg += "<g id=\"l" + QByteArray::number(level) + "\">";
        for (int i = 0; i < copies; ++i) svg += R"(<use xlink:href="#l)" + QByteArray::number(level - 1) + R"("/>)";
        svg += "</g>";
    }
    return svg + R"(</defs><use xlink:href="#l)" + QByteArray::number(levels) + R"("/></svg>)";
}

// Many short dashed strokes, each element small.
QByteArray dashedPaths(int count) {
    QByteArray svg = largeSvgHead;
    for (int i = 0; i < count; ++i)
        svg += QStringLiteral(R"(<path d="M%1 %2 L%3 %4 L%5 %6 L%2 %1" stroke="#123" stroke-dasharray="0.5 0.5" fill="none"/>)")
                   .arg(i % 1000).arg(i * 7 % 1000).arg(i * 13 % 1000).arg(i * 3 % 1000).arg(i * 11 % 1000).arg(i * 5 % 1000)
                   .toLatin1() + '\n';
    return svg + "</svg>";
}

// A handful of shapes that take the drawing seconds each: wide strokes, finely dashed.
QByteArray wideDashedCircles(int count) {
    QByteArray svg = largeSvgHead;
    for (int i = 0; i < count; ++i)
        svg += R"(<circle cx="512" cy="512" r=")" + QByteArray::number(500 - i) +
               R"(" stroke="#000" stroke-width="1000" stroke-dasharray="1 1" fill="none"/>)";
    return svg + "</svg>";
}

struct Logos {
    LoopbackHttpServer server;
    QNetworkAccessManager session;
    ManualClock clock;  // still: the peer answers long before the fetch's time runs out
    std::unique_ptr<RemoteLogos> logos = std::make_unique<RemoteLogos>(&session, clock, RemoteLogos::installedDrawer());
    LogCapture log;
    QList<QUrl> arrived;
    Logos() {
        QObject::connect(logos.get(), &ui::PictureSource::arrived, [this](const QUrl& u) { arrived.append(u); });
    }
    QUrl at(const QString& path) const { return QUrl(server.baseUrl() + path); }
    // Whether the line saying why `address` is not shown starts with `why`.
    bool logged(const QUrl& address, const QString& why) const {
        const QStringList lines = log.messages("Orvelle.network");
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& line) { return line.startsWith("logo " + address.toString() + " not shown: " + why); });
    }
    int requestsTo(const QString& path) const {
        int n = 0;
        for (const auto& r : server.requests()) n += r.path == path;
        return n;
    }
};

}  // namespace

// What the service's logo addresses may answer: only a small, well-formed picture of a common kind is
// taken; anything else leaves the connector's own logo, with a line saying why.
TEST(RemoteLogos, TakesOnlySmallWellFormedPictures) {
    Logos f;
    const QByteArray png = encoded({32, 32});
    struct Case {
        const char* name;
        HttpReply reply;
        QString why;  // empty: taken
    };
    const Case cases[] = {
        {"a small picture", picture(png), {}},
        {"a small picture sent as anything", picture(encoded({20, 10}, "JPEG"), "application/octet-stream"), {}},
        {"a missing picture", HttpReply::text(404, "Not Found"), "HTTP 404"},
        {"an answer over 1 MiB", picture(png + QByteArray(1536 * 1024, '\0')), "larger than 1048576 bytes"},
        {"a page instead of a picture", picture("<!doctype html><html><body>Logo</body></html>", "text/html"), "not a picture"},
        {"a picture of huge sides in a few bytes", picture(encoded({20000, 8})), QString::fromUtf8("a picture of 20000 × 8")},
        {"a picture cut short", picture(png.left(png.size() / 2)), "a broken picture"},
        {"a picture of an unusual kind", picture(encoded({16, 16}, "BMP"), "image/bmp"), "a picture of kind bmp"},
        {"a large picture", picture(encoded({512, 256})), {}},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/logos/%1.png").arg(i++);
        f.server.enqueue("GET", path, c.reply);
        const QUrl address = f.at(path);
        EXPECT_EQ(f.logos->picture(address), std::nullopt) << "nothing before it has come";
        if (c.why.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return f.arrived.contains(address); }));
            const auto image = f.logos->picture(address);
            ASSERT_TRUE(image.has_value());
            EXPECT_FALSE(image->isNull());
            EXPECT_EQ(image->devicePixelRatio(), 1.0);
        } else {
            ASSERT_TRUE(waitUntil([&] { return f.logged(address, c.why); })) << f.log.messages("Orvelle.network").join('\n').toStdString();
            EXPECT_EQ(f.logos->picture(address), std::nullopt);
            EXPECT_FALSE(f.arrived.contains(address));
        }
    }
    EXPECT_EQ(f.logos->picture(f.at("/logos/0.png"))->size(), QSize(32, 32)) << "a small picture as it came";
    EXPECT_EQ(f.logos->picture(f.at("/logos/8.png"))->size(), QSize(96, 48)) << "a large one at the size it is shown at";
}

// A slow picture is waited for, not fetched again; an address that failed is not tried again while the
// program runs; only https, or plain http to this computer, is fetched at all.
TEST(RemoteLogos, FetchesEachAllowedAddressOnce) {
    Logos f;
    // The slow picture is held on the peer until the test lets it go (or ends).
    std::promise<void> letGo;
    f.server.setHandler([held = letGo.get_future().share(), body = encoded({24, 24})](const HttpRequest& r) {
        if (r.path != "/slow.png") return HttpReply::text(404, "gone");
        held.wait();
        return picture(body);
    });
    const QUrl slow = f.at("/slow.png"), gone = f.at("/gone.png");
    EXPECT_EQ(f.logos->picture(slow), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return f.requestsTo("/slow.png") == 1; }));
    EXPECT_EQ(f.logos->picture(slow), std::nullopt) << "still on its way";
    letGo.set_value();
    ASSERT_TRUE(waitUntil([&] { return f.arrived.contains(slow); }));
    EXPECT_TRUE(f.logos->picture(slow).has_value());
    EXPECT_EQ(f.logos->picture(gone), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return f.logged(gone, "HTTP 404"); }));
    EXPECT_EQ(f.logos->picture(gone), std::nullopt);
    // Asked again, then a third address: had the first two been fetched again, they would have come first.
    f.server.enqueue("GET", "/third.png", picture(encoded({8, 8})));
    f.logos->picture(f.at("/third.png"));
    ASSERT_TRUE(waitUntil([&] { return f.arrived.contains(f.at("/third.png")); }));
    EXPECT_EQ(f.requestsTo("/slow.png"), 1);
    EXPECT_EQ(f.requestsTo("/gone.png"), 1);
    EXPECT_EQ(f.arrived.count(slow), 1);

    for (const char* refused : {"http://cdn.example/logo.png", "ftp://127.0.0.1/logo.png", "file:///tmp/logo.png", "https:///logo.png"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(RemoteLogos::mayFetch(QUrl(refused)));
    }
    for (const char* allowed : {"https://cdn.example/logo.png", "http://127.0.0.1:8080/logo.png", "http://localhost/logo.png",
                                "http://[::1]/logo.png"}) {
        SCOPED_TRACE(allowed);
        EXPECT_TRUE(RemoteLogos::mayFetch(QUrl(allowed)));
    }
    const QUrl plain("http://cdn.example/logo.png");
    EXPECT_EQ(f.logos->picture(plain), std::nullopt);
    EXPECT_TRUE(f.log.contains("Orvelle.network", "logo http://cdn.example/logo.png not fetched: only https, or http to this computer"));
}

// A fetch or a drawing under way ends with its owner: the request is let go, the drawing process is
// stopped, and nothing arrives afterwards.
TEST(RemoteLogos, AFetchOrDrawingUnderWayEndsWithItsOwner) {
    Logos f;
    f.server.enqueue("GET", "/never.png", HttpReply::never());
    f.logos->picture(f.at("/never.png"));
    ASSERT_TRUE(f.server.waitForRequests(1));
    ASSERT_TRUE(waitUntil([&] { return !f.session.findChildren<QNetworkReply*>().isEmpty(); }));
    f.server.enqueue("GET", "/slow.svg", picture(wideDashedCircles(30), "image/svg+xml"));
    f.logos->picture(f.at("/slow.svg"));
    QProcess* drawing = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (drawing = f.logos->findChild<QProcess*>()) && drawing->state() == QProcess::Running; }));
    const qint64 pid = drawing->processId();
    f.logos.reset();
    EXPECT_TRUE(waitUntil([&] { return f.session.findChildren<QNetworkReply*>().isEmpty(); }));
    EXPECT_EQ(::kill(pid_t(pid), 0), -1) << "the drawing process is gone";
    EXPECT_TRUE(f.arrived.isEmpty());
}

// Logos that take the renderer seconds to minutes, from thousands of elements, from uses of uses, or
// from a few shapes: none holds the window, and each leaves the connector's own logo. A drawing that
// takes too long is stopped.
TEST(RemoteLogos, NoLogoHoldsTheWindow) {
    Logos f;
    struct Case {
        const char* name;
        QByteArray svg;
        QString why;
    };
    const Case cases[] = {
        {"100 uses of 100 uses of 100 uses of a ring", usesOfUses(100, 3), "an SVG of more than 4000 shapes"},
        {"20 uses, six levels deep", usesOfUses(20, 6), "an SVG of more than 4000 shapes"},
        {"a chain of 100 uses", usesOfUses(1, 100), "an SVG nested too deep"},
        {"a use of itself", largeSvgHead + R"(<g id="a"><rect width="9" height="9"/><use xlink:href="#a"/></g></svg>)", "an SVG that uses itself"},
        {"9,000 dashed paths", dashedPaths(9000), "an SVG of more than 4000 shapes"},
        {"a few wide, finely dashed circles", wideDashedCircles(30), "not drawn within 2 s"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.svg.size(), RemoteLogos::maxBytes);
        const QString path = QStringLiteral("/hostile/%1.svg").arg(i++);
        f.server.enqueue("GET", path, picture(c.svg, "image/svg+xml"));
        const QUrl address = f.at(path);
        EXPECT_EQ(f.logos->picture(address), std::nullopt);
        // The time of a drawing that is not refused at once runs out while it draws.
        bool advanced = !c.why.startsWith("not drawn");
        const auto stall = longestStallUntil([&] {
            if (const QProcess* drawing = f.logos->findChild<QProcess*>(); !advanced && drawing && drawing->state() == QProcess::Running) {
                advanced = true;
                f.clock.advance(RemoteLogos::drawTimeout);
            }
            return f.logged(address, c.why);
        }, std::chrono::seconds(20));
        EXPECT_TRUE(f.logged(address, c.why)) << f.log.messages("Orvelle.network").join('\n').toStdString();
        EXPECT_LT(stall, std::chrono::milliseconds(500)) << "the window stood still";
        EXPECT_EQ(f.logos->picture(address), std::nullopt);
        EXPECT_TRUE(waitUntil([&] { return !f.logos->findChild<QProcess*>(); })) << "no drawing left behind";
    }
    EXPECT_TRUE(f.arrived.isEmpty());
}

// An SVG declares its outer size, but the renderer decodes the pictures its `image` elements embed, and
// reads the local files they name, whatever their size: an SVG is taken only when it draws with shapes
// alone. A refused one never reaches the renderer, so neither the embedded picture nor the file is read.
TEST(RemoteLogos, TakesAnSvgOnlyWhenItDrawsWithShapesAlone) {
    Logos f;
    // A picture of 5600 × 5600 in one colour packs into some tens of kilobytes.
    QImage huge(5600, 5600, QImage::Format_Grayscale8);
    huge.fill(200);
    QByteArray hugePng;
    {
        QBuffer buffer(&hugePng);
        buffer.open(QIODevice::WriteOnly);
        huge.save(&buffer, "PNG");
    }
    huge = QImage();
    const QByteArray svgHead = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="64" height="64">)";
    const QByteArray embedded = svgHead + R"(<image width="64" height="64" href="data:image/png;base64,)" + hugePng.toBase64() + R"("/></svg>)";
    ASSERT_LT(embedded.size(), RemoteLogos::maxBytes);
    // A local picture in a colour the logo never has.
    QTemporaryDir dir;
    const QString local = dir.filePath("secret.png");
    ASSERT_TRUE(QImage::fromData(encoded({64, 64})).save(local));
    const QByteArray localUrl = QUrl::fromLocalFile(local).toEncoded();
    const QByteArray plain = svgHead + R"(<defs><rect id="r" width="64" height="64" fill="#00ff00"/></defs><use xlink:href="#r"/></svg>)";
    struct Case {
        const char* name;
        QByteArray svg;
        QString why;  // empty: taken
    };
    const Case cases[] = {
        {"a picture embedded in an SVG of 64 × 64", embedded, "an SVG with a picture in it"},
        {"a local file named by an image element", svgHead + R"(<image width="64" height="64" xlink:href=")" + localUrl + R"("/></svg>)",
         "an SVG with a picture in it"},
        {"an image element under another prefix",
         R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:s="http://www.w3.org/2000/svg" width="64" height="64"><s:image width="64" height="64" href=")" +
             localUrl + R"("/></svg>)",
         "an SVG with a picture in it"},
        {"a filter's picture", svgHead + R"(<filter id="f"><feImage href=")" + localUrl + R"("/></filter></svg>)",
         "an SVG with a picture in it"},
        {"a use of another file", svgHead + R"(<use xlink:href=")" + localUrl + R"(#x"/></svg>)", "an SVG that refers outside itself"},
        {"a document type with entities",
         R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "aaaaaaaa">]>)" + svgHead + R"(<text>&a;</text></svg>)",
         "an SVG with a document type"},
        {"an entity it does not declare", svgHead + R"(<text>&secret;</text></svg>)", "a broken picture"},
        {"a plain SVG", plain, {}},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/logos/%1.svg").arg(i++);
        f.server.enqueue("GET", path, picture(c.svg, "image/svg+xml"));
        const QUrl address = f.at(path);
        EXPECT_EQ(f.logos->picture(address), std::nullopt);
        if (c.why.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return f.arrived.contains(address); }));
            const auto image = f.logos->picture(address);
            ASSERT_TRUE(image.has_value());
            EXPECT_EQ(image->size(), QSize(64, 64));
            EXPECT_EQ(image->pixelColor(32, 32), QColor(0, 255, 0));
        } else {
            ASSERT_TRUE(waitUntil([&] { return f.logged(address, c.why); })) << f.log.messages("Orvelle.network").join('\n').toStdString();
            EXPECT_EQ(f.logos->picture(address), std::nullopt);
            EXPECT_FALSE(f.arrived.contains(address));
        }
    }
}
