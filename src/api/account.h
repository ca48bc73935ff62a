#pragma once

// The records of the signed-in account and its agents: the session, the thread list, the Home
// page and pending tool approvals.

#include "api/record.h"
#include "state/activity.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace api {

// The signed-in account as the service describes it.
struct Session {
    std::string did;  // the account's identifier
    std::string handle;
    std::vector<std::string> agents;  // the agent ids, in the order the pane keeps them
    std::map<std::string, std::string> agent_handles;  // agent id to handle
    std::map<std::string, std::string> agent_labels;   // agent id to display label

    static const Record<Session>& record();
    bool operator==(const Session&) const = default;
};

// One thread of the thread list.
struct ThreadInfo {
    std::optional<std::string> excerpt;
    std::string rkey;  // the thread's id
    std::string name;
    std::optional<state::Activity> state;
    std::optional<std::string> when;  // the label of the group the thread is listed under

    static const Record<ThreadInfo>& record();
    bool operator==(const ThreadInfo&) const = default;
};

// A suggested prompt of the Home page.
struct Idea {
    std::string text;
    std::string sub;
    std::optional<std::string> thread;  // the thread the idea leads to

    static const Record<Idea>& record();
    bool operator==(const Idea&) const = default;
};

// What one agent is doing.
struct AgentState {
    std::string name;  // the agent's id
    state::Activity state = state::Activity::Quiet;

    static const Record<AgentState>& record();
    bool operator==(const AgentState&) const = default;
};

// The Home page. A fresh one equal to the one shown causes no redraw.
struct Home {
    std::string greeting;
    std::vector<Idea> ideas;
    std::vector<AgentState> agents;

    static const Record<Home>& record();
    bool operator==(const Home&) const = default;
};

// A pending request of an agent to run a risky step.
struct Approval {
    std::string uri;  // names the request in the answer
    std::optional<std::string> thread;
    std::string question;
    std::string sub;
    std::string details;
    std::optional<std::string> always_label;  // without it no always-allow choice is offered
    // The agent whose list the request came from: no JSON key fills it; the approvals call does.
    std::string agent;

    static const Record<Approval>& record();
    bool operator==(const Approval&) const = default;
};

}  // namespace api
