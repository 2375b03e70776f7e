/*
 * Maps an update stage and the blocking flag to what the update window shows, as plain data
 * without widgets. The switch picks the texts, the main button and the version note for the kind.
 * The bar and the close button are worked out after it from progress() and isBusy(), so one rule
 * serves all stages. The blocking flag alone decides between the normal and the forced form; the
 * stage's own required flag is not read.
 */
#include "updates/UpdateViewLook.h"

namespace orvelle::updates {

UpdateViewLook UpdateViewLook::of(const UpdateStage& stage, bool blocking) {
    UpdateViewLook look;
    // Empty both without an offer and for an offer that has no version; either way the version
    // note is dropped.
    const QString version = stage.offer() ? stage.offer()->version : QString();
    const auto noteWithTime = [&]() -> std::optional<QString> {
        if (version.isEmpty()) return std::nullopt;
        return QStringLiteral("Orvelle ") + version + QStringLiteral(" · Takes a few seconds");
    };
    // The value for stages that do not set their own: while blocking, Quit stays available even
    // during a download or after a failure.
    look.second = blocking ? Second::quit : Second::none;
    using K = UpdateStage::Kind;
    switch (stage.kind()) {
    case K::found:
        look.title = blocking ? QStringLiteral("Update required") : QStringLiteral("Update available");
        look.detail = blocking ? QStringLiteral("This version of Orvelle needs an update to keep working. Dictation is paused until it's installed.")
                               : QStringLiteral("A newer version of Orvelle is ready to download.");
        look.mainButton = MainButton{QStringLiteral("Update"), UpdateAction::install};
        look.versionNote = noteWithTime();
        // Later appears for found and readyToRelaunch alone, the two stages where an update is
        // waiting for the user's go-ahead.
        look.second = blocking ? Second::quit : Second::later;
        break;
    case K::downloading:
        look.title = QStringLiteral("Downloading update");
        look.detail = QStringLiteral("This usually takes a few seconds.");
        break;
    case K::extracting:
        look.title = QStringLiteral("Preparing update");
        look.detail = QStringLiteral("Almost there.");
        break;
    case K::readyToRelaunch:
        look.title = blocking ? QStringLiteral("Update required") : QStringLiteral("Update ready");
        look.detail = blocking ? QStringLiteral("Restart Orvelle to install the required update. Dictation works again straight after.")
                               : QStringLiteral("Orvelle will restart to finish installing. It takes a few seconds.");
        look.mainButton = MainButton{QStringLiteral("Restart to update"), UpdateAction::install};
        look.versionNote = noteWithTime();
        look.second = blocking ? Second::quit : Second::later;
        break;
    case K::failed:
        look.title = QStringLiteral("Update failed");
        // The message is shown word for word, so whoever builds the failed stage has to supply
        // text fit for the user.
        look.detail = stage.message();
        look.mainButton = MainButton{QStringLiteral("Try again"), UpdateAction::install};
        // The version without the time estimate. A failure also sets no Later, so when not
        // blocking the close button is the way out.
        if (!version.isEmpty()) look.versionNote = QStringLiteral("Orvelle ") + version;
        break;
    // Title and detail stay empty, and there is no bar or main button.
    case K::idle: break;
    case K::checking:
        look.title = QStringLiteral("Checking for updates");
        look.detail = QStringLiteral("Looking for a newer version.");
        break;
    case K::installing:
        look.title = QStringLiteral("Installing update");
        look.detail = QStringLiteral("Orvelle is restarting.");
        break;
    case K::upToDate:
        look.title = QStringLiteral("You're up to date");
        look.detail = QStringLiteral("You're running the newest version.");
        // There is nothing to install, so Done reports later through the same callback the install
        // buttons use.
        look.mainButton = MainButton{QStringLiteral("Done"), UpdateAction::later};
        break;
    }
    // Has a value while extracting and for a download with a total above 0; 50 of 200 fills the
    // bar to 0.25.
    if (const auto progress = stage.progress()) {
        look.bar = Bar::determinate;
        look.progress = *progress;
    } else if ((stage.is(K::downloading) && stage.total() == 0) || stage.is(K::checking) || stage.is(K::installing)) {
        // Work is under way that cannot be measured, such as a download with a total of 0.
        look.bar = Bar::indeterminate;
    }
    // checking does not count as busy, so that window can be closed; downloading, extracting and
    // installing cannot.
    look.showsClose = !blocking && !stage.isBusy();
    return look;
}

}  // namespace orvelle::updates
