/*
 * Turns clicks into a request to open the chooser: a full series resets the count to zero, and the
 * signal goes out only when the flag really flips, so repeats stay silent.
 */
#include "identity/AuthPageModel.h"

#include "identity/SignInRules.h"

namespace orvelle::identity {

void AuthPageModel::countBackendClick() {
    const Instant now = clock_.now();
    clicks_ = signin::backendClickCount(clicks_, lastClick_, now);
    lastClick_ = now;
    if (clicks_ < signin::backendClicksToOpen) return;
    clicks_ = 0;
    if (!choosingBackend_) {
        choosingBackend_ = true;
        emit choosingBackendChanged();
    }
}

void AuthPageModel::closeBackendChooser() {
    if (!choosingBackend_) return;
    choosingBackend_ = false;
    emit choosingBackendChanged();
}

}  // namespace orvelle::identity
