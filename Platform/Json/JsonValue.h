#pragma once
// A JSON document value with two compact writers and a strict, bounded reader.
//
// Building and writing a record:
//     auto doc = platform::JsonValue::object()
//                    .set("title", "Bay")
//                    .set("widthFt", 22.0)              // double: shortest 64-bit text
//                    .set("x", 1.5f)                    // float: shortest 32-bit text
//                    .set("nodes", platform::JsonValue::array().push(1).push(2));
//     std::optional<std::string> hashed = platform::writeCanonicalJson(doc);  // sorted keys
//     std::optional<std::string> plain  = platform::writeJson(doc);           // insertion order
// Both writers emit no white space and fail (no result) on a NaN or infinite number or on a
// string that is not valid UTF-8, so a written document always reads back.
//
// Reading a record (every key required, types checked, other members ignored):
//     std::optional<platform::JsonValue> doc = platform::parseJson(text);
//     if (!doc) return std::nullopt;
//     platform::JsonObjectReader r(*doc);
//     std::int64_t version = r.int64("schemaVersion");
//     std::string title = r.string("title");
//     const platform::JsonValue::Object& params = r.object("parameters");
//     if (!r) return std::nullopt;  // any missing or mistyped key fails the whole read
//
// Readers and writers never throw (allocation failure while reading is no result). Values are
// plain data: any thread, no shared state.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class JsonValue {
  public:
    using Array = std::vector<JsonValue>;
    using Member = std::pair<std::string, JsonValue>;
    // Members in insertion order. Built objects have unique keys; a parsed object keeps
    // duplicates and find() answers the last one, as most readers do.
    using Object = std::vector<Member>;

    enum class Type { null, boolean, integer, number, string, array, object };

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool b) : value_(b) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) JsonValue(T i) {
        // One representation per value, so equal integers compare equal however they were made.
        if constexpr (std::is_signed_v<T>)
            value_ = static_cast<std::int64_t>(i);
        else if (static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(INT64_MAX))
            value_ = static_cast<std::int64_t>(i);
        else
            value_ = static_cast<std::uint64_t>(i);
    }
    // A float is written in the shortest text that reads back as the same 32-bit value; a double
    // in the shortest that reads back as the same 64-bit value.
    JsonValue(float f) : value_(Number{static_cast<double>(f), {}, true}) {}
    JsonValue(double d) : value_(Number{d, {}, false}) {}
    JsonValue(const char* s) : value_(std::string(s)) {}
    JsonValue(std::string s) : value_(std::move(s)) {}
    JsonValue(std::string_view s) : value_(std::string(s)) {}
    JsonValue(Array a) : value_(std::move(a)) {}
    JsonValue(Object o) : value_(ObjectBody{std::move(o), {}, 0}) {}

    static JsonValue object() { return JsonValue(Object{}); }
    static JsonValue array() { return JsonValue(Array{}); }

    // Builders. set() turns a null into an object and replaces a member of the same key (the
    // last one, in a parsed object with duplicates) in constant expected time, so an object of n
    // members is built in O(n); push() turns a null into an array. Both return *this for chaining. Calling
    // them on any other kind of value is a programmer error.
    JsonValue& set(std::string_view key, JsonValue value) &;
    JsonValue&& set(std::string_view key, JsonValue value) && {
        return std::move(set(key, std::move(value)));
    }
    JsonValue& push(JsonValue value) &;
    JsonValue&& push(JsonValue value) && { return std::move(push(std::move(value))); }

    Type type() const;
    bool isNull() const { return type() == Type::null; }

    // Typed access; no result when the value is of another JSON type.
    std::optional<bool> asBool() const;
    // Only an integer literal within the signed 64-bit range ("3", not "3.0").
    std::optional<std::int64_t> asInt64() const;
    // Any number that is finite at 64-bit precision.
    std::optional<double> asDouble() const;
    // Any number read at 32-bit precision from its own text (no double rounding); finite only.
    std::optional<float> asFloat() const;
    const std::string* asString() const { return std::get_if<std::string>(&value_); }
    const Array* asArray() const { return std::get_if<Array>(&value_); }
    const Object* asObject() const {
        const auto* body = std::get_if<ObjectBody>(&value_);
        return body ? &body->members : nullptr;
    }

    // The member of an object, or nullptr when this is no object or has no such key.
    const JsonValue* find(std::string_view key) const;

    // Structural equality; numbers compare by value, objects by members in order.
    friend bool operator==(const JsonValue&, const JsonValue&) = default;

  private:
    friend class JsonDocumentBuilder;
    friend struct JsonWriter;

    struct Number {
        double value = 0;
        std::string text;     // the literal as read, empty for built values
        bool single = false;  // written at 32-bit precision
        friend bool operator==(const Number& a, const Number& b) { return a.value == b.value; }
    };
    // An object's members and, once it has grown past a few members, a hash table of member
    // indices (open addressing, index + 1, 0 for an empty slot) covering members[0, indexed).
    // The table only speeds up set(): equality looks at the members alone.
    struct ObjectBody {
        Object members;
        std::vector<std::uint32_t> slots;
        std::size_t indexed = 0;
        friend bool operator==(const ObjectBody& a, const ObjectBody& b) { return a.members == b.members; }

        JsonValue* memberForSet(std::string_view key);
        void indexMember(std::size_t i);
        void rebuildSlots();
    };

    static JsonValue parsedNumber(double value, std::string text) {
        JsonValue v;
        v.value_ = Number{value, std::move(text), false};
        return v;
    }

    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, Number, std::string, Array, ObjectBody>
        value_{nullptr};
};

// Members sorted by key (byte order of the UTF-8 text), no white space: the form that is hashed
// and stored. No result for a non-finite number or invalid UTF-8.
std::optional<std::string> writeCanonicalJson(const JsonValue& value);

// Members in insertion order, no white space: for documents that are not hashed.
std::optional<std::string> writeJson(const JsonValue& value);

// Deepest nesting of arrays and objects that parseJson accepts by default; our documents need 3.
inline constexpr std::size_t kJsonDefaultMaxDepth = 64;

// Strict RFC 8259 text (UTF-8, no comments, nothing after the value). No result on any error,
// including nesting deeper than maxDepth.
std::optional<JsonValue> parseJson(std::string_view text, std::size_t maxDepth = kJsonDefaultMaxDepth);

// Reads required members of one object. The first missing, null or mistyped member marks the
// reader failed; from then on every accessor returns an empty value and the reader stays false.
class JsonObjectReader {
  public:
    explicit JsonObjectReader(const JsonValue& value);

    explicit operator bool() const { return object_ != nullptr; }
    bool ok() const { return object_ != nullptr; }
    void fail() { object_ = nullptr; }

    bool boolean(std::string_view key);
    std::int64_t int64(std::string_view key);
    double float64(std::string_view key);
    float float32(std::string_view key);
    std::string string(std::string_view key);
    const JsonValue::Array& array(std::string_view key);
    const JsonValue::Object& object(std::string_view key);

  private:
    const JsonValue* member(std::string_view key);
    const JsonValue* object_;
};

}  // namespace platform
