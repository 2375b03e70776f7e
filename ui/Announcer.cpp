/*
 * Keeps the announcer in use: shared() gives the one last passed to setShared(), or a silent one
 * while that is null.
 */
#include "ui/Announcer.h"

namespace orvelle {

namespace {
class SilentAnnouncer final : public Announcer {
public:
    bool announce(const QString&, int) override { return false; }
};
SilentAnnouncer silent;
Announcer* installed = nullptr;
}  // namespace

Announcer& Announcer::shared() { return installed ? *installed : silent; }
void Announcer::setShared(Announcer* announcer) { installed = announcer; }

}  // namespace orvelle
