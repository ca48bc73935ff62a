#pragma once

// The one reader of service records. A record is declared once as a table of fields (key, kind,
// requirement class) and read from a JSON value in either of its two forms: an object read by key
// (unknown keys skipped, key order free) or an array read by position in declaration order.

#include "api/json.h"
#include "api/read_error.h"
#include "state/activity.h"

#include <cassert>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace api {

// What a field takes when its key is absent.
enum class Need : std::uint8_t {
    Required,    // the record cannot be read without it, in either form
    Default,     // the record's own initial value, when the key is absent or the array ends early
    ObjectOnly,  // none when the key is absent; in the array form its place must be there (null
                 // gives none)
};
inline constexpr Need Required = Need::Required;
inline constexpr Need Default = Need::Default;
inline constexpr Need ObjectOnly = Need::ObjectOnly;

// The state of one reading: the failure text once something went wrong.
class Reading {
public:
    // Each returns false, so that a kind can write `return reading.missing_field(key);`.
    bool fail(std::string text);
    bool wrong_type(const Json& found, std::string_view expected);
    bool wrong_value(std::string_view found, std::string_view expected);
    bool wrong_length(std::size_t length, std::string_view expected);
    bool missing_field(std::string_view key);

    std::string take_error() { return std::move(error_); }

    // Inside the variant of a tagged record, an enum written as a one-key object may hold an
    // empty object as well as null.
    bool tagged = false;

private:
    std::string error_;
};

// Value kinds: each reads one JSON value into one C++ value, or fails with the kind's text.
namespace kind {

struct Text {
    using Value = std::string;
    static bool read(const Json& json, Value& out, Reading& reading);
};

struct Flag {
    using Value = bool;
    static bool read(const Json& json, Value& out, Reading& reading);
};

// Unsigned 64-bit cursors and counters ("u64") and counts ("usize"): a non-negative integer.
struct U64 {
    using Value = std::uint64_t;
    static bool read(const Json& json, Value& out, Reading& reading);
};
struct Usize {
    using Value = std::uint64_t;
    static bool read(const Json& json, Value& out, Reading& reading);
};

// Any number, to the nearest 32-bit float.
struct F32 {
    using Value = float;
    static bool read(const Json& json, Value& out, Reading& reading);
};

// An object whose values are all strings.
struct TextMap {
    using Value = std::map<std::string, std::string>;
    static bool read(const Json& json, Value& out, Reading& reading);
};

// Any JSON value, kept as it is.
struct AnyJson {
    using Value = Json;
    static bool read(const Json& json, Value& out, Reading& reading);
};

struct Activity {
    using Value = state::Activity;
    static bool read(const Json& json, Value& out, Reading& reading);
};

struct StepState {
    using Value = state::StepState;
    static bool read(const Json& json, Value& out, Reading& reading);
};

// A record: a type with `static const api::Record<T>& record()`, or with its own
// `static bool read_into(const Json&, T&, Reading&)` (a record with variants).
template <class T>
struct Nested {
    using Value = T;
    static bool read(const Json& json, Value& out, Reading& reading) {
        if constexpr (requires { T::record(); }) {
            return T::record().read_into(json, out, reading);
        } else {
            return T::read_into(json, out, reading);
        }
    }
};

template <class T>
struct For {
    using Kind = Nested<T>;
};
template <>
struct For<std::string> {
    using Kind = Text;
};
template <>
struct For<bool> {
    using Kind = Flag;
};

bool expect_sequence(const Json& json, Reading& reading);

// An array, each element read by the element kind; one element that fails fails the list.
template <class K>
struct List {
    using Value = std::vector<typename K::Value>;
    static bool read(const Json& json, Value& out, Reading& reading) {
        if (!expect_sequence(json, reading)) return false;
        out.clear();
        out.reserve(json.size());
        for (const auto& element : json) {
            if (!K::read(element, out.emplace_back(), reading)) return false;
        }
        return true;
    }
};

}  // namespace kind

// One row of a record's table.
template <class R>
struct Field {
    std::string_view key;
    Need need;
    std::function<bool(const Json&, R&, Reading&)> read;
};

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

// A field of kind K held in a member of type K::Value or std::optional<K::Value> (null gives none).
template <class K, class R, class M>
Field<R> field(std::string_view key, M R::*member, Need need) {
    if constexpr (is_optional_v<M>) {
        static_assert(std::is_same_v<typename M::value_type, typename K::Value>);
        return {key, need, [member](const Json& json, R& record, Reading& reading) {
                    auto& slot = record.*member;
                    if (json.is_null()) {
                        slot.reset();
                        return true;
                    }
                    return K::read(json, slot.emplace(), reading);
                }};
    } else {
        static_assert(std::is_same_v<M, typename K::Value>);
        return {key, need, [member](const Json& json, R& record, Reading& reading) {
                    return K::read(json, record.*member, reading);
                }};
    }
}

template <class R, class M>
Field<R> text(std::string_view key, M R::*member, Need need) {
    return field<kind::Text>(key, member, need);
}
template <class R, class M>
Field<R> flag(std::string_view key, M R::*member, Need need) {
    return field<kind::Flag>(key, member, need);
}
template <class R, class M>
Field<R> u64(std::string_view key, M R::*member, Need need) {
    return field<kind::U64>(key, member, need);
}
template <class R, class M>
Field<R> usize(std::string_view key, M R::*member, Need need) {
    return field<kind::Usize>(key, member, need);
}
template <class R, class M>
Field<R> f32(std::string_view key, M R::*member, Need need) {
    return field<kind::F32>(key, member, need);
}
template <class R, class M>
Field<R> text_map(std::string_view key, M R::*member, Need need) {
    return field<kind::TextMap>(key, member, need);
}
template <class R, class M>
Field<R> any_json(std::string_view key, M R::*member, Need need) {
    return field<kind::AnyJson>(key, member, need);
}
template <class R, class M>
Field<R> activity(std::string_view key, M R::*member, Need need) {
    return field<kind::Activity>(key, member, need);
}
template <class R, class M>
Field<R> step_state(std::string_view key, M R::*member, Need need) {
    return field<kind::StepState>(key, member, need);
}

// A nested record, plain or optional.
template <class R, class M>
Field<R> record(std::string_view key, M R::*member, Need need) {
    if constexpr (is_optional_v<M>) {
        return field<kind::Nested<typename M::value_type>>(key, member, need);
    } else {
        return field<kind::Nested<M>>(key, member, need);
    }
}

// A list of texts, flags or records.
template <class R, class E>
Field<R> list(std::string_view key, std::vector<E> R::*member, Need need) {
    return field<kind::List<typename kind::For<E>::Kind>>(key, member, need);
}

// Marks the table of one variant of a record with variants.
struct AsVariant {};
inline constexpr AsVariant as_variant{};

// The table of one record: its name as the failures write it ("Login") and its fields in
// declaration order, which is the element order of the array form.
template <class R>
class Record {
public:
    Record(std::string_view name, std::vector<Field<R>> fields)
        : Record("struct ", name, std::move(fields)) {}

    // One variant of a record with variants: failures name it "struct variant Turn::You".
    Record(AsVariant, std::string_view name, std::vector<Field<R>> fields)
        : Record("struct variant ", name, std::move(fields)) {}

    // The whole reading: the record, or the failure. A failure leaves nothing behind.
    Decoded<R> read(const Json& json) const {
        Reading reading;
        R out{};
        if (!read_into(json, out, reading)) return unexpected(ReadError{reading.take_error()});
        return out;
    }

    bool read_into(const Json& json, R& out, Reading& reading) const {
        if (json.is_object()) return read_object(json, out, reading);
        if (json.is_array()) {
            const auto& elements = json.get_ref<const Json::array_t&>();
            return read_elements(elements.data(), elements.size(), out, reading);
        }
        return reading.wrong_type(json, expecting_);
    }

    bool read_object(const Json& json, R& out, Reading& reading) const {
        std::uint64_t seen = 0;
        for (const auto& [key, value] : json.get_ref<const Json::object_t&>()) {
            for (std::size_t i = 0; i < fields_.size(); ++i) {
                if (fields_[i].key != key) continue;
                if (!fields_[i].read(value, out, reading)) return false;
                seen |= std::uint64_t{1} << i;
                break;
            }
        }
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i].need == Required && !(seen & (std::uint64_t{1} << i))) {
                return reading.missing_field(fields_[i].key);
            }
        }
        return true;
    }

    // The array form over `count` consecutive elements (a tagged record passes its tail).
    bool read_elements(const Json* first, std::size_t count, R& out, Reading& reading) const {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (i < count) {
                if (!fields_[i].read(first[i], out, reading)) return false;
            } else if (fields_[i].need != Default) {
                return reading.wrong_length(i, length_);
            }
        }
        if (count > fields_.size()) return reading.wrong_length(count, "fewer elements in array");
        return true;
    }

    const std::string& expecting() const { return expecting_; }

private:
    Record(std::string_view prefix, std::string_view name, std::vector<Field<R>> fields)
        : expecting_(std::string(prefix) + std::string(name)),
          length_(expecting_ + " with " + std::to_string(fields.size()) + " elements"),
          fields_(std::move(fields)) {
        assert(fields_.size() <= 64);
    }

    std::string expecting_;
    std::string length_;
    std::vector<Field<R>> fields_;
};

// Reads a record of type T (a table record or one with variants) from a JSON value.
template <class T>
Decoded<T> read(const Json& json) {
    Reading reading;
    T out{};
    if (!kind::Nested<T>::read(json, out, reading)) {
        return unexpected(ReadError{reading.take_error()});
    }
    return out;
}

// Reads a JSON array of records of type T; one element that fails fails the whole list.
template <class T>
Decoded<std::vector<T>> read_list(const Json& json) {
    Reading reading;
    std::vector<T> out;
    if (!kind::List<typename kind::For<T>::Kind>::read(json, out, reading)) {
        return unexpected(ReadError{reading.take_error()});
    }
    return out;
}

}  // namespace api
