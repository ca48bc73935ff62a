/*
 * Translates between the service's words and the enums in both directions. The two readers for
 * activities and steps compare against word(), so a spelling changed there changes for reading
 * too. permissions_from has its own copies of its words, and both places must agree.
 */
#include "state/activity.h"

namespace state {

// The catch-all leaves the switch by break, so the final return also answers for a value outside
// the enum.
std::string_view word(Activity activity) {
    switch (activity) {
        case Activity::Running:
            return "running";
        case Activity::Waiting:
            return "waiting";
        case Activity::Failed:
            return "failed";
        case Activity::Quiet:
            break;
    }
    return "quiet";
}

std::string_view word(StepState step) {
    switch (step) {
        case StepState::Running:
            return "running";
        case StepState::Awaiting:
            return "awaiting";
        case StepState::Failed:
            return "failed";
        case StepState::Done:
            break;
    }
    return "done";
}

std::string_view word(Permissions permissions) {
    switch (permissions) {
        case Permissions::Auto:
            return "auto";
        case Permissions::Allow:
            return "allow";
        case Permissions::Ask:
            break;
    }
    return "ask";
}

Activity activity_from_word(std::string_view text) {
    // Lists the variants other than the catch-all: a new one must be added here, or its word reads
    // as Quiet.
    for (const auto a : {Activity::Running, Activity::Waiting, Activity::Failed}) {
        if (text == word(a)) return a;
    }
    return Activity::Quiet;
}

StepState step_state_from_word(std::string_view text) {
    for (const auto s : {StepState::Running, StepState::Awaiting, StepState::Failed}) {
        if (text == word(s)) return s;
    }
    return StepState::Done;
}

Permissions permissions_from(const api::Json& approval) {
    // get_ref needs a string value, so null and other types must leave first.
    if (!approval.is_string()) return Permissions::Ask;
    const auto& text = approval.get_ref<const std::string&>();
    if (text == "auto") return Permissions::Auto;
    if (text == "allow") return Permissions::Allow;
    return Permissions::Ask;
}

}  // namespace state
