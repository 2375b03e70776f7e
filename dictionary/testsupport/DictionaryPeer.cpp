/*
 * Answers dictionary requests from an in-memory word list, with replies a test can script. The
 * constructor installs handle() on the server; it sorts requests by method and path, passes
 * listings to list(), and does adding and deleting itself. Scripted replies are looked at before
 * the words, so a refused add or delete leaves the list as it was. One mutex guards all of this
 * state, so a test may change it while a request is being answered.
 */
#include "dictionary/testsupport/DictionaryPeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace orvelle::testing {

namespace {
const QString kDictionaryPath = QStringLiteral("/api/v1/dictionary");
}

// The handler captures this, so the peer must stay at its address until the destructor replaces
// the handler.
DictionaryPeer::DictionaryPeer(LoopbackHttpServer& server) : server_(server) {
    server.setHandler([this](const HttpRequest& r) { return handle(r); });
}

DictionaryPeer::~DictionaryPeer() { server_.setHandler({}); }

void DictionaryPeer::setWords(QList<Word> words) {
    std::lock_guard lock(mutex_);
    words_ = std::move(words);
}

QList<DictionaryPeer::Word> DictionaryPeer::words() const {
    std::lock_guard lock(mutex_);
    return words_;
}

// Four digits make text order equal number order: "word 0009" sorts before "word 0010". Numbering
// starts at 0 on each call, and the use counts cycle through 0 to 16.
void DictionaryPeer::fill(int n) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < n; ++i) {
        Word w;
        w.id = QStringLiteral("g%1").arg(i);
        w.word = QStringLiteral("word %1").arg(i, 4, 10, QChar(u'0'));
        w.timesUsed = i % 17;
        words_.append(w);
    }
}

// Status 0 ends the script by setting the count to 0. No lock is taken here, because
// answerListings takes the same non-recursive mutex.
void DictionaryPeer::failListings(int status, int count) {
    if (status == 0) return answerListings(HttpReply(), 0);
    answerListings(status < 0 ? HttpReply::drop() : HttpReply::json(status, "{}"), count);
}

void DictionaryPeer::answerListings(HttpReply reply, int count) {
    std::lock_guard lock(mutex_);
    failReply_ = std::move(reply);
    failCount_ = count;
}

void DictionaryPeer::refuseDelete(const QString& id, int status) {
    std::lock_guard lock(mutex_);
    refusals_[id] = status;
}

void DictionaryPeer::failAdds(int status) {
    std::lock_guard lock(mutex_);
    addStatus_ = status;
}

void DictionaryPeer::delayListings(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    listDelay_ = delay;
}

void DictionaryPeer::ignoreLimit(bool ignore) {
    std::lock_guard lock(mutex_);
    ignoreLimit_ = ignore;
}

int DictionaryPeer::listings() const {
    std::lock_guard lock(mutex_);
    return listings_;
}

QJsonObject DictionaryPeer::toJson(const Word& w) {
    QJsonObject o{{"id", w.id},         {"word", w.word},           {"kind", w.kind},
                  {"source", w.source}, {"times_used", w.timesUsed}, {"sent_to_speech_model", true}};
    // An unset optional leaves its key out; it is not sent as null.
    if (w.replacement) o["replacement"] = *w.replacement;
    if (w.heardAs) o["heard_as"] = *w.heardAs;
    if (w.lastUsedAt) o["last_used_at"] = *w.lastUsedAt;
    return o;
}

HttpReply DictionaryPeer::handle(const HttpRequest& request) {
    // Held for the whole request, including list(), which therefore must not lock again.
    std::lock_guard lock(mutex_);
    if (request.method == "GET" && request.path == kDictionaryPath) return list(request);
    if (request.method == "POST" && request.path == kDictionaryPath) {
        if (addStatus_) return HttpReply::json(addStatus_, "{}");
        const QJsonObject body = request.json().object();
        Word w;
        w.id = QStringLiteral("n%1").arg(nextId_++);
        w.word = body.value("word").toString();
        if (body.contains("kind")) w.kind = body.value("kind").toString();
        if (body.contains("replacement")) w.replacement = body.value("replacement").toString();
        // A heard form marks the word as learned from dictation. Its kind becomes "jargon" unless
        // the body names one: heard_as with kind "word" stays "word".
        if (body.contains("heard_as")) {
            w.heardAs = body.value("heard_as").toString();
            w.source = QStringLiteral("dictation");
            if (!body.contains("kind")) w.kind = QStringLiteral("jargon");
        }
        // The newest word comes first in an unsorted listing, so adding between two pages shifts
        // later offsets by one.
        words_.prepend(w);
        return HttpReply::json(201, QJsonDocument(toJson(w)).toJson(QJsonDocument::Compact));
    }
    if (request.method == "DELETE" && request.path.startsWith(kDictionaryPath + u'/')) {
        // The id is what follows the slash, decoded: "/api/v1/dictionary/a%20b" deletes "a b".
        const QString id = QUrl::fromPercentEncoding(request.path.mid(kDictionaryPath.size() + 1).toUtf8());
        if (refusals_.contains(id)) return HttpReply::json(refusals_.value(id), "{}");
        const auto removed = words_.removeIf([&](const Word& w) { return w.id == id; });
        return removed ? HttpReply::json(200, "{}") : HttpReply::json(404, "{}");
    }
    return HttpReply::json(404, "{}");
}

HttpReply DictionaryPeer::list(const HttpRequest& request) {
    // Counted before the scripted reply, so listings() includes failed ones.
    ++listings_;
    if (failCount_ != 0 && failReply_) {
        // A negative count is not decremented and so never runs out; 2 gives two scripted replies,
        // then normal ones.
        if (failCount_ > 0) --failCount_;
        return *failReply_;
    }
    const QUrlQuery query(request.query);
    const QString kind = query.queryItemValue("kind", QUrl::FullyDecoded);
    const QString source = query.queryItemValue("source", QUrl::FullyDecoded);
    // The size of the whole list is at least that of any filtered result, so one page reaches the
    // end. The cursor still applies.
    const int limit = ignoreLimit_ ? int(words_.size()) : query.queryItemValue("limit").toInt();
    const int offset = query.queryItemValue("cursor").toInt();
    QList<Word> matching;
    for (const Word& w : words_)
        if ((kind.isEmpty() || w.kind == kind) && (source.isEmpty() || w.source == source)) matching.append(w);
    if (query.queryItemValue("sort") == u"word") {
        std::stable_sort(matching.begin(), matching.end(), [](const Word& a, const Word& b) { return a.word < b.word; });
        if (query.queryItemValue("order") == u"desc") std::reverse(matching.begin(), matching.end());
    }
    QJsonArray page;
    for (int i = offset; i < std::min<int>(offset + limit, matching.size()); ++i) page.append(toJson(matching[i]));
    QJsonObject answer{{"words", page}, {"total", matching.size()}};
    // With 120 matches and a limit of 50 the cursors are "50" and "100"; the third page ends at
    // 120 and carries none.
    if (offset + limit < matching.size()) answer["next_cursor"] = QString::number(offset + limit);
    HttpReply reply = HttpReply::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
    reply.delay = listDelay_;
    return reply;
}

}  // namespace orvelle::testing
