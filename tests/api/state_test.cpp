/*
 * Checks how words and JSON settings turn into the state enums and back, and what unknown input
 * falls back to.
 */
#include "state/activity.h"

#include <gtest/gtest.h>

namespace {

using api::Json;

// The match is exact and case-sensitive: "auto" and "allow" are the two values that lead away from
// Ask. Null, numbers, booleans and objects read as Ask instead of failing.
TEST(Permissions, ReadsTheApprovalSettingWithAskAsTheFallBack) {
    struct Case {
        Json approval;
        state::Permissions permissions;
    };
    const Case cases[] = {
        {"auto", state::Permissions::Auto},
        {"allow", state::Permissions::Allow},
        {"ask", state::Permissions::Ask},
        {"Ask", state::Permissions::Ask},
        {"Auto", state::Permissions::Ask},
        {"", state::Permissions::Ask},
        {nullptr, state::Permissions::Ask},  // also a missing member
        {3, state::Permissions::Ask},
        {true, state::Permissions::Ask},
        {Json::object({{"auto", nullptr}}), state::Permissions::Ask},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(state::permissions_from(c.approval), c.permissions) << c.approval.dump();
    }
}

TEST(StateWords, AreTheServiceWords) {
    EXPECT_EQ(state::word(state::Permissions::Ask), "ask");
    EXPECT_EQ(state::word(state::Permissions::Auto), "auto");
    EXPECT_EQ(state::word(state::Permissions::Allow), "allow");
    // Each value goes to its word and back. The values are listed by hand, so a new enumerator is
    // not covered until it is added here.
    for (const auto a : {state::Activity::Running, state::Activity::Waiting,
                         state::Activity::Failed, state::Activity::Quiet}) {
        EXPECT_EQ(state::activity_from_word(state::word(a)), a);
    }
    for (const auto s : {state::StepState::Running, state::StepState::Awaiting,
                         state::StepState::Failed, state::StepState::Done}) {
        EXPECT_EQ(state::step_state_from_word(state::word(s)), s);
    }
    // Unknown words don't fail: an activity becomes Quiet and a step becomes Done. Case counts, so
    // "RUNNING" is unknown.
    EXPECT_EQ(state::activity_from_word("RUNNING"), state::Activity::Quiet);
    EXPECT_EQ(state::step_state_from_word("waiting"), state::StepState::Done);
}

}  // namespace
