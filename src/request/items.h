#pragma once

#include <string>

#include "api/client.h"

namespace request {

// The items of one thread ("ai.velmora.thread.getItems", agent then thread).
api::Result<api::History> thread_items(const api::Client& client, const std::string& agent,
                                       const std::string& thread);

}  // namespace request
