/*
 * Runs the model against a test control plane and checks what it shows, what it sends and in which
 * order. PreferencesService answers from one stored document or with scripted replies to PUT, and
 * Loaded adds a model that has read it. Answers arrive later, so the tests act, wait with
 * waitUntil() and then compare; spinFor() gives an unwanted request time to show up. To act during
 * a save they set gateNextReply, wait for the third request and then call release(). The last two
 * tests use PreferencesDocumentPeer to delay the document or make it fail.
 */
#include "services/PreferencesModel.h"

#include "services/testsupport/PreferencesDocumentPeer.h"
#include "services/testsupport/ServiceTestSupport.h"
#include "testing/LogCapture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include <condition_variable>
#include <utility>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::services;
using namespace orvelle::testing;
using namespace std::chrono_literals;

namespace {

// Holds names out of order, one in lower case, an origin spelled "Preset" and a learned tone among
// the presets, so both the sorting and the split in ordered() show in the result.
const QByteArray kPersona = R"({"user_id":"u","tones":[
    {"name":"Zeta","origin":"preset"},{"name":"Mine","origin":"learned"},
    {"name":"alpha","origin":"Preset"},{"name":"Beta","origin":"preset"},{"name":"Formal","origin":"preset"}]})";

// A control plane that keeps one preferences document; saves can be held back or refused.
struct PreferencesService {
    ControlPlaneFixture f;
    std::mutex mutex;
    // The tone is spelled unlike the listed Formal to exercise the matching. No setter touches x,
    // so a saved body that still holds it shows that the whole configuration was sent.
    QByteArray document = R"({"user_id":"u","config":{"tone":{"name":"formal","origin":"PRESET"},"x":1}})";
    QByteArray persona = kPersona;
    int personaStatus = 200;
    QList<HttpReply> saveReplies;  // scripted answers to PUT, else echo
    bool holdSaves = false;
    // The next scripted answer waits until release(): a save stays under way exactly as long as a test
    // needs, however slow the machine.
    bool gateNextReply = false;
    bool released = false;
    std::condition_variable releasedChanged;

    PreferencesService() {
        // Has to run on another thread than the test, or release() could not end the wait below;
        // the mutex guards the fields both sides use.
        f.server.setHandler([this](const HttpRequest& r) {
            std::unique_lock lock(mutex);
            if (r.path == "/api/v1/persona/me") return HttpReply::json(personaStatus, persona);
            if (r.method == "GET") return HttpReply::json(200, document);
            if (holdSaves) return HttpReply::never();
            if (!saveReplies.isEmpty()) {
                HttpReply reply = saveReplies.takeFirst();
                // One reply uses up the gate. Waiting gives the lock back, so release() can take
                // it; released then stays true, and a later gate on the same service would open at
                // once.
                if (std::exchange(gateNextReply, false)) releasedChanged.wait(lock, [this] { return released; });
                return reply;
            }
            // Drops the first brace of the body, so {"config":...} becomes
            // {"user_id":"u","config":...}. Scripted answers return earlier and leave the stored
            // document as it was.
            document = R"({"user_id":"u",)" + r.body.mid(1);
            return HttpReply::json(200, document);
        });
    }
    // Lets a waiting handler go even when a failed ASSERT ends the test before its own release().
    ~PreferencesService() { release(); }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        releasedChanged.notify_all();
    }
    // Leaves out the two reads, so an index here counts saves alone.
    QList<HttpRequest> saves() const {
        QList<HttpRequest> out;
        for (const auto& r : f.server.requests())
            if (r.method == "PUT") out.append(r);
        return out;
    }
};

// The service is declared first, so the model that uses its transport is built after it and
// destroyed before it. A filled configuration means the tones have been handled too, as reload()
// takes them up first, so a test can pick a tone straight away.
struct Loaded {
    PreferencesService service;
    PreferencesModel model{service.f.transport};
    Loaded() {
        model.load();
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(waitUntil([&] { return !model.preferences().config.empty(); }));
    }
};

Persona::Tone tone(const char* name, const char* origin = "preset") {
    Persona::Tone t;
    t.name = name;
    t.origin = origin;
    return t;
}

QStringList names(const QList<Persona::Tone>& tones) {
    QStringList out;
    for (const auto& t : tones) out.append(t.name);
    return out;
}

}  // namespace

// Three calls of load() make two requests, one for the tones and one for the document: the second
// call finds the reads under way, the third finds both results present.
TEST(PreferencesModel, LoadsTonesInOrderAndTheDocumentOnce) {
    PreferencesService service;
    PreferencesModel model(service.f.transport);
    EXPECT_EQ(model.toneLabel(), "Loading\u2026");
    model.load();
    model.load();
    ASSERT_TRUE(waitUntil([&] { return !model.confirmed().config.empty(); }));
    EXPECT_EQ(names(model.tones()), (QStringList{"alpha", "Beta", "Formal", "Zeta", "Mine"}));
    EXPECT_TRUE(model.hasTones());
    // The stored tone matches ignoring case in name and origin; isSelected compares exactly.
    EXPECT_EQ(model.selectedTone()->name, "Formal");
    EXPECT_EQ(model.toneLabel(), "Formal");
    EXPECT_FALSE(model.isSelected("formal"));
    EXPECT_TRUE(model.isSelected("Formal"));
    model.load();
    EXPECT_EQ(service.f.server.requestCount(), 2);
}

// A failed tone read does not hold up the document, which is still adopted, and it does not count
// as a failed save.
TEST(PreferencesModel, AFailedPersonaReadLeavesTheControlUnavailable) {
    LogCapture log;
    PreferencesService service;
    service.personaStatus = 500;
    PreferencesModel model(service.f.transport);
    model.load();
    ASSERT_TRUE(waitUntil([&] { return model.phase().kind == PreferencesModel::Phase::Kind::unavailable; }));
    EXPECT_EQ(model.toneLabel(), "Unavailable");
    EXPECT_FALSE(model.hasTones());
    EXPECT_TRUE(waitUntil([&] { return !model.confirmed().config.empty(); }));
    EXPECT_TRUE(log.contains("VoiceNetworking.preferences", "tones could not be read — the control stays disabled"));
    // The phase is no longer idle and the document is there, so this call asks for nothing and the
    // phase stays as it is.
    model.load();
    spinFor(50ms);
    EXPECT_EQ(model.phase().kind, PreferencesModel::Phase::Kind::unavailable);
    EXPECT_FALSE(model.saveFailed());
}

TEST(PreferencesModel, ATonePickSavesTheWholeConfiguration) {
    Loaded l;
    l.model.selectTone(tone("Formal"));  // already selected, not marked default
    // Gives a save time to reach the server, since its absence cannot be waited for as a
    // condition.
    spinFor(50ms);
    EXPECT_TRUE(l.service.saves().isEmpty());
    l.model.selectTone(tone("Mine", "learned"));
    EXPECT_EQ(l.model.toneLabel(), "Mine");  // at once
    ASSERT_TRUE(waitUntil([&] { return !l.model.hasPendingSave(); }));
    ASSERT_EQ(l.service.saves().size(), 1);
    EXPECT_EQ(l.service.saves()[0].body, R"({"config":{"tone":{"name":"Mine","origin":"learned"},"x":1}})");
    // Nothing changed while the save ran, so the answer replaced both copies.
    EXPECT_EQ(l.model.confirmed(), l.model.preferences());
}

// The name is the same, but the stored entry carries default:true, so selectTone() does not return
// early and the body goes out without the mark.
TEST(PreferencesModel, PickingTheSelectedToneAgainDropsItsDefaultMark) {
    PreferencesService service;
    service.document = R"({"user_id":"u","config":{"tone":{"name":"Formal","origin":"preset","default":true}}})";
    PreferencesModel model(service.f.transport);
    model.load();
    ASSERT_TRUE(waitUntil([&] { return model.hasTones() && !model.confirmed().config.empty(); }));
    model.selectTone(tone("Formal"));
    ASSERT_TRUE(waitUntil([&] { return service.saves().size() == 1 && !model.hasPendingSave(); }));
    EXPECT_EQ(service.saves()[0].body, R"({"config":{"tone":{"name":"Formal","origin":"preset"}}})");
}

// The answer to the first save says Beta while the model already shows Zeta. It may update
// confirmed_ but not preferences_, and the second save then brings both to Zeta.
TEST(PreferencesModel, AChangeMadeDuringASaveIsKeptAndSentNext) {
    Loaded l;
    HttpReply slow = HttpReply::json(200, R"({"user_id":"u","config":{"tone":{"name":"Beta","origin":"preset"},"x":1}})");
    l.service.saveReplies.append(slow);
    l.service.gateNextReply = true;
    l.model.selectTone(tone("Beta"));
    // Two reads came before, so the third request is the save, now held at the gate.
    ASSERT_TRUE(waitUntil([&] { return l.service.f.server.requestCount() >= 3; }));
    l.model.selectTone(tone("Zeta"));
    spinFor(50ms);
    EXPECT_EQ(l.service.saves().size(), 1);  // the second waits for the first answer
    l.service.release();
    ASSERT_TRUE(waitUntil([&] { return l.service.saves().size() == 2 && !l.model.hasPendingSave(); }));
    EXPECT_EQ(l.service.saves()[1].body, R"({"config":{"tone":{"name":"Zeta","origin":"preset"},"x":1}})");
    EXPECT_EQ(l.model.toneLabel(), "Zeta");
    EXPECT_EQ(l.model.confirmed().tone()->name, "Zeta");
}

// Follows one change through failure and retry: Beta is withdrawn to Formal, kept as the failed
// attempt, and sent again with the same body. The single scripted 401 is used up by then, so the
// retry gets the echo and succeeds.
TEST(PreferencesModel, AFailedSaveRestoresTheConfirmedDocumentAndCanBeRetried) {
    LogCapture log;
    Loaded l;
    l.service.saveReplies.append(HttpReply::json(401, "{}"));  // no newer token: expired
    l.model.selectTone(tone("Beta"));
    ASSERT_TRUE(waitUntil([&] { return l.model.saveFailed(); }));
    EXPECT_EQ(l.model.toneLabel(), "Formal");
    EXPECT_EQ(l.model.saveFailureMessage(), "Your session expired. Sign in again to change your settings.");
    EXPECT_TRUE(log.contains("VoiceNetworking.preferences", "preferences write failed: <private>"));
    ASSERT_TRUE(l.model.failedAttempt().has_value());
    l.model.retrySave();
    // The flag goes down when the retry starts, before its answer; the attempt itself is forgotten
    // only once the save has succeeded.
    EXPECT_FALSE(l.model.saveFailed());
    ASSERT_TRUE(waitUntil([&] { return l.service.saves().size() == 2 && !l.model.hasPendingSave(); }));
    EXPECT_EQ(l.service.saves()[0].body, l.service.saves()[1].body);
    EXPECT_EQ(l.model.toneLabel(), "Beta");
    EXPECT_FALSE(l.model.failedAttempt().has_value());
}

// Covers the three sources of the text: the service's detail, a fixed wording when that detail is
// blank, and the general message. The reply with status 200 fails as well, because its config is a
// string and cannot be decoded.
TEST(PreferencesModel, SaveFailureTexts) {
    struct Case {
        HttpReply reply;
        QString text;
    };
    const QList<Case> cases = {
        {HttpReply::json(409, R"({"detail":"Another save is running."})"), "Another save is running."},
        {HttpReply::json(409, R"({"detail":"   "})"), "That is already in progress."},
        {HttpReply::json(400, R"({"detail":" \n "})"), "That tool is not supported."},
        {HttpReply::json(200, R"({"config":"nope"})"), "The settings service had a problem. Your change was not saved."},
        {HttpReply::json(500, "{}"), "The settings service had a problem. Your change was not saved."},
        {HttpReply::json(503, R"({"detail":"Maintenance until noon."})"), "Maintenance until noon."},
        {HttpReply::json(429, "{}"), "The settings service had a problem. Your change was not saved."},
    };
    // A new service and model for every reply, so no message or flag of an earlier case can
    // satisfy the checks.
    for (const Case& c : cases) {
        Loaded l;
        l.service.saveReplies.append(c.reply);
        l.model.selectTone(tone("Beta"));
        ASSERT_TRUE(waitUntil([&] { return l.model.saveFailed(); }));
        EXPECT_EQ(l.model.saveFailureMessage(), c.text);
    }
}

// Polish changes while the save of Beta is held, so the configuration no longer equals the one
// sent and the 500 causes no rollback. The queued save then carries both changes.
TEST(PreferencesModel, AFailureDoesNotUndoANewerChange) {
    Loaded l;
    l.service.saveReplies.append(HttpReply::json(500, "{}"));
    l.service.gateNextReply = true;
    l.model.selectTone(tone("Beta"));
    ASSERT_TRUE(waitUntil([&] { return l.service.f.server.requestCount() >= 3; }));
    l.model.setPolish(false);
    l.service.release();
    ASSERT_TRUE(waitUntil([&] { return l.service.saves().size() == 2 && !l.model.hasPendingSave(); }));
    // The first save failed, but the newer document (Beta and polish off) went out next and was confirmed.
    EXPECT_EQ(l.service.saves()[1].body, R"({"config":{"polish":false,"tone":{"name":"Beta","origin":"preset"},"x":1}})");
    // The first failure did raise the flag; the success of the second save took it down again.
    EXPECT_FALSE(l.model.saveFailed());
    EXPECT_FALSE(l.model.polish());
}

// Only languages is stored at first, so language() and polish() answer with their fallbacks, which
// are not written to the service by being read.
TEST(PreferencesModel, LanguageSettingsSaveOnlyWhenTheyChange) {
    PreferencesService service;
    service.document = R"({"user_id":"u","config":{"languages":["en"]}})";
    PreferencesModel model(service.f.transport);
    model.load();
    ASSERT_TRUE(waitUntil([&] { return !model.confirmed().config.empty(); }));
    EXPECT_EQ(model.language(), "en-US");
    EXPECT_TRUE(model.polish());
    model.setLanguageSettings({{"en"}, {}, {"en"}, "en", false});  // equal to the view with its defaults
    spinFor(50ms);
    EXPECT_TRUE(service.saves().isEmpty());
    model.setLanguageSettings({{"en"}, {{"en", "casual"}}, {"en"}, "en", false});
    ASSERT_TRUE(waitUntil([&] { return service.saves().size() == 1 && !model.hasPendingSave(); }));
    const QJsonObject config = service.saves()[0].json()["config"].toObject();
    // One stored entry has become five: setting the language settings writes the whole group,
    // including the values that were only defaults before.
    EXPECT_EQ(config.size(), 5);
    EXPECT_EQ(config["language_styles"].toObject()["en"].toString(), "casual");
}

// Resets with one save held at the server and another queued behind it, then lets the first answer
// come in. Neither may leave a trace in the emptied model.
TEST(PreferencesModel, ResetForgetsTheAccountAndItsPendingSaves) {
    Loaded l;
    HttpReply slow = HttpReply::json(200, R"({"user_id":"u","config":{"tone":{"name":"Beta","origin":"preset"}}})");
    l.service.saveReplies.append(slow);
    l.service.gateNextReply = true;
    int savesAnswered = 0;
    // The model gives no sign when it drops an answer, so the test counts finished PUT replies at
    // the network manager to know that it has arrived.
    QObject::connect(&l.service.f.session, &QNetworkAccessManager::finished, [&](QNetworkReply* reply) {
        savesAnswered += reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "PUT";
    });
    l.model.selectTone(tone("Beta"));
    ASSERT_TRUE(waitUntil([&] { return l.service.f.server.requestCount() >= 3; }));
    l.model.selectTone(tone("Zeta"));
    l.model.reset();
    EXPECT_EQ(l.model.phase(), PreferencesModel::Phase::idle());
    EXPECT_TRUE(l.model.preferences().config.empty());
    EXPECT_FALSE(l.model.hasPendingSave());
    l.service.release();
    ASSERT_TRUE(waitUntil([&] { return savesAnswered == 1; }));
    // The reply has finished, but its way through the event loop to the model may take a few more
    // turns.
    spinFor(20ms);
    // The answer for the old account is dropped, and the queued save never goes out.
    EXPECT_TRUE(l.model.preferences().config.empty());
    EXPECT_TRUE(l.model.confirmed().config.empty());
    EXPECT_EQ(l.service.saves().size(), 1);
    // The phase is idle again, so this reads tones and document anew under the raised generation.
    // The scripted answer never changed the stored document, so there is one to find.
    l.model.load();  // the next account loads afresh
    EXPECT_TRUE(waitUntil([&] { return l.model.hasTones() && !l.model.confirmed().config.empty(); }));
}

namespace {

// A document with entries of every sort, one of them unknown to this program.
const QByteArray kStored = R"({"tone":{"name":"Casual","origin":"preset","default":true},"languages":["en-US"],)"
                           R"("language_styles":{"en-US":"neutral"},"translate_targets":["en"],"translate_to":"en",)"
                           R"("translate_on":false,"language":"en-US","polish":true,"x-future":{"a":[1,2]}})";

// Gives the stored configuration with one entry replaced, as compact JSON. QJsonObject keeps its
// keys sorted, so the text does not follow the order written in kStored.
QByteArray storedWith(const char* key, const QJsonValue& value) {
    QJsonObject o = QJsonDocument::fromJson(kStored).object();
    o.insert(QString::fromLatin1(key), value);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

// The tones answer first; a change made before the document arrives is not sent on its own over an empty
// configuration but laid over the document once it is here.
TEST(PreferencesModel, NothingIsSavedBeforeTheDocumentAndAnEarlyChangeLandsOnIt) {
    ControlPlaneFixture cp;
    PreferencesDocumentPeer peer(cp.server, kStored);
    // Opens a window in which the tones are loaded and the document is still on its way.
    peer.delayDocument(300ms);
    PreferencesModel model(cp.transport);
    model.load();
    ASSERT_TRUE(waitUntil([&] { return model.hasTones(); }));
    // Makes sure the change below really falls into that window; otherwise the test would pass as
    // an ordinary save.
    ASSERT_TRUE(model.confirmed().config.empty());
    model.setPolish(false);
    EXPECT_FALSE(model.polish());  // shown at once
    EXPECT_TRUE(model.hasPendingSave());
    EXPECT_TRUE(peer.saves().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !model.hasPendingSave(); }));
    EXPECT_EQ(peer.saves().size(), 1);
    // Everything but polish is as stored, x-future included. A save sent from the model's empty
    // configuration would have left polish alone.
    EXPECT_EQ(peer.storedConfig(), storedWith("polish", false));
    EXPECT_TRUE(peer.violations().isEmpty());
    EXPECT_EQ(model.selectedTone()->name, "Casual");
}

// A document that could not be read is read again before anything is saved; when that fails too, the
// change is withdrawn as a failed save and nothing is sent.
TEST(PreferencesModel, AnUnreadDocumentIsReadAgainBeforeASave) {
    ControlPlaneFixture cp;
    PreferencesDocumentPeer peer(cp.server, kStored);
    // The two failures are used up by the read in load() and the one setPolish() starts, so the
    // read that retrySave() causes is the first to succeed.
    peer.failDocument(500, 2);
    PreferencesModel model(cp.transport);
    model.load();
    ASSERT_TRUE(waitUntil([&] { return model.hasTones() && cp.server.requestCount() == 2; }));
    // Lets the first failure reach the model. Were it still on its way, setPolish() would join
    // that read, and the second failure would be left for the retry.
    spinFor(20ms);
    model.setPolish(false);
    ASSERT_TRUE(waitUntil([&] { return model.saveFailed(); }));
    // The withdrawal went back to an empty confirmed document, so this is the fallback of polish()
    // and not the stored entry.
    EXPECT_TRUE(model.polish());
    EXPECT_EQ(model.saveFailureMessage(), "The settings service had a problem. Your change was not saved.");
    EXPECT_TRUE(peer.saves().isEmpty());
    EXPECT_FALSE(model.hasPendingSave());

    model.retrySave();
    // Both conditions are needed: without a save at the peer, a pending state that ended in
    // another failure would pass as well.
    ASSERT_TRUE(waitUntil([&] { return !model.hasPendingSave() && !peer.saves().isEmpty(); }));
    EXPECT_EQ(peer.storedConfig(), storedWith("polish", false));
    EXPECT_FALSE(model.saveFailed());
    EXPECT_TRUE(peer.violations().isEmpty());
}
