#pragma once

#include "api/conversation.h"
#include "state/following.h"

// How one poll of a followed run changes what the pane shows of it.
namespace conversation {

// What a poll's batch brought besides the change itself.
struct Batch {
    bool approval = false;         // an approval was asked for
    bool reload = false;           // the thread's items changed on the service
    bool partial_changed = false;  // the reply written so far is not what it was
};

// Applies the events in order to the live steps and takes the partial reply; event kinds it
// does not know are passed over.
Batch apply_poll(state::Following::Run& live, api::RunStatus&& poll);

// The live step a tool call or an approval event stands for when it brings no step of its own:
// the intention or the command as its words, the tool (and computer) as its place.
api::Step step_of(const api::RunEvent& event);

}  // namespace conversation
