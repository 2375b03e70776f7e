#pragma once

#include "settingsmodels/HistorySyncSetup.h"

#include <QString>

#include <memory>
#include <vector>

namespace orvelle::testing {

// A folder chooser a test answers: each request keeps where it opened and its answer, and learns
// whether it was closed unanswered.
struct ScriptedFolderChooser {
    struct Request {
        QString current;
        settingsmodels::HistorySyncSetup::Answer answer;
        bool cancelled = false;
    };
    std::vector<std::shared_ptr<Request>> requests;

    settingsmodels::HistorySyncSetup::ChooseFolder chooser() {
        return [this](const QString& current, settingsmodels::HistorySyncSetup::Answer done) -> std::function<void()> {
            auto request = std::make_shared<Request>(Request{current, std::move(done)});
            requests.push_back(request);
            return [request] { request->cancelled = true; };
        };
    }
};

}  // namespace orvelle::testing
