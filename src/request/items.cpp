/*
 * Fetches one thread's history in two steps, the request and the decoding of its JSON, and returns
 * the first failure.
 */
#include "request/items.h"

namespace request {

api::Result<api::History> thread_items(const api::Client& client, const std::string& agent,
                                       const std::string& thread) {
    auto json = client.get("ai.velmora.thread.getItems", {{"agent", agent}, {"thread", thread}});
    if (!json) return api::unexpected(std::move(json).error());
    auto history = api::read<api::History>(*json);
    // Only the decoding error's text is kept, wrapped to match the result's error type.
    if (!history) return api::unexpected(api::Failure(std::move(history).error().text));
    return std::move(*history);
}

}  // namespace request
