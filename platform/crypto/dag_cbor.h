#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace platform {

// The deterministic DAG-CBOR bytes of a JSON value: integers in their shortest form, every
// floating-point number as a 64-bit float, map entries ordered by their encoded keys (shorter
// keys first, then byte by byte), and no object given a special meaning. Nothing when the value
// holds what DAG-CBOR cannot (binary data, an infinite or NaN number).
std::optional<std::string> dag_cbor(const nlohmann::ordered_json& value);

}  // namespace platform
