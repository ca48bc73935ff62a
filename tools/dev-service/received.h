#pragma once

#include "answer.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace devservice {

// The messages sent to the service, as tests check them: one entry per account and client
// message id, with how often it was asked for, how often it was taken as new, and the SHA-256
// of each picture's decoded bytes. `GET /dev/received` reports it.
class Received {
public:
    // One "ai.velmora.agent.run" request of an account and the answer it got.
    void note(int account, const Json& body, const Answer& answer);
    Json report() const;
    void clear();

private:
    struct Message {
        int account = 0;
        std::string id, agent, thread, text;
        Json pictures = Json::array();
        int attempts = 0;
        int taken = 0;
    };

    mutable std::mutex mutex_;
    std::vector<Message> messages_;         // in arrival order
    std::map<std::string, size_t> by_key_;  // "account/agent/id" -> index
};

// Lower-case hexadecimal SHA-256 of the bytes that standard Base64 text stands for; empty when
// the text isn't Base64.
std::string base64_digest(const std::string& base64, size_t* size);

}  // namespace devservice
