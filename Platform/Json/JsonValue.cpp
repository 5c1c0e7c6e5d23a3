// Json over nlohmann-json: parsing goes through its SAX interface so that depth is capped while
// reading and number literals keep their text; writing is our own, because the canonical form
// needs 32-bit shortest floats, which nlohmann's dump cannot produce.

#include "Platform/Json/JsonValue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <system_error>

namespace platform {

// [SECTION] Value

namespace {
// Below this many members a scan is cheaper than a table.
constexpr std::size_t kLinearSetLimit = 16;
}  // namespace

// Makes a fresh table whose size is a power of two, so that size - 1 works as a mask, and at least
// twice the member count, so that one growth also covers members not yet indexed. Forty members
// give 128 slots, because 64 is below 80. Only the first `indexed` members are put back, so the
// caller must set that count beforehand.
void JsonValue::ObjectBody::rebuildSlots() {
    std::size_t capacity = 64;
    while (capacity < 2 * members.size()) capacity *= 2;
    slots.assign(capacity, 0);
    const std::size_t count = indexed;
    indexed = 0;
    for (std::size_t i = 0; i < count; ++i) indexMember(i);
}

// Enters member i by linear probing and leaves `indexed` at i + 1. Members must therefore go in by
// rising index, except when the rebuild below picks up the earlier ones.
void JsonValue::ObjectBody::indexMember(std::size_t i) {
    // Kept at most half full, so a probe always ends at an empty slot.
    if (2 * (indexed + 1) > slots.size()) {
        // Setting the count to i makes the rebuild enter members 0 to i - 1 before this one
        // follows. set() depends on that when it appends the seventeenth member: it calls
        // indexMember(16) with no table and `indexed` at 0. The rebuild's own calls do not come
        // back here, since the new capacity fits all members at half load.
        indexed = i;
        rebuildSlots();
    }
    const std::size_t mask = slots.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(members[i].first) & mask;
    while (slots[slot] != 0) {
        if (members[slots[slot] - 1].first == members[i].first) break;  // a duplicate: the later wins
        slot = (slot + 1) & mask;
    }
    // For a duplicate key this overwrites the earlier index, so the key takes one slot while
    // `indexed` still counts both members.
    slots[slot] = static_cast<std::uint32_t>(i + 1);
    indexed = i + 1;
}

// Finds the member that set() should replace, or nullptr for a new key. The pointer goes into
// `members` and is stale once that vector grows.
JsonValue* JsonValue::ObjectBody::memberForSet(std::string_view key) {
    if (members.size() <= kLinearSetLimit && slots.empty()) {
        // Backwards, so that duplicates from parsing yield the last one, the same answer the table
        // gives.
        for (auto it = members.rbegin(); it != members.rend(); ++it)
            if (it->first == key) return &it->second;
        return nullptr;
    }
    // Members added by other means (parsing, the Object constructor) join the table first.
    while (indexed < members.size()) indexMember(indexed);
    // The table exists by now: either it did on entry, or more than sixteen members were waiting
    // and the loop above created it. The mask is therefore valid.
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(key)&mask; slots[slot] != 0;
         slot = (slot + 1) & mask) {
        if (members[slots[slot] - 1].first == key) return &members[slots[slot] - 1].second;
    }
    return nullptr;
}

// A replaced member keeps its place in insertion order; a new one goes to the end. Taking `value`
// by value means that a copy of one of this object's own members survives the growth of the
// vector.
JsonValue& JsonValue::set(std::string_view key, JsonValue value) & {
    if (isNull()) value_ = ObjectBody{};
    assert(asObject() && "set() on a value that is not an object");
    auto& body = std::get<ObjectBody>(value_);
    if (JsonValue* existing = body.memberForSet(key)) {
        *existing = std::move(value);
        return *this;
    }
    // Slots hold index + 1 in 32 bits, so the largest index that fits is UINT32_MAX - 1.
    assert(body.members.size() < UINT32_MAX && "object too large for its index");
    body.members.emplace_back(std::string(key), std::move(value));
    // If a table exists, memberForSet() has just indexed all older members, so the new one is next
    // in line.
    if (!body.slots.empty() || body.members.size() > kLinearSetLimit)
        body.indexMember(body.members.size() - 1);
    return *this;
}

JsonValue& JsonValue::push(JsonValue value) & {
    if (isNull()) value_ = Array{};
    assert(asArray() && "push() on a value that is not an array");
    std::get<Array>(value_).push_back(std::move(value));
    return *this;
}

// The case numbers are positions in the variant that declares value_, so reordering or inserting
// an alternative there needs the same change here. Signed and unsigned storage both report as
// integer.
JsonValue::Type JsonValue::type() const {
    switch (value_.index()) {
        case 0:
            return Type::null;
        case 1:
            return Type::boolean;
        case 2:
        case 3:
            return Type::integer;
        case 4:
            return Type::number;
        case 5:
            return Type::string;
        case 6:
            return Type::array;
        default:
            return Type::object;
    }
}

std::optional<bool> JsonValue::asBool() const {
    if (const bool* b = std::get_if<bool>(&value_)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> JsonValue::asInt64() const {
    if (const auto* i = std::get_if<std::int64_t>(&value_)) return *i;
    // "-0" is kept as a number so that it reads back as -0.0; as an integer it is still 0.
    if (const auto* n = std::get_if<Number>(&value_); n && n->text == "-0") return 0;
    return std::nullopt;  // unsigned values beyond the signed range are the only other integers
}

namespace {
// Succeeds only if from_chars consumes the whole text and the result is finite in T: 1e39 fails as
// a float but reads as a double.
template <typename T>
std::optional<T> parseFinite(const std::string& text) {
    T out{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) return std::nullopt;
    return out;
}
}  // namespace

std::optional<double> JsonValue::asDouble() const {
    if (const auto* i = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&value_)) return static_cast<double>(*u);
    if (const auto* n = std::get_if<Number>(&value_)) {
        // A parsed number is read from its literal; a built one has no text and falls back to the
        // stored value.
        if (!n->text.empty()) return parseFinite<double>(n->text);
        if (!std::isfinite(n->value)) return std::nullopt;
        return n->value;
    }
    return std::nullopt;
}

std::optional<float> JsonValue::asFloat() const {
    if (const auto* i = std::get_if<std::int64_t>(&value_)) return static_cast<float>(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&value_)) return static_cast<float>(*u);
    if (const auto* n = std::get_if<Number>(&value_)) {
        if (!n->text.empty()) return parseFinite<float>(n->text);
        // The test follows the narrowing because a finite double such as 1e300 has no finite
        // float.
        const auto f = static_cast<float>(n->value);
        if (!std::isfinite(f)) return std::nullopt;
        return f;
    }
    return std::nullopt;
}

// Scans the members and leaves the hash table alone: after parsing the table may lag behind, and
// this const method could not bring it up to date.
const JsonValue* JsonValue::find(std::string_view key) const {
    const auto* members = asObject();
    if (!members) return nullptr;
    for (auto it = members->rbegin(); it != members->rend(); ++it)
        if (it->first == key) return &it->second;
    return nullptr;
}

// [SECTION] Writing

namespace {

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF.
bool appendEscaped(std::string& out, std::string_view s) {
    // On failure the text written so far stays in `out`; writeJson() and writeCanonicalJson() then
    // drop the whole string.
    out.push_back('"');
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            // Copies the longest stretch without escapes in one append. 0x7F belongs to it, since
            // JSON demands escapes only for the quote, the backslash and bytes below 0x20.
            const auto* run = p;
            while (p < end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\') ++p;
            out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
            continue;
        }
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20) {
                        static constexpr char hex[] = "0123456789abcdef";
                        out += "\\u00";
                        // The high and low half of the byte become two hex digits: 0x1f gives 1
                        // and f, so the escape ends in 001f.
                        out.push_back(hex[c >> 4]);
                        out.push_back(hex[c & 15]);
                    } else {
                        out.push_back(static_cast<char>(c));
                    }
            }
            ++p;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        // The lead byte fixes the length and supplies the top bits. 0x80 to 0xBF are continuation
        // bytes, 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 lie beyond
        // Unicode, so all of these end in the final false.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else
            return false;
        // Must come before the loop reads p[i], so that a sequence cut off at the end fails
        // without reading past the string.
        if (static_cast<std::size_t>(end - p) < len) return false;
        for (std::size_t i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Two-byte forms need no test here, because the lowest lead byte 0xC2 already gives at
        // least 0x80.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        out.append(reinterpret_cast<const char*>(p), len);
        p += len;
    }
    out.push_back('"');
    return true;
}

// to_chars picks the shortest text that restores the value in type T, so T decides the output:
// 0.1f gives 0.1, while the same value as a double gives 0.10000000149011612. Whole values get no
// decimal point: 22.0 is written as 22 and parses back as an integer.
template <typename T>
bool appendShortest(std::string& out, T value) {
    if (!std::isfinite(value)) return false;
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return false;
    out.append(buf, end);
    return true;
}

}  // namespace

// Walks a value recursively: write() dispatches on the stored alternative, and the container
// overloads of put() call write() for their elements. A false from any level ends the walk at once
// and leaves `out` incomplete.
struct JsonWriter {
    bool sorted;
    std::string out;

    bool write(const JsonValue& v) {
        return std::visit([this](const auto& x) { return put(x); }, v.value_);
    }
    bool put(std::nullptr_t) {
        out += "null";
        return true;
    }
    bool put(bool b) {
        out += b ? "true" : "false";
        return true;
    }
    bool put(std::int64_t i) { return appendInteger(i); }
    bool put(std::uint64_t u) { return appendInteger(u); }
    bool put(const JsonValue::Number& n) {
        // Works from the value and not from the literal that was read, so a parsed 1.50 is written
        // as 1.5. The cast is exact for a value built from a float, since the double holds that
        // same float.
        return n.single ? appendShortest(out, static_cast<float>(n.value)) : appendShortest(out, n.value);
    }
    bool put(const std::string& s) { return appendEscaped(out, s); }
    bool put(const JsonValue::Array& a) {
        out.push_back('[');
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i) out.push_back(',');
            if (!write(a[i])) return false;
        }
        out.push_back(']');
        return true;
    }
    bool put(const JsonValue::ObjectBody& body) {
        const JsonValue::Object& o = body.members;
        // Sorting pointers leaves the const members where they are and copies no keys or values.
        std::vector<const JsonValue::Member*> members;
        members.reserve(o.size());
        for (const auto& m : o) members.push_back(&m);
        // Stable, so that duplicate keys keep their order and the last one still wins when the
        // text is read again.
        if (sorted)
            std::stable_sort(members.begin(), members.end(),
                             [](const auto* a, const auto* b) { return a->first < b->first; });
        out.push_back('{');
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i) out.push_back(',');
            if (!appendEscaped(out, members[i]->first)) return false;
            out.push_back(':');
            if (!write(members[i]->second)) return false;
        }
        out.push_back('}');
        return true;
    }
    template <typename I>
    bool appendInteger(I i) {
        // The longest 64-bit integers take 20 characters, for example -9223372036854775808.
        char buf[24];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
        out.append(buf, end);
        return ec == std::errc();
    }
};

std::optional<std::string> writeCanonicalJson(const JsonValue& value) {
    JsonWriter w{true, {}};
    if (!w.write(value)) return std::nullopt;
    // Being a member of w, the string would be copied into the result without the explicit move.
    return std::move(w.out);
}

std::optional<std::string> writeJson(const JsonValue& value) {
    JsonWriter w{false, {}};
    if (!w.write(value)) return std::nullopt;
    return std::move(w.out);
}

// [SECTION] Parsing

// Builds a JsonValue from nlohmann's SAX events. Containers under construction live on a stack
// and are moved into their parent when closed, so no pointer into a growing vector is kept.
class JsonDocumentBuilder {
  public:
    using json = nlohmann::json;

    // negativeZeros: the ordinals (in text order) of the number literals that are exactly "-0".
    JsonDocumentBuilder(std::size_t maxDepth, std::vector<std::size_t> negativeZeros)
        : maxDepth_(maxDepth), negativeZeros_(std::move(negativeZeros)) {}

    bool null() { return add(JsonValue()); }
    bool boolean(bool b) { return add(JsonValue(b)); }
    bool number_integer(json::number_integer_t i) {
        // nlohmann reads "-0" as the integer 0; our writers write -0.0 that way, so keep its sign.
        const std::size_t ordinal = numberOrdinal_++;
        // A literal such as -0.0 does not come through here; it reaches number_float() with its
        // text.
        if (i == 0 && isNegativeZero(ordinal)) return add(JsonValue::parsedNumber(-0.0, "-0"));
        return add(JsonValue(static_cast<std::int64_t>(i)));
    }
    bool number_unsigned(json::number_unsigned_t u) {
        // Counted here too, because negativeZeroLiterals() numbers literals of all kinds; a missed
        // count would shift the later ordinals.
        ++numberOrdinal_;
        return add(JsonValue(static_cast<std::uint64_t>(u)));
    }
    // Receives fractions and exponents, and also integers too large for 64 bits. Keeping the text
    // lets asDouble() and asFloat() parse it at their own precision.
    bool number_float(json::number_float_t d, const json::string_t& text) {
        ++numberOrdinal_;
        return add(JsonValue::parsedNumber(d, text));
    }
    bool string(json::string_t& s) { return add(JsonValue(std::move(s))); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(JsonValue::object()); }
    // The key waits in the innermost container's entry until its value arrives. In {"a":{"b":1}}
    // the inner object pushes its own entry, so "a" survives until close() hands the finished
    // object to add().
    bool key(json::string_t& k) {
        keys_.back() = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JsonValue::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // There is a root only once add() has run with an empty stack. The value is moved out, so call
    // this once.
    std::optional<JsonValue> take() {
        if (!done_) return std::nullopt;
        return std::move(root_);
    }

  private:
    // Ordinals must be asked for in rising order. The cursor only moves forward, which keeps all
    // lookups together linear in the list.
    bool isNegativeZero(std::size_t ordinal) {
        while (nextNegativeZero_ < negativeZeros_.size() && negativeZeros_[nextNegativeZero_] < ordinal)
            ++nextNegativeZero_;
        return nextNegativeZero_ < negativeZeros_.size() && negativeZeros_[nextNegativeZero_] == ordinal;
    }

    bool open(JsonValue container) {
        // Tested before the push, so maxDepth counts open containers: with 2, [[1]] passes and
        // [[[1]]] stops the parse. With 0 only a bare scalar is accepted.
        if (stack_.size() >= maxDepth_) return false;
        stack_.push_back(std::move(container));
        keys_.emplace_back();
        return true;
    }
    bool close() {
        // The container leaves the stack before add() runs, so that add() finds the parent on top,
        // or an empty stack for the root.
        JsonValue v = std::move(stack_.back());
        stack_.pop_back();
        keys_.pop_back();
        return add(std::move(v));
    }
    // Stores a finished value as the root, an array element or an object member. Members are
    // appended without touching the hash table, so duplicates stay and `indexed` remains 0 until a
    // later set() catches up.
    bool add(JsonValue v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            done_ = true;
            return true;
        }
        auto& top = stack_.back().value_;
        if (auto* a = std::get_if<JsonValue::Array>(&top))
            a->push_back(std::move(v));
        else
            std::get<JsonValue::ObjectBody>(top).members.emplace_back(std::move(keys_.back()), std::move(v));
        return true;
    }

    std::size_t maxDepth_;
    std::vector<std::size_t> negativeZeros_;
    std::size_t nextNegativeZero_ = 0;
    std::size_t numberOrdinal_ = 0;
    std::vector<JsonValue> stack_;
    std::vector<std::string> keys_;
    JsonValue root_;
    bool done_ = false;
};

namespace {

// The SAX events carry no text for integers, so the literals "-0" are found by a scan of their
// own: numbers outside strings, counted in text order as the parser reports them. Only text that
// parses is ever looked up, so the scan needs no error handling of its own.
std::vector<std::size_t> negativeZeroLiterals(std::string_view text) {
    std::vector<std::size_t> found;
    // A hit proves little, as -0.5 and strings can contain these characters too; it only makes the
    // full scan worthwhile.
    if (text.find("-0") == std::string_view::npos) return found;
    std::size_t ordinal = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            // Stepping over the character after a backslash keeps an escaped quote from ending the
            // string early.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t start = i;
            while (i < text.size() && (text[i] == '-' || text[i] == '+' || text[i] == '.' || text[i] == 'e' ||
                                       text[i] == 'E' || (text[i] >= '0' && text[i] <= '9')))
                ++i;
            // The whole token is compared, so -0.5 and 1e-0 do not match. In [1,"-0",-0] the 1 has
            // ordinal 0, the string is skipped, and the last literal is recorded as 1.
            if (text.substr(start, i - start) == "-0") found.push_back(ordinal);
            ++ordinal;
        } else {
            ++i;
        }
    }
    return found;
}

}  // namespace

std::optional<JsonValue> parseJson(std::string_view text, std::size_t maxDepth) {
    try {
        // The scan allocates too, so it belongs inside the try.
        JsonDocumentBuilder builder(maxDepth, negativeZeroLiterals(text));
        if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                       nlohmann::json::input_format_t::json,
                                       /*strict=*/true, /*ignore_comments=*/false))
            return std::nullopt;
        return builder.take();
    } catch (...) {
        return std::nullopt;  // only allocation failure gets here; a reader gives no reason
    }
}

// [SECTION] Object reader

JsonObjectReader::JsonObjectReader(const JsonValue& value) : object_(value.asObject() ? &value : nullptr) {}

// After a failure this returns nullptr without a lookup, which is what makes failure permanent.
// Results point into the document, so it must outlive the reader and stay unchanged meanwhile.
const JsonValue* JsonObjectReader::member(std::string_view key) {
    if (!object_) return nullptr;
    const JsonValue* v = object_->find(key);
    if (!v) fail();
    return v;
}

namespace {
// Turns an accessor's empty result into a failed reader and a value-initialised T, such as 0 or
// false.
template <typename T>
T orFail(JsonObjectReader& r, std::optional<T> v) {
    if (!v) {
        r.fail();
        return T{};
    }
    return *v;
}
}  // namespace

bool JsonObjectReader::boolean(std::string_view key) {
    const JsonValue* v = member(key);
    return v ? orFail(*this, v->asBool()) : false;
}

// A literal 3.0 fails here, because asInt64() does not convert numbers stored as floating point.
std::int64_t JsonObjectReader::int64(std::string_view key) {
    const JsonValue* v = member(key);
    return v ? orFail(*this, v->asInt64()) : 0;
}

// Integer literals are accepted as well: 3 reads as 3.0.
double JsonObjectReader::float64(std::string_view key) {
    const JsonValue* v = member(key);
    return v ? orFail(*this, v->asDouble()) : 0.0;
}

float JsonObjectReader::float32(std::string_view key) {
    const JsonValue* v = member(key);
    return v ? orFail(*this, v->asFloat()) : 0.0f;
}

// Returns a copy, which stays valid after the document is gone.
std::string JsonObjectReader::string(std::string_view key) {
    const JsonValue* v = member(key);
    if (!v) return {};
    const std::string* s = v->asString();
    if (!s) {
        fail();
        return {};
    }
    return *s;
}

// Returns a reference into the document, or to a static empty array that remains valid after the
// call. A caller can loop over the result first and test the reader once at the end.
const JsonValue::Array& JsonObjectReader::array(std::string_view key) {
    static const JsonValue::Array empty;
    const JsonValue* v = member(key);
    const JsonValue::Array* a = v ? v->asArray() : nullptr;
    if (!a) {
        // Repeats the failure harmlessly when member() has already recorded it.
        fail();
        return empty;
    }
    return *a;
}

// Hands out the raw member list, so duplicate keys from parsing are all present, in text order.
const JsonValue::Object& JsonObjectReader::object(std::string_view key) {
    static const JsonValue::Object empty;
    const JsonValue* v = member(key);
    const JsonValue::Object* o = v ? v->asObject() : nullptr;
    if (!o) {
        fail();
        return empty;
    }
    return *o;
}

}  // namespace platform
