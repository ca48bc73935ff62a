/*
 * Reads single JSON values into C++ values for the record tables and words the failure when a
 * value does not fit. A read either assigns `out` and returns true, or passes a description to the
 * Reading, which stores the text and returns false; that false travels up unchanged until a caller
 * takes the stored text. Unsigned numbers and enum words go through shared helpers, so the kinds
 * built on them differ in the expected text or the final lookup. After a false, `out` may be
 * partly filled and must not be used.
 */
#include "api/record.h"

#include <cfloat>
#include <cmath>

namespace api {

// Holds one text, and a later call replaces it, so a reader returns at the first false.
bool Reading::fail(std::string text) {
    error_ = std::move(text);
    return false;
}

bool Reading::wrong_type(const Json& found, std::string_view expected) {
    return fail("invalid type: " + describe_found(found) + ", expected " + std::string(expected));
}

// Takes the found part as ready words, so a caller can describe a shape: an object with two keys
// read as an enum gives "invalid value: map, expected map with a single key".
bool Reading::wrong_value(std::string_view found, std::string_view expected) {
    return fail("invalid value: " + std::string(found) + ", expected " + std::string(expected));
}

bool Reading::wrong_length(std::size_t length, std::string_view expected) {
    return fail("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

bool Reading::missing_field(std::string_view key) {
    return fail("missing field `" + std::string(key) + "`");
}

namespace kind {

namespace {

bool read_unsigned(const Json& json, std::uint64_t& out, Reading& reading,
                   std::string_view expected) {
    if (json.is_number_unsigned()) {
        out = json.get<std::uint64_t>();
        return true;
    }
    // is_number_integer also holds for unsigned numbers, so this test must follow the one above. A
    // float such as 3.0 passes neither and is a wrong type.
    if (json.is_number_integer()) {
        // A negative integer: the right type with a value the field does not allow.
        return reading.wrong_value(describe_found(json), expected);
    }
    return reading.wrong_type(json, expected);
}

// The nearest 32-bit float, without leaving the range a conversion is defined for.
float nearest_float(double value) {
    // Casting a finite double outside the float range is undefined, so those are rounded by hand.
    // Infinities and NaN go to the plain cast.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
        // Halfway between the largest float and the next power of two rounds up to infinity.
        constexpr double kHalfway = static_cast<double>(FLT_MAX) + 0x1p103;
        // FLT_MAX is 2^128 - 2^104, so kHalfway is 2^128 - 2^103, which a double holds exactly. A
        // magnitude below it comes down to FLT_MAX; 1e39 becomes infinity.
        const float magnitude = std::fabs(value) < kHalfway ? FLT_MAX : INFINITY;
        return std::signbit(value) ? -magnitude : magnitude;
    }
    return static_cast<float>(value);
}

// The variant word of an enum written as a string or as an object with one key.
bool read_enum_word(const Json& json, std::string_view& word, Reading& reading) {
    if (json.is_string()) {
        // The word is a view into `json`, valid only while that value lives unchanged.
        word = json.get_ref<const std::string&>();
        return true;
    }
    if (json.is_object()) {
        if (json.size() != 1) return reading.wrong_value("map", "map with a single key");
        const auto& [key, value] = *json.get_ref<const Json::object_t&>().begin();
        // {"word": null} gives `word`; {"word": {}} does so only while `tagged` is set; {"word":
        // 1} fails.
        if (!value.is_null() && !(reading.tagged && value.is_object() && value.empty())) {
            return reading.wrong_type(value, "unit");
        }
        word = key;
        return true;
    }
    return reading.wrong_type(json, "string or map");
}

}  // namespace

bool Text::read(const Json& json, Value& out, Reading& reading) {
    if (!json.is_string()) return reading.wrong_type(json, "a string");
    out = json.get_ref<const std::string&>();
    return true;
}

bool Flag::read(const Json& json, Value& out, Reading& reading) {
    if (!json.is_boolean()) return reading.wrong_type(json, "a boolean");
    out = json.get<bool>();
    return true;
}

bool U64::read(const Json& json, Value& out, Reading& reading) {
    return read_unsigned(json, out, reading, "u64");
}

bool Usize::read(const Json& json, Value& out, Reading& reading) {
    return read_unsigned(json, out, reading, "usize");
}

bool F32::read(const Json& json, Value& out, Reading& reading) {
    // Integers are cast straight from 64 bits, which rounds once where a detour through double
    // could round twice. Even the largest, about 1.8e19, is well within the float range.
    if (json.is_number_unsigned()) {
        out = static_cast<float>(json.get<std::uint64_t>());
    } else if (json.is_number_integer()) {
        out = static_cast<float>(json.get<std::int64_t>());
    } else if (json.is_number_float()) {
        out = nearest_float(json.get<double>());
    } else {
        return reading.wrong_type(json, "f32");
    }
    return true;
}

bool TextMap::read(const Json& json, Value& out, Reading& reading) {
    if (!json.is_object()) return reading.wrong_type(json, "a map");
    out.clear();
    for (const auto& [key, value] : json.get_ref<const Json::object_t&>()) {
        if (!value.is_string()) return reading.wrong_type(value, "a string");
        out.insert_or_assign(key, value.get_ref<const std::string&>());
    }
    return true;
}

bool AnyJson::read(const Json& json, Value& out, Reading&) {
    out = json;
    return true;
}

bool Activity::read(const Json& json, Value& out, Reading& reading) {
    std::string_view word;
    if (!read_enum_word(json, word, reading)) return false;
    // An unknown word is no failure here: whatever the lookup returns is taken.
    out = state::activity_from_word(word);
    return true;
}

bool StepState::read(const Json& json, Value& out, Reading& reading) {
    std::string_view word;
    if (!read_enum_word(json, word, reading)) return false;
    out = state::step_state_from_word(word);
    return true;
}

bool expect_sequence(const Json& json, Reading& reading) {
    return json.is_array() || reading.wrong_type(json, "a sequence");
}

}  // namespace kind

}  // namespace api
