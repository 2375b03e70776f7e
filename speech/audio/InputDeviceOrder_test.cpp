/*
 * Checks the three ordering functions on small literal lists, comparing uids alone so that a
 * failure prints as a readable list. The rank cases share one device list that mixes the kinds, so
 * each expected list shows which rule moved a device. The other two tests cover listed against
 * unlisted uids, repeats and the length limit.
 */
#include "speech/audio/InputDeviceOrder.h"

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

namespace orvelle::speech {
namespace {

using Kind = AudioInputDevice::Kind;

AudioInputDevice dev(std::uint32_t id, QString uid, Kind kind) { return {id, uid, "Mic " + uid, kind, false}; }

// A device without a uid appears by its id, so the two of them stay apart as "<4>" and "<6>".
QStringList uids(const std::vector<AudioInputDevice>& devices) {
    QStringList out;
    for (const auto& d : devices) out.append(d.uid.isEmpty() ? QStringLiteral("<%1>").arg(d.id) : d.uid);
    return out;
}

TEST(InputDeviceOrder, RankPutsTheChoiceFirstThenKindThenRecencyThenSystemOrder) {
    const std::vector<AudioInputDevice> devices = {
        dev(1, "virt", Kind::virtual_), dev(2, "built", Kind::builtIn), dev(3, "usbA", Kind::external),
        dev(4, "", Kind::external),     dev(5, "usbB", Kind::external), dev(6, "", Kind::builtIn),
    };
    struct Case {
        std::optional<QString> chosen;
        QStringList lastWorking;
        QStringList expected;
    };
    const Case cases[] = {
        {std::nullopt, {}, {"usbA", "<4>", "usbB", "built", "<6>", "virt"}},
        // Recency orders within a kind only: the built-in microphone that worked last stays behind the external ones.
        {std::nullopt, {"built", "usbB"}, {"usbB", "usbA", "<4>", "built", "<6>", "virt"}},
        {QString("built"), {"usbB"}, {"built", "usbB", "usbA", "<4>", "<6>", "virt"}},
        {QString("unplugged"), {}, {"usbA", "<4>", "usbB", "built", "<6>", "virt"}},
        // An empty chosen uid chooses nothing (devices without a uid are never dropped, nor listed twice).
        {QString(""), {}, {"usbA", "<4>", "usbB", "built", "<6>", "virt"}},
    };
    for (const auto& c : cases) EXPECT_EQ(uids(InputDeviceOrder::rank(devices, c.chosen, c.lastWorking)), c.expected);
}

TEST(InputDeviceOrder, Reordered) {
    const std::vector<AudioInputDevice> devices = {dev(1, "a", Kind::virtual_), dev(2, "b", Kind::external),
                                                   dev(3, "", Kind::builtIn), dev(4, "c", Kind::builtIn)};
    EXPECT_EQ(uids(InputDeviceOrder::reordered(devices, {})), (QStringList{"a", "b", "<3>", "c"}));
    // "c" is at position 0 and "a" at 1; "b" and the device without a uid are unlisted and keep
    // their order. Kind plays no part here.
    EXPECT_EQ(uids(InputDeviceOrder::reordered(devices, {"c", "a"})), (QStringList{"c", "a", "b", "<3>"}));
}

TEST(InputDeviceOrder, RecordWorking) {
    const QStringList long_ = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    // The empty uid also skips the cut: nine entries come back despite the limit of 8.
    EXPECT_EQ(InputDeviceOrder::recordWorking("", long_, 8), long_);
    EXPECT_EQ(InputDeviceOrder::recordWorking("u", {"a", "u", "b", "u"}, 8), (QStringList{"u", "a", "b"}));
    // The new uid makes nine entries, so the last one, "8", falls off.
    EXPECT_EQ(InputDeviceOrder::recordWorking("n", {"1", "2", "3", "4", "5", "6", "7", "8"}, 8),
              (QStringList{"n", "1", "2", "3", "4", "5", "6", "7"}));
    // A limit of 0 leaves no room even for the new uid.
    EXPECT_EQ(InputDeviceOrder::recordWorking("n", {"1"}, 0), QStringList());
}

}  // namespace
}  // namespace orvelle::speech
