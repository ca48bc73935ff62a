#pragma once

#include "platform/uuid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace api {

// Tells which client received an answer; drawn once per client, shared by its copies, never sent.
using ClientId = std::array<std::uint8_t, 16>;

// The service could not be reached, or answered that it is restarting.
struct Offline {
    bool operator==(const Offline&) const = default;
};

// The sign-in has run out or was ended; `client` names the client that met it, when one did.
struct Unauthorized {
    std::optional<ClientId> client;
    bool operator==(const Unauthorized&) const = default;
};

// The service answered with an error status.
struct Refused {
    std::uint16_t status = 0;
    std::string error;
    std::string message;
    std::optional<std::uint64_t> retry_after;
    bool operator==(const Refused&) const = default;
};

// The service no longer knows the run asked for.
struct RunNotFound {
    bool operator==(const RunNotFound&) const = default;
};

// A failure of no kind: just its words.
struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
};

using Layer = std::variant<Message, Offline, Unauthorized, Refused, RunNotFound>;

// The words of one layer alone.
std::string text_of(const Layer& layer);

// A failure made of layers, outermost first. Callers ask for a kind, which may sit on any layer;
// they never decide by the text.
class Failure {
public:
    explicit Failure(std::string text) : layers_{Message{std::move(text)}} {}
    explicit Failure(Layer layer) : layers_{std::move(layer)} {}

    // Puts a new outermost layer over this failure.
    Failure wrapped(Layer outer) &&;
    Failure wrapped(Layer outer) const&;

    // The outermost layer's text.
    std::string text() const;
    // Every layer's text, outermost first, joined by ": ".
    std::string full_text() const;

    template <class Kind>
    const Kind* find() const {
        for (const auto& layer : layers_) {
            if (const auto* kind = std::get_if<Kind>(&layer)) return kind;
        }
        return nullptr;
    }
    template <class Kind>
    Kind* find() {
        for (auto& layer : layers_) {
            if (auto* kind = std::get_if<Kind>(&layer)) return kind;
        }
        return nullptr;
    }
    template <class Kind>
    bool is() const {
        return find<Kind>() != nullptr;
    }

    const std::vector<Layer>& layers() const { return layers_; }

    bool operator==(const Failure&) const = default;

private:
    std::vector<Layer> layers_;
};

// Debug forms, for test output.
std::ostream& operator<<(std::ostream& out, const Refused& refused);
std::ostream& operator<<(std::ostream& out, const Failure& failure);

}  // namespace api
