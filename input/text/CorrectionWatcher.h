#pragma once

#include "core/Clock.h"
#include "core/CorrectionRule.h"
#include "input/desktop/Accessibility.h"
#include "input/desktop/GlobalInputMonitor.h"
#include "input/desktop/Workspace.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orvelle::input {

class Selection;

// Watches the field that dictated text was typed into for a short while; when the user corrects the text
// and confirms with Return (in that application), the edit is handed to the correction learner.
class CorrectionWatcher : public QObject {
    Q_OBJECT
public:
    enum class CloseReason { committed, ignored, idle, hardLimit, focusLeft, replaced, appQuit, unreadable, secureInput, tooLong };

    CorrectionWatcher(Selection& selection, GlobalInputMonitor& input, QObject* parent = nullptr);
    ~CorrectionWatcher() override;

    // Opens a window on the front application's focused field for the text just typed there.
    void open(const QString& dictated);
    void close(CloseReason reason);

    std::function<void(const std::vector<CorrectionRule::Rule>&, const QString& appId)> onRules;
    std::function<void(CorrectionRule::Refusal, const std::optional<QString>& mistake,
                       const std::optional<QString>& correction, const QString& appId)>
        onRefusal;
    std::function<void(const QString& reason, const QString& appId)> onAbandoned;

    // Normalised phrases the learner refuses as already known (kept in their canonical form).
    void addKnownWord(const QString& phrase);
    const QSet<QString>& knownWords() const { return knownWords_; }
    const QSet<QString>& pollsFromTheStart() const { return pollsFromTheStart_; }
    bool hasWindow() const { return window_.has_value(); }
    // The field's text as last read in the current window.
    std::optional<QString> latestText() const { return window_ ? window_->latest : std::nullopt; }

    static constexpr auto focusRetry = std::chrono::milliseconds(250);
    static constexpr auto anchorDelay = std::chrono::milliseconds(150);
    static constexpr auto pollInterval = std::chrono::milliseconds(400);
    static constexpr auto observerGrace = std::chrono::milliseconds(1500);
    static constexpr auto idleLimit = std::chrono::seconds(12);
    static constexpr auto hardLimit = std::chrono::seconds(45);
    static constexpr qsizetype maxUnits = 20000;

private:
    struct Window {
        QString dictated;
        qint64 pid = 0;
        QString appId;
        AxElementRef element;
        Instant openedAt;
        Instant lastActivity;
        std::optional<qsizetype> prefix, suffix;
        std::optional<QString> latest;
        bool sawUserEdit = false;
        qint64 reads = 0, notifications = 0;
    };

    void finishOpening(const QString& dictated, const RunningApplication& app, std::expected<AxElementRef, AxStatus> focus);
    void startPolling();
    void refresh();
    std::optional<QString> readField();
    void anchor();
    void userEvent(const RawInputEvent& event);
    void tick();
    void settle();

    Selection& selection_;
    GlobalInputMonitor& input_;
    std::optional<Window> window_;
    int observer_ = 0;
    int keyMonitor_ = 0;
    int terminationWatch_ = 0;
    QMetaObject::Connection activationWatch_;
    TimerHandle opening_, anchoring_, poller_, observerCheck_, deadline_;
    QSet<QString> pollsFromTheStart_;
    QSet<QString> knownWords_;
};

QString toString(CorrectionWatcher::CloseReason reason);

}  // namespace orvelle::input
