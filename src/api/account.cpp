/*
 * Ties JSON keys to struct members for the account, its threads, the Home page and approvals, with
 * one table per type. Each record() builds its table on the first call and returns the same object
 * afterwards; the language makes that first call safe across threads. The key strings are the
 * contract with the service, so renaming a member must leave them alone.
 */
#include "api/account.h"

namespace api {

const Record<Session>& Session::record() {
    static const Record<Session> r{
        "Session",
        {
            api::text("did", &Session::did, Required),
            api::text("handle", &Session::handle, Default),
            api::list("agents", &Session::agents, Default),
            api::text_map("agentHandles", &Session::agent_handles, Default),
            api::text_map("agentLabels", &Session::agent_labels, Default),
        },
    };
    return r;
}

// excerpt is marked ObjectOnly, unlike any other key in these tables, so keep that marker when
// rearranging the rows.
const Record<ThreadInfo>& ThreadInfo::record() {
    static const Record<ThreadInfo> r{
        "ThreadInfo",
        {
            api::text("excerpt", &ThreadInfo::excerpt, ObjectOnly),
            api::text("rkey", &ThreadInfo::rkey, Required),
            api::text("name", &ThreadInfo::name, Default),
            api::activity("state", &ThreadInfo::state, Default),
            api::text("when", &ThreadInfo::when, Default),
        },
    };
    return r;
}

const Record<Idea>& Idea::record() {
    static const Record<Idea> r{
        "Idea",
        {
            api::text("text", &Idea::text, Required),
            api::text("sub", &Idea::sub, Default),
            api::text("thread", &Idea::thread, Default),
        },
    };
    return r;
}

// state is a plain Activity that starts as Quiet, whereas ThreadInfo's is optional and starts
// empty; api::activity accepts both.
const Record<AgentState>& AgentState::record() {
    static const Record<AgentState> r{
        "AgentState",
        {
            api::text("name", &AgentState::name, Required),
            api::activity("state", &AgentState::state, Default),
        },
    };
    return r;
}

// No key is Required here. The elements of both lists are structs with tables of their own, unlike
// the plain strings of Session's agents.
const Record<Home>& Home::record() {
    static const Record<Home> r{
        "Home",
        {
            api::text("greeting", &Home::greeting, Default),
            api::list("ideas", &Home::ideas, Default),
            api::list("agents", &Home::agents, Default),
        },
    };
    return r;
}

// uri is the one Required key, since without it an answer could not name its request.
const Record<Approval>& Approval::record() {
    static const Record<Approval> r{
        "Approval",
        {
            api::text("uri", &Approval::uri, Required),
            api::text("thread", &Approval::thread, Default),
            api::text("question", &Approval::question, Default),
            api::text("sub", &Approval::sub, Default),
            api::text("details", &Approval::details, Default),
            api::text("alwaysLabel", &Approval::always_label, Default),
        },
    };
    return r;
}

}  // namespace api
