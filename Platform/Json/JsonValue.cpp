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

JsonValue& JsonValue::set(std::string_view key, JsonValue value) & {
    if (isNull()) value_ = Object{};
    assert(asObject() && "set() on a value that is not an object");
    auto& members = std::get<Object>(value_);
    for (auto& [k, v] : members) {
        if (k == key) {
            v = std::move(value);
            return *this;
        }
    }
    members.emplace_back(std::string(key), std::move(value));
    return *this;
}

JsonValue& JsonValue::push(JsonValue value) & {
    if (isNull()) value_ = Array{};
    assert(asArray() && "push() on a value that is not an array");
    std::get<Array>(value_).push_back(std::move(value));
    return *this;
}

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
    return std::nullopt;  // unsigned values beyond the signed range are the only other integers
}

namespace {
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
        const auto f = static_cast<float>(n->value);
        if (!std::isfinite(f)) return std::nullopt;
        return f;
    }
    return std::nullopt;
}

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
    out.push_back('"');
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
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
        if (static_cast<std::size_t>(end - p) < len) return false;
        for (std::size_t i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        out.append(reinterpret_cast<const char*>(p), len);
        p += len;
    }
    out.push_back('"');
    return true;
}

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
    bool put(const JsonValue::Object& o) {
        std::vector<const JsonValue::Member*> members;
        members.reserve(o.size());
        for (const auto& m : o) members.push_back(&m);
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
        char buf[24];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
        out.append(buf, end);
        return ec == std::errc();
    }
};

std::optional<std::string> writeCanonicalJson(const JsonValue& value) {
    JsonWriter w{true, {}};
    if (!w.write(value)) return std::nullopt;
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

    explicit JsonDocumentBuilder(std::size_t maxDepth) : maxDepth_(maxDepth) {}

    bool null() { return add(JsonValue()); }
    bool boolean(bool b) { return add(JsonValue(b)); }
    bool number_integer(json::number_integer_t i) { return add(JsonValue(static_cast<std::int64_t>(i))); }
    bool number_unsigned(json::number_unsigned_t u) { return add(JsonValue(static_cast<std::uint64_t>(u))); }
    bool number_float(json::number_float_t d, const json::string_t& text) {
        return add(JsonValue::parsedNumber(d, text));
    }
    bool string(json::string_t& s) { return add(JsonValue(std::move(s))); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(JsonValue::object()); }
    bool key(json::string_t& k) {
        keys_.back() = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JsonValue::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    std::optional<JsonValue> take() {
        if (!done_) return std::nullopt;
        return std::move(root_);
    }

  private:
    bool open(JsonValue container) {
        if (stack_.size() >= maxDepth_) return false;
        stack_.push_back(std::move(container));
        keys_.emplace_back();
        return true;
    }
    bool close() {
        JsonValue v = std::move(stack_.back());
        stack_.pop_back();
        keys_.pop_back();
        return add(std::move(v));
    }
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
            std::get<JsonValue::Object>(top).emplace_back(std::move(keys_.back()), std::move(v));
        return true;
    }

    std::size_t maxDepth_;
    std::vector<JsonValue> stack_;
    std::vector<std::string> keys_;
    JsonValue root_;
    bool done_ = false;
};

std::optional<JsonValue> parseJson(std::string_view text, std::size_t maxDepth) {
    try {
        JsonDocumentBuilder builder(maxDepth);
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

const JsonValue* JsonObjectReader::member(std::string_view key) {
    if (!object_) return nullptr;
    const JsonValue* v = object_->find(key);
    if (!v) fail();
    return v;
}

namespace {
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

std::int64_t JsonObjectReader::int64(std::string_view key) {
    const JsonValue* v = member(key);
    return v ? orFail(*this, v->asInt64()) : 0;
}

double JsonObjectReader::float64(std::string_view key) {
    const JsonValue* v = member(key);
    return v ? orFail(*this, v->asDouble()) : 0.0;
}

float JsonObjectReader::float32(std::string_view key) {
    const JsonValue* v = member(key);
    return v ? orFail(*this, v->asFloat()) : 0.0f;
}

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

const JsonValue::Array& JsonObjectReader::array(std::string_view key) {
    static const JsonValue::Array empty;
    const JsonValue* v = member(key);
    const JsonValue::Array* a = v ? v->asArray() : nullptr;
    if (!a) {
        fail();
        return empty;
    }
    return *a;
}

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
