/*
 * Runs the keychain backend against a live Secret Service: one item's life from absent to removed,
 * then the separation of items by service and access group. Both tests are skipped outside the
 * test session. The last test needs no service, as it checks the answer when the bus cannot be
 * reached.
 */
#include "platform/SecretServiceKeychainBackend.h"

#include <QCoreApplication>
#include <QUuid>

#include "testing/ChildTest.h"

#include <gtest/gtest.h>

using namespace orvelle::platform;
using namespace orvelle::platform::keychain_status;

namespace {

// These tests talk to the Secret Service of the private test session (scripts/run-tests).
bool inTestSession() { return qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION"); }

// A fresh UUID keeps items left by an interrupted run from turning a later add() into
// duplicateItem.
QString uniqueAccount() { return "test." + QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

TEST(SecretServiceKeychainBackend, AddCopyUpdateRemoveAgainstTheRealService) {
    if (!inTestSession()) GTEST_SKIP() << "needs the test session's Secret Service (scripts/run-tests)";
    SecretServiceKeychainBackend backend("org.orvelle.test", std::nullopt);
    const QString account = uniqueAccount();
    EXPECT_EQ(backend.copy(account).status, itemNotFound);
    EXPECT_EQ(backend.update(account, "x"), itemNotFound);
    EXPECT_EQ(backend.remove(account), itemNotFound);

    // Three escaped bytes, the ten of " key bytes" and the literal's closing zero make 14. Without
    // the length the array would end at the leading zero and be empty, and the round trip would
    // prove nothing about binary data.
    const QByteArray binary("\x00\x01\xff key bytes", 14);
    ASSERT_EQ(backend.add(account, binary), success);
    KeychainCopy c = backend.copy(account);
    EXPECT_EQ(c.status, success);
    EXPECT_EQ(c.data, binary);

    EXPECT_EQ(backend.add(account, "other"), duplicateItem);
    EXPECT_EQ(backend.copy(account).data, binary) << "a refused add leaves the item alone";

    ASSERT_EQ(backend.update(account, "second"), success);
    EXPECT_EQ(backend.copy(account).data, QByteArray("second"));

    ASSERT_EQ(backend.remove(account), success);
    EXPECT_EQ(backend.copy(account).status, itemNotFound);
}

TEST(SecretServiceKeychainBackend, ServiceAndAccessGroupKeepItemsApart) {
    if (!inTestSession()) GTEST_SKIP() << "needs the test session's Secret Service (scripts/run-tests)";
    const QString account = uniqueAccount();
    // The three backends are given the same account and differ in service or group alone, so a hit
    // across them would mean that an attribute was left out of the search.
    SecretServiceKeychainBackend appOnly("org.orvelle.test", std::nullopt);
    SecretServiceKeychainBackend shared("org.orvelle.test", QString("group.one"));
    SecretServiceKeychainBackend otherService("org.orvelle.test.other", std::nullopt);
    ASSERT_EQ(appOnly.add(account, "app"), success);
    EXPECT_EQ(shared.copy(account).status, itemNotFound);
    EXPECT_EQ(otherService.copy(account).status, itemNotFound);
    ASSERT_EQ(shared.add(account, "shared"), success);
    EXPECT_EQ(appOnly.copy(account).data, QByteArray("app"));
    EXPECT_EQ(shared.copy(account).data, QByteArray("shared"));
    // remove() deletes all matches, so the shared item surviving this call shows that the match
    // stops at the group.
    EXPECT_EQ(appOnly.remove(account), success);
    EXPECT_EQ(shared.copy(account).data, QByteArray("shared"));
    EXPECT_EQ(shared.remove(account), success);
}

// Without a reachable session bus every call is "not available", never "not found".
TEST(SecretServiceKeychainBackend, NoServiceIsNotAvailable) {
    // The body runs in two roles. The child makes the checks and returns here, before it could
    // start a child of its own; the parent skips this block.
    if (orvelle::testing::isChildTest()) {
        SecretServiceKeychainBackend backend("org.orvelle.test", std::nullopt);
        EXPECT_EQ(backend.copy("any").status, notAvailable);
        EXPECT_EQ(backend.add("any", "x"), notAvailable);
        EXPECT_EQ(backend.remove("any"), notAvailable);
        return;
    }
    // The bad bus address is set for the child only, leaving this process's environment as it was.
    // The string must stay equal to the suite and test name above, as it selects what the child
    // runs.
    const auto child = orvelle::testing::runTestInChild(
        "SecretServiceKeychainBackend.NoServiceIsNotAvailable", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvelle-no-bus"}});
    // Failed checks in the child reach the parent only through its exit code, so its output is
    // printed to show which one failed.
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
}
