/*
 * Tests how the account store loads, changes and saves sign-ins, against an in-memory keychain.
 * Most tests put an item into the keychain, load a store from it, act on the store, and then
 * compare its list with the text in the keychain. The keychain's counters of reads and changes
 * show whether the store touched it at all, and `fail_with` makes it return errors. The fixture
 * and the store share one keychain object, so the tests see what the store wrote.
 */
#include "accounts/accounts.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace {

using accounts::Accounts;
using accounts::Storage;
using api::Login;

constexpr const char* kUrl = "https://velmora.test";

// The three leading arguments are url, did and token, all plain strings, so a swapped pair would
// still compile.
Login login(std::string url, std::string did, std::string token, std::string handle = "me.test",
            std::string expires = "") {
    return {std::move(url), std::move(did), std::move(token), std::move(handle),
            std::move(expires)};
}

// Builds the text a saved list is expected to have, which the tests compare byte for byte. A size
// above 1 means that an entry already follows the bracket, so a comma is due.
std::string item_of(const std::vector<Login>& list) {
    std::string text = "[";
    for (const auto& l : list) text += (text.size() > 1 ? "," : "") + l.to_text();
    return text + "]";
}

std::vector<std::string> tokens(const std::vector<Login>& list) {
    std::vector<std::string> out;
    for (const auto& l : list) out.push_back(l.token);
    return out;
}

// Every test starts without the environment account and with a keychain of its own.
class AccountsTest : public ::testing::Test {
protected:
    // Without this, variables set on the developer's machine would replace the keychain account in
    // the tests.
    AccountsTest() { env_.unset("VELMORA_URL").unset("VELMORA_API_KEY"); }

    std::string stored() { return keychain_->read(accounts::kService, accounts::kAccount).secret; }
    void store(const std::string& text) {
        // A failed assertion here leaves just this helper; the calling test goes on.
        ASSERT_TRUE(keychain_->write(accounts::kService, accounts::kAccount, text).ok());
    }
    // Reads `keychain_` at the time of the call, so a test that wants a fresh keychain must
    // replace it before loading.
    Accounts load(const std::string& url = kUrl) { return Accounts::load(url, keychain_); }

    testing_support::ScopedEnv env_;
    std::shared_ptr<platform::MemoryKeychain> keychain_ =
        std::make_shared<platform::MemoryKeychain>();
};

TEST_F(AccountsTest, TheEnvironmentAccountNeedsBothVariablesAndIsNeverStored) {
    struct Case {
        const char* url;  // nullptr: unset
        const char* key;
        bool environment;
    };
    // Empty strings count as set, while a single missing variable does not make an environment
    // account. The byte FF cannot occur in UTF-8, so the last key is refused and the saved account
    // is used.
    const Case cases[] = {
        {"http://127.0.0.1:9/", "dev-key", true},
        {"", "", true},
        {"http://x", nullptr, false},
        {nullptr, "dev-key", false},
        {"http://x", "bad \xff key", false},
    };
    for (const auto& c : cases) {
        keychain_ = std::make_shared<platform::MemoryKeychain>();
        store(item_of({login(kUrl, "did:a", "saved")}));
        // Taken after the setup has written its item, so the comparison at the end covers what the
        // store does and nothing else.
        const int writes = keychain_->changes(), reads = keychain_->reads();
        testing_support::ScopedEnv env;
        // A null pointer removes the variable, which is a different case from setting it to empty
        // text.
        c.url ? env.set("VELMORA_URL", c.url) : env.unset("VELMORA_URL");
        c.key ? env.set("VELMORA_API_KEY", c.key) : env.unset("VELMORA_API_KEY");
        const std::string name = std::string(c.url ? c.url : "-") + " " + (c.key ? c.key : "-");

        // From here on the local `store` hides the fixture's helper of that name, so the item must
        // be written earlier.
        Accounts store = load();
        EXPECT_EQ(store.url, kUrl) << name;
        // These rows fall back to the saved account and skip the checks for the environment one.
        if (!c.environment) {
            EXPECT_EQ(store.storage, Storage::Keychain) << name;
            EXPECT_EQ(tokens(store.logins), std::vector<std::string>{"saved"}) << name;
            continue;
        }
        EXPECT_EQ(store.storage, Storage::Environment) << name;
        ASSERT_EQ(store.logins.size(), 1u) << name;
        EXPECT_EQ(store.logins[0], login(kUrl, "", c.key, "", ""))
            << "the given url, not the variable's";
        // Changing and saving report success here although nothing is persisted; the counters
        // below prove that the keychain stayed untouched.
        EXPECT_TRUE(store.select(login(kUrl, "did:b", "other"))) << name;
        EXPECT_TRUE(store.save()) << name;
        store.forget(store.logins[0]);
        EXPECT_TRUE(store.save()) << name;
        EXPECT_EQ(keychain_->reads(), reads) << "never read: " << name;
        EXPECT_EQ(keychain_->changes(), writes) << "never written: " << name;
    }
}

TEST_F(AccountsTest, LoadTakesWhatTheItemHoldsOrStaysAwayFromIt) {
    const Login a = login(kUrl, "did:a", "ta", "a.test", "2030-01-01T00:00:00Z");
    const Login b = login("https://other.test/", "did:b", "tb");
    struct Case {
        const char* name;
        std::optional<std::string> item;  // none: no item
        Storage storage;
        std::vector<Login> logins;
    };
    // An absent item and an empty array both give a usable store without sign-ins. Content that
    // can't be read as sign-ins gives `Unavailable` instead, so that a later save can't overwrite
    // it. Of the keys, url, token and handle are required; a missing did or expiry becomes empty
    // text, and unknown keys are ignored.
    const Case cases[] = {
        {"first run", std::nullopt, Storage::Keychain, {}},
        {"array in stored order", item_of({b, a}), Storage::Keychain, {b, a}},
        {"white space around", " \n" + item_of({a}) + "\t ", Storage::Keychain, {a}},
        {"one object", a.to_text(), Storage::Keychain, {a}},
        {"empty array", "[]", Storage::Keychain, {}},
        {"only the needed keys",
         R"([{"token":"ta","handle":"a.test","url":"https://velmora.test","extra":1}])",
         Storage::Keychain,
         {login(kUrl, "", "ta", "a.test")}},
        {"not JSON", "not json", Storage::Unavailable, {}},
        {"JSON after JSON", item_of({a}) + " []", Storage::Unavailable, {}},
        {"a text", R"("tokens")", Storage::Unavailable, {}},
        {"a sign-in without token", R"([{"url":"u","handle":"h"}])", Storage::Unavailable, {}},
        {"a wrong type", R"({"url":1,"token":"t","handle":"h"})", Storage::Unavailable, {}},
    };
    for (const auto& c : cases) {
        keychain_ = std::make_shared<platform::MemoryKeychain>();
        // No item at all, unlike an empty array, is the state of a first run.
        if (c.item) store(*c.item);
        Accounts store = load();
        EXPECT_EQ(store.storage, c.storage) << c.name;
        EXPECT_EQ(store.logins, c.logins) << c.name;
    }

    // A fresh keychain, so the failure is the one thing that can make the store unavailable.
    keychain_ = std::make_shared<platform::MemoryKeychain>();
    keychain_->fail_with("The keyring is locked");
    EXPECT_EQ(load().storage, Storage::Unavailable) << "a keychain error";
    EXPECT_EQ(Accounts::load(kUrl, nullptr).storage, Storage::Unavailable) << "no keychain";
}

TEST_F(AccountsTest, ALoneObjectIsSavedBackAsAnArray) {
    store(login(kUrl, "did:a", "ta").to_text());
    Accounts store = load();
    ASSERT_TRUE(store.save());
    // The literal also pins the key order, the lack of spaces and the empty expiry being written
    // out, which a comparison through `item_of` could not show.
    EXPECT_EQ(stored(),
              R"([{"url":"https://velmora.test","did":"did:a","token":"ta","handle":"me.test",)"
              R"("expiresAt":""}])");
}

TEST_F(AccountsTest, AnUnavailableStoreNeverWrites) {
    // Valid JSON but not a sign-in, so it loads as unavailable and must survive every call below
    // unchanged.
    const std::string unreadable = R"({"version":2,"sign-ins":"elsewhere"})";
    store(unreadable);
    const int writes = keychain_->changes();
    Accounts store = load();
    ASSERT_EQ(store.storage, Storage::Unavailable);
    const Login a = login(kUrl, "did:a", "ta");
    EXPECT_FALSE(store.select(a));
    EXPECT_EQ(tokens(store.logins), std::vector<std::string>{"ta"}) << "kept in memory";
    // In a working store, selecting the newest sign-in again succeeds without a write; here the
    // result must still be false.
    EXPECT_FALSE(store.select(a)) << "still unavailable, though already the newest";
    EXPECT_FALSE(store.save());
    // This empties the list, and saving an empty list would delete the item if the store were
    // available.
    store.forget(a);
    EXPECT_FALSE(store.save()) << "not even an empty list deletes the item";
    EXPECT_EQ(keychain_->changes(), writes);
    EXPECT_EQ(stored(), unreadable);
}

TEST_F(AccountsTest, SelectMakesASignInTheNewestOfItsAddress) {
    // Shares its did with `a1` but not its address, so selecting one must leave the other in
    // place.
    const Login other = login("https://other.test", "did:a", "to");
    const Login a1 = login(kUrl, "did:a", "t1");
    const Login b = login(kUrl + std::string("//"), "did:b", "tb");
    struct Case {
        const char* name;
        std::vector<Login> before;
        Login selected;
        bool writes;
        std::vector<std::string> after;  // tokens in list order
    };
    // Selecting puts the sign-in at the front and drops entries of the same address that share its
    // did or its token. With `other`, `a1` and `b` stored, a new token t2 for did:a removes t1 and
    // gives t2, to, tb. In the first row `a1` is second in the list but first of its own address,
    // so nothing moves and nothing is written.
    const Case cases[] = {
        {"already the newest of its address", {other, a1, b}, a1, false, {"to", "t1", "tb"}},
        {"a new token for a known did",
         {other, a1, b},
         login(kUrl, "did:a", "t2"),
         true,
         {"t2", "to", "tb"}},
        {"another account of the address", {a1}, b, true, {"tb", "t1"}},
        {"a renewed token under a new did",
         {a1, b},
         login(kUrl, "did:new", "tb"),
         true,
         {"tb", "t1"}},
        {"same token and did, new handle",
         {a1},
         login(kUrl, "did:a", "t1", "renamed"),
         true,
         {"t1"}},
        {"trailing slashes are the same address",
         {b, a1},
         login(kUrl + std::string("/"), "did:a", "t3"),
         true,
         {"t3", "tb"}},
        {"the same account elsewhere stays",
         {other},
         login(kUrl, "did:a", "to"),
         true,
         {"to", "to"}},
    };
    for (const auto& c : cases) {
        keychain_ = std::make_shared<platform::MemoryKeychain>();
        store(item_of(c.before));
        const int writes = keychain_->changes();
        Accounts store = load();
        ASSERT_EQ(store.storage, Storage::Keychain) << c.name;
        EXPECT_TRUE(store.select(c.selected)) << c.name;
        // Exactly one write when the list changes, and none when the sign-in was already the
        // newest.
        EXPECT_EQ(keychain_->changes() - writes, c.writes ? 1 : 0) << c.name;
        EXPECT_EQ(tokens(store.logins), c.after) << c.name;
        // Tokens alone would miss a changed handle or did, so the whole front entry is compared.
        EXPECT_EQ(store.logins.front(), c.writes ? c.selected : c.before.front()) << c.name;
        EXPECT_EQ(stored(), item_of(store.logins)) << c.name;
    }
}

TEST_F(AccountsTest, AFailedWriteKeepsTheItemAndTheChangeInMemory) {
    const Login a = login(kUrl, "did:a", "ta");
    store(item_of({a}));
    Accounts store = load();
    // Set after loading, so the store is in its normal keychain state and just the write fails.
    keychain_->fail_with("Cannot write to the keyring");
    EXPECT_FALSE(store.select(login(kUrl, "did:b", "tb")));
    EXPECT_EQ(tokens(store.logins), (std::vector<std::string>{"tb", "ta"}));
    // Empty text ends the failure; this must come before `stored`, which reads through the same
    // keychain.
    keychain_->fail_with("");
    EXPECT_EQ(stored(), item_of({a}));
    // The sign-in kept in memory reaches the keychain with the next successful save, without being
    // selected again.
    EXPECT_TRUE(store.save()) << "the keychain answers again";
    EXPECT_EQ(stored(), item_of(store.logins));
}

TEST_F(AccountsTest, ForgetComparesAddressesExactly) {
    const Login slash = login(kUrl + std::string("/"), "did:a", "ta");
    const Login plain = login(kUrl, "did:b", "tb");
    // Has the same token as `plain` at another address, so forgetting `plain` must remove one
    // entry, not two.
    const Login elsewhere = login("https://other.test", "did:c", "tb");
    store(item_of({slash, plain, elsewhere}));
    Accounts store = load();
    EXPECT_EQ(store.here(), (std::vector<Login>{slash, plain})) << "here strips the slashes";

    // `here` treats both spellings of the address as one, but `forget` finds no entry with this
    // exact url and removes none.
    EXPECT_EQ(store.forget(login(kUrl, "did:a", "ta")), 0u) << "the slash is part of it";
    EXPECT_EQ(store.forget(plain), 1u);
    EXPECT_EQ(store.logins, (std::vector<Login>{slash, elsewhere}));
    EXPECT_EQ(store.forget(slash), 1u);
    // Empty although `elsewhere` is still in the list, because it belongs to another address.
    EXPECT_EQ(store.here(), std::vector<Login>{});
    EXPECT_TRUE(store.save());
    EXPECT_EQ(stored(), item_of({elsewhere}));

    store.forget(elsewhere);
    // The checks below are about saving an empty list, so they mean nothing if an entry is left.
    ASSERT_TRUE(store.logins.empty());
    EXPECT_TRUE(store.save()) << "an empty list deletes the item";
    EXPECT_FALSE(keychain_->contains(accounts::kService, accounts::kAccount));
    EXPECT_TRUE(store.save()) << "deleting a missing item is done";
    keychain_->fail_with("locked");
    // The item is already gone at this point, yet a keychain error still makes the save fail; a
    // missing item is the one case that counts as done.
    EXPECT_FALSE(store.save()) << "any other error is not";
}

}  // namespace
