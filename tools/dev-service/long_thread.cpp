/*
 * Builds a long conversation and splices it into a fixture, text in and text out. The turns are
 * generated from their index alone, so the same fixture and count give the same world. The fixture
 * is checked before anything is generated, and the result is serialised again for whoever loads
 * it.
 */
#include "long_thread.h"

#include "answer.h"

namespace devservice {
namespace {

// Replies cycle through the shapes a transcript draws: prose, lists, code, tables, quotes.
std::string reply(int n) {
    // The number is worked into the text, so two replies of the same shape still differ. Since
    // numbering starts at 1, the list comes first and the plain prose only at step 5.
    const std::string k = std::to_string(n);
    switch (n % 5) {
        case 0:
            return "Step " + k + " is done. The build passed and the notes are up to date; " +
                   "nothing else changed since the last look, so the next step can start.";
        case 1:
            return "Here is what I found for " + k + ":\n\n- the parser keeps its state\n" +
                   "- the cache is warm\n- **two** files changed\n\n1. review\n2. merge";
        case 2:
            return "The command for " + k + ":\n\n```sh\ngit log --oneline -n " + k +
                   "\ngrep -rn TODO src | wc -l\n```\n\nIt prints one line per commit.";
        case 3:
            return "| Area | Count " + k + " | Risk |\n|---|---:|---|\n| Thread view | 7 | low |" +
                   "\n| Sign-in | 2 | medium |\n| Updates | 1 | low |";
        default:
            return "## Summary " + k + "\n\n> The plan holds.\n\nA `small` change, *one* " +
                   "commit, and a [link](https://example.com/" + k + ") to the review.";
    }
}

}  // namespace

std::optional<std::string> with_long_thread(std::string_view fixture, int turns,
                                            std::string* error) {
    // With exceptions turned off, text that isn't JSON comes back as a discarded value and ends in
    // the same error as a missing or empty agent list.
    Json data = Json::parse(fixture, nullptr, false);
    if (data.is_discarded() || !data.is_object() || !data.contains("agents") ||
        !data["agents"].is_array() || data["agents"].empty()) {
        if (error) *error = "the fixture has no agent to give a long thread";
        return std::nullopt;
    }
    Json items = Json::array();
    for (int i = 0; i < turns; ++i) {
        // Two turns share a number: indexes 0 and 1 are step 1, indexes 2 and 3 are step 2. An odd
        // count therefore ends on a prompt without a reply.
        const int n = i / 2 + 1;
        if (i % 2 == 0)
            items.push_back(
                Json{{"kind", "you"}, {"text", "Go on with step " + std::to_string(n)}});
        else
            items.push_back(Json{{"kind", "reply"}, {"text", reply(n)}});
    }
    Json& threads = data["agents"][0]["threads"];
    // Looking up an absent key creates it as null, so an agent without threads gets an array here
    // before the insert.
    if (!threads.is_array()) threads = Json::array();
    threads.insert(threads.begin(), Json{{"rkey", kLongThread},
                                         {"name", "A long thread"},
                                         {"when", "Today"},
                                         {"excerpt", "Step by step"},
                                         {"items", std::move(items)}});
    return data.dump();
}

}  // namespace devservice
