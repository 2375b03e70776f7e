#include "app/RemoteLogos.h"

#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/ManualClock.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QNetworkReply>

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

struct Logos {
    LoopbackHttpServer server;
    QNetworkAccessManager session;
    ManualClock clock;  // still: the peer answers long before the fetch's time runs out
    std::unique_ptr<RemoteLogos> logos = std::make_unique<RemoteLogos>(&session, clock);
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
    EXPECT_EQ(f.logos->picture(f.at("/logos/0.png"))->size(), QSize(32, 32));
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

// A fetch under way ends with its owner: the request is let go and nothing arrives afterwards.
TEST(RemoteLogos, AFetchUnderWayEndsWithItsOwner) {
    Logos f;
    f.server.enqueue("GET", "/never.png", HttpReply::never());
    f.logos->picture(f.at("/never.png"));
    ASSERT_TRUE(f.server.waitForRequests(1));
    ASSERT_TRUE(waitUntil([&] { return !f.session.findChildren<QNetworkReply*>().isEmpty(); }));
    f.logos.reset();
    EXPECT_TRUE(waitUntil([&] { return f.session.findChildren<QNetworkReply*>().isEmpty(); }));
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
