#pragma once

#include "api/expected.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace api {

// The value model of every service answer and local file: objects keep the order of the document
// (a repeated key keeps its first place and takes the later value), and non-negative integers,
// negative integers and floating-point numbers stay apart.
using Json = nlohmann::ordered_json;

// Objects and arrays may nest this deep in a document we read; deeper ones are refused, so that no
// answer can exhaust the stack of the code that walks or copies the value.
inline constexpr int kMaxJsonDepth = 512;

// Reads one JSON document (the whole text, surrounding blanks allowed). The failure is the JSON
// reader's message, one line, such as "parse error at line 1, column 1: syntax error while
// parsing value - unexpected end of input; expected '[', '{', or a literal".
Expected<Json, std::string> parse_json(std::string_view text);

// How a value found where another was expected is named in reading failures: "null",
// "boolean `true`", "integer `-1`", "floating point `2.0`", "string \"240\"", "sequence", "map".
std::string describe_found(const Json& value);

// The shortest text that reads back as the same double, always showing that it is a floating-point
// number: "2.0", "240.5", "-0.0", "1e300", "1.5e-7". Plain notation for exponents -5 to 16.
std::string float_text(double value);

// The member `key` of an object, or null when the value is no object or lacks it.
const Json& member(const Json& value, const char* key);

// The member `key` when it is a string, else the empty string.
std::string text_member(const Json& value, const char* key);

}  // namespace api
