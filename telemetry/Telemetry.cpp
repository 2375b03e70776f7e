/*
 * Passes events, identity and shared properties to an analytics client that exists only after a
 * successful start. During a hold, events, base changes, sign-ins and resets wait as closures in
 * one queue, and the release replays them in call order, so an event stays on its side of a
 * sign-in. The private methods do the actual work and drop it when there is no client. signedIn_
 * gates profile updates, while the last base and campaign are remembered so that a reset can
 * register them again.
 */
#include "telemetry/Telemetry.h"

#include "core/Text.h"
#include "core/UserDefaults.h"
#include "telemetry/AnalyticsDeployment.h"

#include <cmath>

namespace orvelle::telemetry {

namespace {

// Cleared with every base: properties an older build registered that this one no longer sends.
const QStringList keysClearedWithBase = {"os", "source", "auth_method", "mic_access", "accessibility_access",
                                         "shortcut_key", "default_tone", "connected_apps"};

void registerProperties(platform::AnalyticsClient& client, const TelemetryProperties& properties) {
    client.registerSuperProperties(Telemetry::clientProperties(properties));
}

}  // namespace

// Returns the number of the new hold, or nothing if one is already running, so a second hold
// neither extends nor replaces the first.
std::optional<qint64> CallHold::begin() {
    if (holding_) return std::nullopt;
    holding_ = true;
    return ++generation_;
}

void CallHold::release() {
    if (!holding_) return;
    holding_ = false;
    // Starting and releasing both advance the number, so a timer from an earlier hold no longer
    // matches. The first hold is 1 when generation_ starts at 0, its release makes 2, the next
    // hold is 3, and a late timer for 1 does nothing.
    ++generation_;
    // The queue is taken out, and holding_ is already false, before the actions run. An action
    // that tracks again therefore sends directly, and one that starts a new hold fills a new queue
    // instead of the list being walked.
    auto actions = std::move(queue_);
    queue_.clear();
    for (auto& action : actions) action();
}

TelemetryProperties TelemetryIdentity::deviceProperties(const QString& id) {
    return {{"distinct_id", TelemetryValue::string(QStringLiteral("$device:") + id)},
            {"$device_id", TelemetryValue::string(id)}};
}

// Checks characters only, ASCII letters, digits and hyphens, so an empty id passes; the length
// rule is in isUsableWebDeviceID.
bool TelemetryIdentity::isValidWebDeviceID(const QString& id) {
    for (QChar c : id) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
        if (!ok) return false;
    }
    return true;
}

bool TelemetryIdentity::isUsableWebDeviceID(const QString& id) {
    const qsizetype n = text::characterCount(id);
    return n >= 8 && n <= 80 && isValidWebDeviceID(id);
}

// Ends the anonymous phase for good on these defaults. The device properties are taken off before
// the client is told the user, and the everSignedIn flag makes later web device ids be ignored,
// even after a reset. An unknown internal state removes the property, so a previous user's value
// does not linger.
void TelemetryIdentity::identify(platform::AnalyticsClient& client, const QString& userID,
                                 std::optional<bool> internal) const {
    client.unregisterSuperProperty(QStringLiteral("distinct_id"));
    client.unregisterSuperProperty(QStringLiteral("$device_id"));
    defaults_.setBoolean(everSignedInKey, true);
    defaults_.remove(webDeviceIDKey);
    client.identify(userID);
    if (internal) client.registerSuperProperties({{QStringLiteral("is_internal"), *internal}});
    else client.unregisterSuperProperty(QStringLiteral("is_internal"));
}

void TelemetryIdentity::applyStoredWebDeviceID(platform::AnalyticsClient& client) const {
    if (defaults_.boolean(everSignedInKey)) return;
    // The stored value is checked again for type and form, since the defaults can hold something
    // setWebDeviceID did not write.
    const auto v = defaults_.object(webDeviceIDKey);
    if (!v || v->typeId() != QMetaType::QString) return;
    const QString id = v->toString();
    if (isUsableWebDeviceID(id)) registerProperties(client, deviceProperties(id));
}

Telemetry::Telemetry(Clock& clock, UserDefaults& defaults, ClientFactory makeClient, QObject* parent)
    : QObject(parent), clock_(clock), defaults_(defaults), makeClient_(std::move(makeClient)), identity_(defaults) {}

void Telemetry::start(const QString& token) {
    // A client is made once; later calls do nothing. An empty token or a factory that returns null
    // leaves telemetry off, and a later call may try again.
    if (client_ || token.isEmpty() || !makeClient_) return;
    auto client = makeClient_(token);
    if (!client) return;
    client->setUseIPAddressForGeolocation(false);
    client_ = std::move(client);
    // The guard above keeps client_ from being replaced, so this pointer and the one held by the
    // object stay the same.
    platform::AnalyticsClient* c = client_.get();
    // The timer asks the client alone: it neither releases a hold nor looks at this object's state.
    flushTimer_ = clock_.every(flushTimerInterval, this, [c] { c->flush(); });
}

void Telemetry::track(const TelemetryEvent& event) {
    if (!hold_.holding()) {
        send(event, std::nullopt);
        return;
    }
    // Taken now because the closure runs later; the event then carries the time it happened and
    // not the time of the release.
    const QDateTime d = clock_.wallNow();
    hold_.enqueue([this, event, d] { send(event, d); });
}

void Telemetry::trackAt(const TelemetryEvent& event, const QDateTime& at) { trackAt(event, at, clock_.wallNow()); }

// Sends an event under a given past time unless it is too old. An age equal to the maximum is
// already dropped, while a time ahead of now gives a negative age and passes. Age is judged here,
// so waiting in a hold does not make an event expire.
void Telemetry::trackAt(const TelemetryEvent& event, const QDateTime& at, const QDateTime& now) {
    if (!at.isValid() || !now.isValid()) return;
    const double age = double(at.msecsTo(now)) / 1000.0;
    if (!(age < maximumEventAgeSeconds)) return;
    if (hold_.holding()) hold_.enqueue([this, event, at] { send(event, at); });
    else send(event, at);
}

void Telemetry::flush() {
    // Held events must reach the client first, or its flush would leave them behind.
    hold_.release();
    if (client_) client_->flush();
}

void Telemetry::hold(Duration duration) {
    const auto generation = hold_.begin();
    if (!generation) return;
    const qint64 g = *generation;
    holdTimer_ = clock_.after(duration, this, [this, g] {
        // The hold may have been released early and another begun; only the hold this timer was
        // set for is ended by it.
        if (hold_.generation() == g) hold_.release();
    });
}

void Telemetry::releaseHold() { hold_.release(); }

void Telemetry::send(const TelemetryEvent& event, const std::optional<QDateTime>& at) {
    if (!client_) return;
    // Registered before the track call so that this event already carries them.
    if (auto supers = event.superProperties()) registerProperties(*client_, *supers);
    // Until a base has been applied, events are described as coming from the desktop platform.
    const TelemetryPlatform platform = lastBase_ ? lastBase_->platform : TelemetryPlatform::desktop;
    platform::AnalyticsProperties properties = clientProperties(event.properties(platform));
    if (at) properties.insert(QStringLiteral("time"), qint64(at->toMSecsSinceEpoch()));
    if (auto key = event.dedupeKey()) properties.insert(QStringLiteral("$insert_id"), *key);
    client_->track(event.name(), properties);
    // Skipped while signed out, so profile changes are not written for an anonymous user; the
    // event itself is still sent.
    if (signedIn_) applyProfileUpdates(event.profileUpdates(), client_->people());
    if (event.flushesAtOnce()) client_->flush();
}

platform::AnalyticsValue Telemetry::clientValue(const TelemetryValue& value) {
    return std::visit([](const auto& v) { return platform::AnalyticsValue(v); }, value.value);
}

platform::AnalyticsProperties Telemetry::clientProperties(const TelemetryProperties& properties) {
    platform::AnalyticsProperties out;
    for (auto it = properties.begin(); it != properties.end(); ++it) out.insert(it.key(), clientValue(it.value()));
    return out;
}

// The payload's type follows from the kind: a TelemetryValue for set and setOnce, a double for
// increment, a string for unionWith and remove. A mismatched pair makes std::get throw.
void Telemetry::applyProfileUpdates(const QList<ProfileUpdate>& updates, platform::AnalyticsPeople& people) {
    for (const ProfileUpdate& u : updates) {
        switch (u.kind) {
        case ProfileUpdate::Kind::set: people.set(u.key, clientValue(std::get<TelemetryValue>(u.payload))); break;
        case ProfileUpdate::Kind::setOnce:
            people.setOnce({{u.key, clientValue(std::get<TelemetryValue>(u.payload))}});
            break;
        case ProfileUpdate::Kind::increment: people.increment(u.key, std::get<double>(u.payload)); break;
        case ProfileUpdate::Kind::unionWith: people.unionWith(u.key, {std::get<QString>(u.payload)}); break;
        case ProfileUpdate::Kind::remove: people.remove(u.key, std::get<QString>(u.payload)); break;
        }
    }
}

void Telemetry::setBase(const TelemetryBase& base) {
    if (hold_.holding()) hold_.enqueue([this, base] { applyBase(base); });
    else applyBase(base);
}

void Telemetry::applyBase(const TelemetryBase& base) {
    // Without a client the base is not remembered either, so it has to be set after start; a
    // campaign, by contrast, is kept.
    if (!client_) return;
    lastBase_ = base;
    for (const QString& key : keysClearedWithBase) client_->unregisterSuperProperty(key);
    registerProperties(*client_, base.superProperties());
    // Campaign and device properties go on after the base, so on a shared key theirs is the later
    // registration.
    registerProperties(*client_, lastCampaign_.superProperties());
    identity_.applyStoredWebDeviceID(*client_);
}

// Acts at once, even during a hold. The labels are stored before the client check, so a campaign
// set before start is registered by the first applyBase.
void Telemetry::setCampaign(const TelemetryCampaign& campaign) {
    lastCampaign_ = campaign;
    if (!client_) return;
    // Labels the new campaign lacks are removed, so values of two campaigns do not mix.
    for (const QString& key : TelemetryCampaign::keys)
        if (!campaign.labels.contains(key)) client_->unregisterSuperProperty(key);
    registerProperties(*client_, campaign.superProperties());
    if (signedIn_ && !campaign.labels.isEmpty())
        client_->people().setOnce(clientProperties(campaign.initialProperties()));
}

// Accepts an id only while nobody has ever signed in on these defaults. It is stored even without
// a client, and applyBase registers it later.
void Telemetry::setWebDeviceID(const QString& id) {
    if (signedIn_ || defaults_.boolean(TelemetryIdentity::everSignedInKey)) return;
    if (!TelemetryIdentity::isUsableWebDeviceID(id)) return;
    defaults_.setString(TelemetryIdentity::webDeviceIDKey, id);
    if (client_) registerProperties(*client_, TelemetryIdentity::deviceProperties(id));
}

void Telemetry::identify(const QString& userID, std::optional<bool> internal) {
    if (hold_.holding()) hold_.enqueue([this, userID, internal] { identifyNow(userID, internal); });
    else identifyNow(userID, internal);
}

// The client learns the user before any profile call, so the field removal and the campaign's
// first values go to that user. A campaign set while signed out reaches the profile here.
void Telemetry::identifyNow(const QString& userID, std::optional<bool> internal) {
    if (!client_ || userID.isEmpty()) return;
    identity_.identify(*client_, userID, internal);
    signedIn_ = true;
    removeIdentifyingFields(userID);
    client_->registerSuperProperties({{QStringLiteral("is_logged_in"), true}});
    if (!lastCampaign_.labels.isEmpty()) client_->people().setOnce(clientProperties(lastCampaign_.initialProperties()));
}

void Telemetry::removeIdentifyingFields(const QString& userID) {
    // One flag per user id: the removal is requested once for each user on these defaults, not at
    // every sign-in.
    const QString key = QStringLiteral("telemetry.identifyingFieldsRemoved.") + userID;
    if (defaults_.boolean(key)) return;
    client_->people().unset({QStringLiteral("$email"), QStringLiteral("$name")});
    defaults_.setBoolean(key, true);
}

void Telemetry::reset() {
    if (hold_.holding()) hold_.enqueue([this] { resetNow(); });
    else resetNow();
}

void Telemetry::resetNow() {
    if (!client_) return;
    // Flushed before the reset, so that events already handed over go out under the user they
    // belong to.
    client_->flush();
    client_->reset();
    signedIn_ = false;
    if (lastBase_) {
        // A changed copy; lastBase_ keeps what was last set. Without a base, the logged-out mark
        // still comes from the separate registration below.
        TelemetryBase loggedOut = *lastBase_;
        loggedOut.isLoggedIn = false;
        registerProperties(*client_, loggedOut.superProperties());
    }
    client_->registerSuperProperties({{QStringLiteral("is_logged_in"), false}});
    registerProperties(*client_, lastCampaign_.superProperties());
}

QStringList Telemetry::organisationDomains() { return analyticsOrganisationDomains(); }

std::optional<bool> Telemetry::isInternal(const QString& email) { return isInternal(email, organisationDomains()); }

// Tells whether the email's domain is one of the given ones or lies below one. With "b.c" listed,
// "b.c" and "a.b.c" match, but "ab.c" does not, because the suffix is tested with its dot. No
// value means the domain could not be read, which identify treats differently from false.
std::optional<bool> Telemetry::isInternal(const QString& email, const QStringList& domains) {
    const qsizetype at = email.lastIndexOf(u'@');
    if (at < 0) return std::nullopt;
    QString domain = email.mid(at + 1);
    // Spaces and tabs only: a line break is not trimmed.
    auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype b = 0, e = domain.size();
    while (b < e && blank(domain[b])) ++b;
    while (e > b && blank(domain[e - 1])) --e;
    // Only the email's side is lowercased and loses its trailing dots, so "B.C." becomes "b.c";
    // the listed domains are compared as given and must already have that form.
    domain = text::lowercased(domain.mid(b, e - b));
    while (domain.endsWith(u'.')) domain.chop(1);
    if (domain.isEmpty()) return std::nullopt;
    for (const QString& d : domains)
        if (domain == d || domain.endsWith(u'.' + d)) return true;
    return false;
}

}  // namespace orvelle::telemetry
