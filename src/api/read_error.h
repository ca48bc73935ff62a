#pragma once

#include "api/expected.h"

#include <string>

namespace api {

// A record that could not be read from a JSON value: one line of text, such as
// "missing field `token`" or "invalid type: null, expected a string". It carries no kind and no
// position; nothing of the record that failed is kept.
struct ReadError {
    std::string text;

    bool operator==(const ReadError&) const = default;
};

// A record read from JSON, or why it could not be.
template <class T>
using Decoded = Expected<T, ReadError>;

}  // namespace api
