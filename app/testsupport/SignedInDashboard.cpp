/*
 * Builds a signed-in application model against a loopback server and puts a dashboard on top of
 * it. The constructor does the server address, model and sign-in in that order, and a dashboard
 * exists only after one of the open calls. The failure run drives the fake token source and manual
 * clock itself while it polls.
 */
#include "app/testsupport/SignedInDashboard.h"

#include "core/Endpoints.h"
#include "dictionary/DictionaryModel.h"
#include "testing/EventLoop.h"

using namespace std::chrono_literals;

namespace orvelle::testing {

SignedInDashboard::SignedInDashboard() {
    defaults.setString(Endpoints::controlPlaneOverrideKey, cp.server.baseUrl());
    model = std::make_unique<app::AppModel>(dependencies());
    signIn(*model);
}

void SignedInDashboard::open() {
    dashboard = std::make_unique<app::DashboardView>(*model, std::make_unique<app::DashboardModels>(*model));
    dashboard->setAttribute(Qt::WA_DontShowOnScreen);
    dashboard->show();
}

bool SignedInDashboard::openInFront() {
    dashboard = std::make_unique<app::DashboardView>(*model, std::make_unique<app::DashboardModels>(*model));
    dashboard->show();
    dashboard->activateWindow();
    return waitUntil([&] { return dashboard->isActiveWindow(); });
}

std::chrono::milliseconds SignedInDashboard::openHomeUntilItsCallsFailed() {
    model->setSessionActive(true);
    open();
    // The condition also does work: each poll answers waiting token requests and, while the
    // dictionary is loading, moves the manual clock on 50 ms, without which a timed retry would
    // not come due.
    return longestStallUntil([&] {
        while (!repo.tokens.pending.empty()) repo.tokens.answer(QStringLiteral("token-1"));  // as settle does
        const auto kind = dashboard->dictionary().phase().kind;
        if (kind == dictionary::DictionaryModel::Phase::Kind::loading) clock.advance(50ms);  // the first load's retry
        return kind == dictionary::DictionaryModel::Phase::Kind::failed && model->stats().isUnavailable() &&
               model->settings().phase().kind == services::PreferencesModel::Phase::Kind::unavailable;
    });
}

// Each entry with its comma takes at most 100 bytes, so 60000 of them come to just under 6 MB.
QByteArray SignedInDashboard::outsizedAnswer() {
    QByteArray body = R"({"words":[)";
    for (int i = 0; i < 60000; ++i) {
        if (i) body += ',';
        body += R"({"id":")" + QByteArray::number(i) + R"(","word":"Word)" + QByteArray::number(i) +
                R"(","kind":"word","source":"user","created_at":"2026-01-01T00:00:00Z"})";
    }
    return body + "]}";
}

}  // namespace orvelle::testing
