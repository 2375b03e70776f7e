#pragma once

#include "testing/LoopbackHttpServer.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <mutex>

namespace orvelle::testing {

// The dictionary resource of the control plane, kept in memory behind a loopback server: paged listing
// (with kind and source filters and the word sort), adding, deleting. Scripted failures on top.
class DictionaryPeer {
public:
    struct Word {
        QString id;
        QString word;
        QString kind = QStringLiteral("word");
        QString source = QStringLiteral("user");
        std::optional<QString> replacement;
        std::optional<QString> heardAs;
        qint64 timesUsed = 0;
        std::optional<QString> lastUsedAt;

        static Word make(QString id, QString word, QString kind = QStringLiteral("word"),
                         QString source = QStringLiteral("user")) {
            Word w;
            w.id = std::move(id);
            w.word = std::move(word);
            w.kind = std::move(kind);
            w.source = std::move(source);
            return w;
        }
    };

    explicit DictionaryPeer(LoopbackHttpServer& server);
    // The server outlives the peer in a fixture: it must stop calling into it.
    ~DictionaryPeer();

    void setWords(QList<Word> words);
    QList<Word> words() const;
    // Adds n generated words "word 0001"… after the others.
    void fill(int n);

    // The status the next `count` listings answer with (then normal again); count < 0 means for ever;
    // a status < 0 drops the connection instead.
    void failListings(int status, int count = -1);
    // The next `count` listings answer with `reply` instead; count < 0 means for ever.
    void answerListings(HttpReply reply, int count = -1);
    // Deleting these ids answers with `status`.
    void refuseDelete(const QString& id, int status = 500);
    // Adding answers with `status`.
    void failAdds(int status);
    // A listing waits this long before answering.
    void delayListings(std::chrono::milliseconds delay);
    // Listings answer with every matching word in one page, whatever the request asked for.
    void ignoreLimit(bool ignore);

    int listings() const;

private:
    HttpReply handle(const HttpRequest& request);
    HttpReply list(const HttpRequest& request);
    static QJsonObject toJson(const Word& w);

    LoopbackHttpServer& server_;
    mutable std::mutex mutex_;
    QList<Word> words_;
    int nextId_ = 1;
    std::optional<HttpReply> failReply_;
    int failCount_ = 0;
    QHash<QString, int> refusals_;
    int addStatus_ = 0;
    std::chrono::milliseconds listDelay_{0};
    bool ignoreLimit_ = false;
    int listings_ = 0;
};

// A word as the peer holds it, in short: W("id", "text", …).
inline constexpr auto W = [](auto... a) { return DictionaryPeer::Word::make(a...); };

}  // namespace orvelle::testing
