/*
 * Exercises the in-memory keychain through its read, write and remove calls, first as a working
 * store and then while it is told to fail. Each test owns a fresh keychain, so no items carry
 * over.
 */
#include <gtest/gtest.h>

#include "platform/keychain/keychain.h"

namespace {

using platform::Keychain;
using platform::MemoryKeychain;

TEST(MemoryKeychain, StoresReplacesAndRemovesItemsByServiceAndAccount) {
    MemoryKeychain keychain;
    EXPECT_EQ(keychain.read("svc", "login").status, Keychain::Status::NotFound);

    EXPECT_TRUE(keychain.write("svc", "login", "first").ok());
    EXPECT_TRUE(keychain.write("svc", "other", "else").ok());
    // Same service and account as the first write, so it replaces "first" and leaves "other"
    // alone.
    EXPECT_TRUE(keychain.write("svc", "login", "second").ok());
    auto read = keychain.read("svc", "login");
    EXPECT_EQ(read.status, Keychain::Status::Ok);
    EXPECT_EQ(read.secret, "second");
    EXPECT_EQ(keychain.read("svc", "other").secret, "else");
    EXPECT_EQ(keychain.read("other", "login").status, Keychain::Status::NotFound);

    EXPECT_TRUE(keychain.remove("svc", "login").ok());
    EXPECT_EQ(keychain.read("svc", "login").status, Keychain::Status::NotFound);
    EXPECT_TRUE(keychain.remove("svc", "login").ok()) << "removing a missing item is done";
    EXPECT_TRUE(keychain.contains("svc", "other"));
}

TEST(MemoryKeychain, AFailingKeychainAnswersFailedAndKeepsItsItems) {
    MemoryKeychain keychain;
    ASSERT_TRUE(keychain.write("svc", "login", "kept").ok());
    keychain.fail_with("locked");
    // All three calls run before the loop body starts, while the keychain is failing.
    for (const auto& answer : {keychain.read("svc", "login"), keychain.write("svc", "login", "x"),
                               keychain.remove("svc", "login")}) {
        EXPECT_EQ(answer.status, Keychain::Status::Failed);
        EXPECT_EQ(answer.error, "locked");
        EXPECT_TRUE(answer.secret.empty());
    }
    keychain.fail_with("");
    // Still "kept": neither the refused write of "x" nor the refused removal touched the item.
    EXPECT_EQ(keychain.read("svc", "login").secret, "kept");
}

}  // namespace
