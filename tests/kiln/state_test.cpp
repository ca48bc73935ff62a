/*
 * Checks the Kiln state that update builds from a job list, the lookup by contains and the text
 * given for a failure. An update puts running jobs in front, drops an outcome whose job is no
 * longer listed and closes the menu when no job is left. The tests read and set the public fields
 * directly between updates.
 */
#include <gtest/gtest.h>

#include "kiln/kiln.h"

namespace {

// The two flags come in the opposite order in the struct, which takes interactive before running;
// both are bool, so a mix-up would still compile.
api::KilnJob job(std::string id, bool running, std::string computer = "devbox",
                 bool interactive = false) {
    return api::KilnJob{std::move(id), std::move(computer), "Build", interactive, running};
}

std::vector<std::string> ids(const kiln::Kiln& k) {
    std::vector<std::string> out;
    for (const auto& j : k.jobs) out.push_back(j.job);
    return out;
}

}  // namespace

TEST(KilnState, RunningJobsComeFirstInTheServicesOrder) {
    kiln::Kiln k;
    k.update({job("a", false), job("b", true), job("c", false), job("d", true)});
    // The given order holds within each group: b before d, then a before c.
    EXPECT_EQ(ids(k), (std::vector<std::string>{"b", "d", "a", "c"}));
    EXPECT_EQ(k.running(), 2u);
    k.update({job("a", false), job("b", false)});
    EXPECT_EQ(k.running(), 0u);
    // Counted from the front only: a list not taken through `update` is read as it stands.
    k.jobs = {job("a", false), job("b", true)};
    EXPECT_EQ(k.running(), 0u);
}

TEST(KilnState, AnUpdateKeepsTheOutcomeOfAListedJobAndLeavesTheOpenRequest) {
    kiln::Kiln k;
    k.update({job("a", true), job("b", false)});
    k.menu = true;
    k.opening = "gone";
    k.outcome = kiln::Outcome{"b", kiln::Session{"velmora-0123456789ab"}};

    // The outcome's job listed by id alone, even on another computer.
    k.update({job("b", true, "elsewhere", true)});
    ASSERT_TRUE(k.outcome);
    EXPECT_EQ(k.opening, "gone");
    EXPECT_TRUE(k.menu);

    // b is missing now, so its outcome goes, while the menu stays since one job is left.
    k.update({job("a", true)});
    EXPECT_FALSE(k.outcome);
    EXPECT_TRUE(k.menu);
    EXPECT_EQ(k.opening, "gone");

    k.update({});
    EXPECT_FALSE(k.menu);
    EXPECT_TRUE(k.jobs.empty());
}

TEST(KilnState, ContainsComparesIdComputerAndKind) {
    kiln::Kiln k;
    k.update({job("a", true, "devbox", true)});
    struct Case {
        api::KilnJob asked;
        bool listed;
    };
    // A changed label or running flag still matches, while another id, computer or interactive
    // flag does not.
    const Case cases[] = {
        {job("a", true, "devbox", true), true},
        {job("a", false, "devbox", true), true},  // running or not
        {{"a", "devbox", "Another label", true, true}, true},
        {job("a", true, "laptop", true), false},
        {job("a", true, "devbox", false), false},
        {job("b", true, "devbox", true), false},
    };
    for (const auto& c : cases) EXPECT_EQ(k.contains(c.asked), c.listed) << c.asked.job;
}

TEST(KilnState, FailureTexts) {
    const std::string fixed = "Couldn’t confirm the job opened. Check Kiln.";
    auto refused = [](std::uint16_t status, std::string message) {
        return api::Failure(api::Refused{status, "KilnError", std::move(message), std::nullopt});
    };
    struct Case {
        api::Failure error;
        std::string text;
    };
    // A refusal's own message is used for the 4xx statuses here, up to 499, and kept untrimmed; a
    // blank one gives the fixed text. A wrapped refusal still yields its inner message.
    const Case cases[] = {
        {refused(403, "  Not your job. "), "  Not your job. "},
        {refused(404, "That job isn't part of this thread."),
         "That job isn't part of this thread."},
        {refused(499, "x"), "x"},
        {refused(500, "Internal"), fixed},
        {refused(503, "Restarting"), fixed},
        {refused(403, " \t\n"), fixed},
        {refused(403, ""), fixed},
        {refused(403, "Carried").wrapped(api::Message{"Opening failed"}), "Carried"},
        {api::Failure(api::Offline{}), fixed},
        {api::Failure("Missing or mismatched Kiln directions"), fixed},
    };
    for (const auto& c : cases) EXPECT_EQ(kiln::failure(c.error), c.text) << c.error;
}
