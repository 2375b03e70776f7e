#include "testing/UpdatePeer.h"
#include "testing/TestPaths.h"

#include "platform/Ed25519.h"
#include "platform/InstallTree.h"
#include "platform/UpdateFeed.h"

#include <QFile>
#include <QSet>
#include <QXmlStreamWriter>

#include <archive.h>
#include <archive_entry.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace orvelle::testing {
namespace {

// Decodes a base64 key file to raw bytes; the result is empty when the file can't be opened.
QByteArray readKey(const char* name) {
    QFile f(QString::fromStdString(certificateFile(name)));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QByteArray::fromBase64(f.readAll().trimmed());
}

// A canned answer for one path. truncated sends half the body under its full length, endless
// leaves the length out and goes on with filler, and an announced length above the body's size
// leaves the client waiting for the rest.
struct Route {
    int status = 200;
    QByteArray body;
    bool truncated = false;
    QByteArray location;
    bool endless = false;
    qint64 announced = -1;  // a length to announce in place of the body's own
};

}  // namespace

struct UpdatePeer::Impl {
    int listener = -1;
    quint16 port = 0;
    std::thread thread;
    // Atomic because the serving thread reads it without the mutex.
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::map<QString, Route> routes;
    // Includes requests for paths without a route, and is kept by clear().
    std::map<QString, int> counts;
    std::atomic<qint64> bodyBytes{0};
    QList<Release> releases;
    int feedStatus = 200;
    bool feedEndless = false;
    qint64 feedAnnounced = -1;

    void rebuildFeed();
    void serve(int fd);
};

// The caller holds the mutex, except in the constructor, where the serving thread does not run
// yet. Routes are added or overwritten here, not removed.
void UpdatePeer::Impl::rebuildFeed() {
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("updates"));
    int n = 0;
    for (const Release& r : releases) {
        // The position in the list keeps paths distinct when two releases share a display version:
        // the first release, shown as 1.2, gets /downloads/Orvelle-1.2-1.tar.gz.
        const QString path = QStringLiteral("/downloads/Orvelle-%1-%2.tar.gz").arg(r.displayVersion).arg(++n);
        const QByteArray archive = makeArchive(r.files);
        // The feed's length and signature come from archive while the route sends served, so
        // tampering shows only in the download.
        QByteArray served = archive;
        // Changes the middle byte and keeps the size, so the length alone does not give the change
        // away.
        if (r.serve == Serve::tampered) served[served.size() / 2] = char(served[served.size() / 2] ^ 0x5a);
        routes[path] = Route{r.serve == Serve::missing ? 404 : 200, served, r.serve == Serve::truncated, {}, r.serve == Serve::endless};
        // The .invalid top-level domain is reserved and never resolves, so a client that follows
        // the redirect finds no server.
        if (r.serve == Serve::redirected) routes[path] = Route{302, {}, false, "http://updates.example.invalid" + path.toUtf8()};
        w.writeStartElement(QStringLiteral("item"));
        w.writeAttribute(QStringLiteral("version"), r.build);
        w.writeAttribute(QStringLiteral("displayVersion"), r.displayVersion);
        if (!r.channel.isEmpty()) w.writeAttribute(QStringLiteral("channel"), r.channel);
        if (r.critical) w.writeAttribute(QStringLiteral("critical"), QStringLiteral("true"));
        if (!r.description.isEmpty()) w.writeTextElement(QStringLiteral("description"), r.description);
        w.writeStartElement(QStringLiteral("archive"));
        w.writeAttribute(QStringLiteral("url"), QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
        // A statedLength of 0 stands for the archive's real size.
        w.writeAttribute(QStringLiteral("length"), QString::number(r.statedLength != 0 ? r.statedLength : archive.size()));
        if (r.serve != Serve::unsigned_) {
            // A relabelled release is signed with the right key but for build 800, so the
            // signature fails for an item that states a different build.
            const QString signedBuild = r.serve == Serve::relabelled ? QStringLiteral("800") : r.build;
            const QByteArray signature =
                platform::ed25519::sign(testPrivateKey(), platform::UpdateFeed::signedMessage(signedBuild, archive));
            w.writeAttribute(QStringLiteral("signature"), QString::fromLatin1(signature.toBase64()));
        }
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    // The feed has its own status and length settings, so it can fail while the archives stay
    // reachable.
    routes[QStringLiteral("/app/appcast.xml")] = Route{feedStatus, xml, false, {}, feedEndless, feedAnnounced};
}

// Handles one request on the only serving thread, so other clients wait until it returns. The
// method is ignored and the caller closes the socket.
void UpdatePeer::Impl::serve(int fd) {
    QByteArray request;
    char buffer[4096];
    while (!request.contains("\r\n\r\n")) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        request.append(buffer, got);
    }
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    const QString target = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
    const QString path = target.section(u'?', 0, 0);
    Route route{404, "not found", false, {}, false};
    {
        // Copying the route under the lock keeps publish() from changing an answer in transit, and
        // keeps a slow transfer from blocking the setters.
        std::lock_guard lock(mutex);
        ++counts[path];
        if (auto it = routes.find(path); it != routes.end()) route = it->second;
    }
    const QByteArray reason = route.status == 200 ? " OK" : route.status == 302 ? " Found" : " Not Found";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(route.status) + reason + "\r\n";
    // With no length given, the body ends when the connection does, so endless filler does not
    // contradict the headers.
    if (!route.endless)
        out += "Content-Length: " + QByteArray::number(route.announced >= 0 ? route.announced : route.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    if (!route.location.isEmpty()) out += "Location: " + route.location + "\r\n";
    out += "\r\n";
    // Returns false once the client is gone. Counting only body bytes lets bodyBytesSent() show
    // how much went out before a client gave up.
    const auto send = [&](const QByteArray& bytes, bool body) {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += n;
            if (body) bodyBytes += n;
        }
        return true;
    };
    if (!send(out, false)) return;
    // A truncated body of 1000 bytes is announced as 1000, but 500 are sent before the connection
    // closes.
    if (!send(route.truncated ? route.body.left(route.body.size() / 2) : route.body, true)) return;
    if (route.announced > route.body.size()) {
        // The rest never comes: the connection stays open until the client hangs up.
        pollfd waiting{fd, POLLIN, 0};
        // Waits 50 ms at a time so that stopping is noticed soon. Further bytes from the client
        // are read and dropped; a recv of 0 or less means it hung up.
        while (!stopping && ::poll(&waiting, 1, 50) >= 0)
            if (waiting.revents && ::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
        return;
    }
    if (!route.endless) return;
    // Filler goes out in 64 KiB pieces up to 256 MiB, that is 4096 pieces, so the transfer ends
    // even for a client that sets no limit.
    const QByteArray filler(64 * 1024, 'x');
    for (qint64 sent = 0; sent < (qint64(256) << 20) && !stopping; sent += filler.size())
        if (!send(filler, true)) return;
}

UpdatePeer::UpdatePeer() : impl_(std::make_unique<Impl>()) {
    impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(impl_->listener, 16);
    socklen_t length = sizeof address;
    ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &length);
    impl_->port = ntohs(address.sin_port);
    // This first feed has no items. Built before the thread starts, it needs no lock and is there
    // for the first request.
    impl_->rebuildFeed();
    impl_->thread = std::thread([impl = impl_.get()] {
        while (!impl->stopping) {
            const int fd = ::accept4(impl->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Checked again because the destructor may have set the flag while accept4 was
            // blocked.
            if (!impl->stopping) impl->serve(fd);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    });
}

UpdatePeer::~UpdatePeer() {
    // Set before the listener is shut down, so the loop ends when accept4 wakes.
    impl_->stopping = true;
    ::shutdown(impl_->listener, SHUT_RDWR);
    ::close(impl_->listener);
    impl_->thread.join();
}

QString UpdatePeer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(impl_->port); }

// Earlier releases stay in the feed, in the order they were published.
void UpdatePeer::publish(const Release& release) {
    std::lock_guard lock(impl_->mutex);
    impl_->releases.append(release);
    impl_->rebuildFeed();
}

void UpdatePeer::clear() {
    std::lock_guard lock(impl_->mutex);
    impl_->releases.clear();
    // Needed because rebuildFeed() does not remove routes: old archives would stay downloadable.
    // Feed settings and request counts are kept.
    impl_->routes.clear();
    impl_->rebuildFeed();
}

void UpdatePeer::setFeedStatus(int status) {
    std::lock_guard lock(impl_->mutex);
    impl_->feedStatus = status;
    impl_->rebuildFeed();
}

void UpdatePeer::setFeedEndless(bool endless) {
    std::lock_guard lock(impl_->mutex);
    impl_->feedEndless = endless;
    impl_->rebuildFeed();
}

// A negative length goes back to the real one. One above the feed's size makes serve() hold the
// connection open after sending the feed.
void UpdatePeer::setFeedAnnouncedLength(qint64 length) {
    std::lock_guard lock(impl_->mutex);
    impl_->feedAnnounced = length;
    impl_->rebuildFeed();
}

// The path is given without a query, as serve() cuts the query off before counting.
int UpdatePeer::requestCount(const QString& path) const {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->counts.find(path);
    return it == impl_->counts.end() ? 0 : it->second;
}

qint64 UpdatePeer::bodyBytesSent() const { return impl_->bodyBytes; }

QByteArray UpdatePeer::testPublicKey() { return readKey("update-signing-TEST-ONLY.public"); }
QByteArray UpdatePeer::testPrivateKey() { return readKey("update-signing-TEST-ONLY.private"); }

// Packs the files into a gzip-compressed tar in memory. A manifest is generated from the listed
// paths unless the caller supplies one, which lets a test ship a manifest that does not fit the
// files.
QByteArray UpdatePeer::makeArchive(const QMap<QString, QByteArray>& listed) {
    QMap<QString, QByteArray> files = listed;
    const QString manifest = platform::InstallTree::manifestPath;
    if (!files.contains(manifest)) files.insert(manifest, platform::InstallTree::manifestFor(listed.keys()));
    // libarchive writes into this fixed buffer and reports the size in used, so the compressed
    // archive must fit in 16 MiB.
    QByteArray out(16 * 1024 * 1024, Qt::Uninitialized);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    QSet<QString> folders;
    for (auto it = files.begin(); it != files.end(); ++it) {
        // Folders first, so the tree unpacks with ordinary permissions.
        QStringList parts = it.key().split(u'/');
        parts.removeLast();
        QString folder;
        // For lib/x/y.so this yields lib, then lib/x. The set makes sure a folder shared by
        // several files is written once.
        for (const QString& part : parts) {
            folder = folder.isEmpty() ? part : folder + u'/' + part;
            if (folders.contains(folder)) continue;
            folders.insert(folder);
            archive_entry* e = archive_entry_new();
            archive_entry_set_pathname(e, folder.toUtf8().constData());
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
            archive_write_header(a, e);
            archive_entry_free(e);
        }
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, it.key().toUtf8().constData());
        archive_entry_set_filetype(e, AE_IFREG);
        // Files under bin/ are made executable, the others are not.
        archive_entry_set_perm(e, it.key().startsWith(QLatin1String("bin/")) ? 0755 : 0644);
        // The tar header carries the size, so it must be set before the header is written.
        archive_entry_set_size(e, it.value().size());
        archive_write_header(a, e);
        archive_write_data(a, it.value().constData(), size_t(it.value().size()));
        archive_entry_free(e);
    }
    // Closing flushes what the gzip filter still holds, so used is final only after it and the
    // buffer can then be cut to size.
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

}  // namespace orvelle::testing
