/*
 * Parses the text of a USDA layer into a tree of prims with their attributes. Control runs from
 * parseUsda, which checks the header, to a recursive-descent Parser that pulls tokens on demand
 * from a Lexer with one token of lookahead. A Lexer error is an ordinary token that no grammar
 * rule accepts, so a stray character or an unclosed string gives an empty result, not a partial
 * layer. Blocks that are not kept, such as metadata and variant sets, are still read token by
 * token to their closing bracket.
 */
#include "Platform/Scene/UsdaLayer.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace platform {

namespace {

// Parsing recurses once per nesting level, so these two limits bound the stack a text can use.
// Top-level prims have depth 0; a prim at depth 64 is still read, and one at 65 fails the whole
// parse.
constexpr int maxPrimDepth = 64;
constexpr int maxValueDepth = 16;

struct Token {
    enum class Kind { end, ident, number, string, path, punct, error };
    Kind kind = Kind::end;
    std::string text;  // ident, string or path content; the punctuation character
    double number = 0;
};

bool isIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
// Colons and dots belong to a name, so xformOp:translate and outputs:surface.connect each come as
// one token, and parseProperty splits off the suffix itself.
bool isIdentChar(char c) {
    return isIdentStart(c) || (c >= '0' && c <= '9') || c == ':' || c == '.';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

class Lexer {
  public:
    explicit Lexer(std::string_view text) : s_(text) {}

    // Scans only when no token is held, so repeated peeks cost nothing. The reference is to next_,
    // which a take empties and the next scan overwrites, so read it before going on.
    const Token& peek() {
        if (!peeked_) {
            next_ = scan();
            peeked_ = true;
        }
        return next_;
    }
    // The peek makes sure next_ is filled. With peeked_ cleared, the next peek scans afresh and
    // the moved-out token is not read again.
    Token take() {
        peek();
        peeked_ = false;
        return std::move(next_);
    }
    bool takePunct(char c) {
        const Token& t = peek();
        if (t.kind == Token::Kind::punct && t.text[0] == c) {
            take();
            return true;
        }
        return false;
    }
    bool peekPunct(char c) {
        const Token& t = peek();
        return t.kind == Token::Kind::punct && t.text[0] == c;
    }
    bool peekIdent(std::string_view word) {
        const Token& t = peek();
        return t.kind == Token::Kind::ident && t.text == word;
    }

  private:
    Token error() { return {Token::Kind::error, {}, 0}; }

    void skipSpaceAndComments() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++i_;
            } else if (c == '#') {
                while (i_ < s_.size() && s_[i_] != '\n') ++i_;
            } else {
                break;
            }
        }
    }

    // Decides by the first character. Unsigned inf and nan begin like names and come out as ident
    // tokens; parseValue turns them into numbers.
    Token scan() {
        skipSpaceAndComments();
        if (i_ >= s_.size()) return {};
        const char c = s_[i_];
        if (isIdentStart(c)) {
            const std::size_t start = i_;
            while (i_ < s_.size() && isIdentChar(s_[i_])) ++i_;
            return {Token::Kind::ident, std::string(s_.substr(start, i_ - start)), 0};
        }
        if (isDigit(c) || c == '-' || c == '+' || (c == '.' && i_ + 1 < s_.size() && isDigit(s_[i_ + 1])))
            return scanNumber();
        if (c == '"' || c == '\'') return scanString(c);
        if (c == '<') {
            const std::size_t end = s_.find('>', i_ + 1);
            if (end == std::string_view::npos) return error();
            std::string path(s_.substr(i_ + 1, end - i_ - 1));
            // A path must close on its own line, or a stray < would swallow the text up to some
            // later >.
            if (path.find('\n') != std::string::npos) return error();
            i_ = end + 1;
            return {Token::Kind::path, std::move(path), 0};
        }
        if (c == '@') {
            // Asset paths: @path@ or @@@path@@@.
            const bool triple = s_.substr(i_, 3) == "@@@";
            // The triple form is tested first, since the start of @@@ would otherwise read as an
            // empty @@ path.
            const std::string_view close = triple ? "@@@" : "@";
            const std::size_t start = i_ + close.size();
            const std::size_t end = s_.find(close, start);
            if (end == std::string_view::npos) return error();
            i_ = end + close.size();
            return {Token::Kind::string, std::string(s_.substr(start, end - start)), 0};
        }
        if (c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == '=' || c == ',' ||
            c == ';' || c == ':') {
            ++i_;
            return {Token::Kind::punct, std::string(1, c), 0};
        }
        return error();
    }

    // Collects the longest run that looks like a number and lets from_chars judge it whole: 1.2.3
    // is collected, but parsing stops after 1.2, before the end, so it is an error.
    Token scanNumber() {
        const std::size_t start = i_;
        if (s_[i_] == '-' || s_[i_] == '+') ++i_;
        // Signed special values, as some exporters write them.
        if (s_.substr(i_, 3) == "inf" || s_.substr(i_, 3) == "nan") {
            const bool neg = s_[start] == '-';
            const bool inf = s_[i_] == 'i';
            i_ += 3;
            const double v =
                inf ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
            return {Token::Kind::number, {}, neg ? -v : v};
        }
        // A sign inside the run counts only straight after an exponent letter: 1e-5 is one number,
        // while 1-5 stops after the 1.
        while (i_ < s_.size() &&
               (isDigit(s_[i_]) || s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E' ||
                ((s_[i_] == '-' || s_[i_] == '+') && (s_[i_ - 1] == 'e' || s_[i_ - 1] == 'E'))))
            ++i_;
        std::string_view digits = s_.substr(start, i_ - start);
        // from_chars accepts a leading minus but not a plus.
        if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
        double v = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) {
            // Out-of-range literals saturate rather than fail, as the format's own reader does.
            if (r.ec == std::errc::result_out_of_range && r.ptr == digits.data() + digits.size())
                return {Token::Kind::number, {}, digits[0] == '-' ? -HUGE_VAL : HUGE_VAL};
            return error();
        }
        return {Token::Kind::number, {}, v};
    }

    Token scanString(char quote) {
        const bool triple = i_ + 2 < s_.size() && s_[i_ + 1] == quote && s_[i_ + 2] == quote;
        i_ += triple ? 3 : 1;
        std::string out;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '\\') {
                if (i_ + 1 >= s_.size()) return error();
                const char e = s_[i_ + 1];
                // Apart from n and t, an escaped character stands for itself, which covers quotes
                // and the backslash.
                out.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
                i_ += 2;
                continue;
            }
            // In a triple-quoted string one or two quotes are content; three in a row close it.
            if (c == quote) {
                if (!triple) {
                    ++i_;
                    return {Token::Kind::string, std::move(out), 0};
                }
                if (i_ + 2 < s_.size() && s_[i_ + 1] == quote && s_[i_ + 2] == quote) {
                    i_ += 3;
                    return {Token::Kind::string, std::move(out), 0};
                }
            }
            // A plain string may not run over a line end, so a forgotten quote fails there instead
            // of taking in the following lines.
            if (c == '\n' && !triple) return error();
            out.push_back(c);
            ++i_;
        }
        return error();
    }

    std::string_view s_;
    std::size_t i_ = 0;
    Token next_;
    bool peeked_ = false;
};

// Each method takes the tokens of its construct and returns false at the first mismatch. The false
// is passed straight up to layer, which drops everything filled in so far.
class Parser {
  public:
    explicit Parser(std::string_view text) : lex_(text) {}

    std::optional<UsdaLayer> layer() {
        UsdaLayer out;
        if (lex_.takePunct('(') && !skipBalanced()) return std::nullopt;
        while (lex_.peek().kind != Token::Kind::end) {
            UsdaPrim prim;
            if (!parsePrim(prim, 0)) return std::nullopt;
            out.prims.push_back(std::move(prim));
        }
        return out;
    }

  private:
    // After an opening bracket: reads to its partner, whatever lies between.
    bool skipBalanced() {
        // One counter serves all three kinds of bracket. Strings and paths arrive as single
        // tokens, so brackets inside them are not counted. The end token must fail here, because
        // the Lexer would go on returning it and the loop would not finish.
        int depth = 1;
        while (depth > 0) {
            const Token t = lex_.take();
            if (t.kind == Token::Kind::end || t.kind == Token::Kind::error) return false;
            if (t.kind != Token::Kind::punct) continue;
            const char c = t.text[0];
            if (c == '(' || c == '[' || c == '{') ++depth;
            if (c == ')' || c == ']' || c == '}') --depth;
        }
        return true;
    }

    bool parsePrim(UsdaPrim& prim, int depth) {
        if (depth > maxPrimDepth) return false;
        Token spec = lex_.take();
        if (spec.kind != Token::Kind::ident ||
            (spec.text != "def" && spec.text != "over" && spec.text != "class"))
            return false;
        prim.specifier = std::move(spec.text);
        // The type is optional: def Mesh "Body" sets it, while def "Body" goes straight to the
        // name.
        if (lex_.peek().kind == Token::Kind::ident) prim.typeName = lex_.take().text;
        Token name = lex_.take();
        if (name.kind != Token::Kind::string || name.text.empty()) return false;
        prim.name = std::move(name.text);
        if (lex_.takePunct('(') && !skipBalanced()) return false;
        if (!lex_.takePunct('{')) return false;
        while (!lex_.takePunct('}')) {
            if (lex_.takePunct(';')) continue;
            // A reference to the token the Lexer holds, so its text is compared before parsePrim
            // or parseProperty takes it.
            const Token& t = lex_.peek();
            if (t.kind != Token::Kind::ident) return false;
            if (t.text == "def" || t.text == "over" || t.text == "class") {
                UsdaPrim child;
                if (!parsePrim(child, depth + 1)) return false;
                prim.children.push_back(std::move(child));
            } else if (!parseProperty(prim)) {
                return false;
            }
        }
        return true;
    }

    // Reads one statement of a prim's body; attributes and relationships are both stored as a
    // UsdaAttribute. Variant sets, reorder and animated values return true without adding one, so
    // true means read, not stored.
    bool parseProperty(UsdaPrim& prim) {
        UsdaAttribute attr;
        Token word = lex_.take();
        if (word.text == "variantSet") {
            // A variant set: its name, then a block we do not read.
            if (lex_.take().kind != Token::Kind::string || !lex_.takePunct('=') || !lex_.takePunct('{'))
                return false;
            return skipBalanced();
        }
        if (word.text == "reorder") {
            // `reorder nameChildren = [...]`: ordering hints only.
            if (lex_.take().kind != Token::Kind::ident || !lex_.takePunct('=')) return false;
            UsdaValue ignored;
            return parseValue(ignored, 0);
        }
        // List-editing prefixes and qualifiers may come in any order before the type.
        while (word.kind == Token::Kind::ident &&
               (word.text == "custom" || word.text == "uniform" || word.text == "varying" ||
                word.text == "prepend" || word.text == "append" || word.text == "delete" ||
                word.text == "add")) {
            if (word.text == "uniform") attr.uniform = true;
            word = lex_.take();
        }
        if (word.kind != Token::Kind::ident) return false;
        attr.typeName = std::move(word.text);
        const bool relationship = attr.typeName == "rel";
        // The brackets are tokens of their own: float3[] comes as float3, [ and ], and is joined
        // again here.
        if (!relationship && lex_.takePunct('[')) {
            if (!lex_.takePunct(']')) return false;
            attr.typeName += "[]";
        }
        Token name = lex_.take();
        if (name.kind != Token::Kind::ident) return false;
        attr.name = std::move(name.text);
        constexpr std::string_view connect = ".connect", samples = ".timeSamples", spline = ".spline";
        const auto endsWith = [&](std::string_view suffix) {
            return attr.name.size() > suffix.size() &&
                   std::string_view(attr.name).substr(attr.name.size() - suffix.size()) == suffix;
        };
        if (endsWith(samples) || endsWith(spline)) {
            // Animated values are not read: the static value, if any, is another statement.
            if (!lex_.takePunct('=') || !lex_.takePunct('{')) return false;
            if (!skipBalanced()) return false;
            // Metadata may follow the samples as well. Left unread, its bracket would reach the
            // loop in parsePrim, which accepts no such token and would fail.
            return !lex_.takePunct('(') || skipBalanced();
        }
        if (endsWith(connect)) {
            // The suffix is cut so that look-ups use the plain name, and the flag tells a
            // connection's path from a literal value. outputs:surface.connect is stored as
            // outputs:surface.
            attr.isConnection = true;
            attr.name.resize(attr.name.size() - connect.size());
        }
        if (lex_.takePunct('=')) {
            if (!parseValue(attr.value, 0)) return false;
            attr.hasValue = true;
        }
        if (lex_.takePunct('(') && !parseAttributeMetadata(attr)) return false;
        prim.attributes.push_back(std::move(attr));
        return true;
    }

    // `( interpolation = "vertex" ... )`: keeps the interpolation, reads past the rest.
    bool parseAttributeMetadata(UsdaAttribute& attr) {
        // Depth 1 is the attribute's own metadata; an interpolation key inside a nested dictionary
        // lies deeper and is passed by.
        int depth = 1;
        while (depth > 0) {
            Token t = lex_.take();
            if (t.kind == Token::Kind::end || t.kind == Token::Kind::error) return false;
            if (depth == 1 && t.kind == Token::Kind::ident && t.text == "interpolation" &&
                lex_.takePunct('=')) {
                Token v = lex_.take();
                if (v.kind != Token::Kind::string) return false;
                attr.interpolation = std::move(v.text);
                continue;
            }
            if (t.kind != Token::Kind::punct) continue;
            const char c = t.text[0];
            if (c == '(' || c == '[' || c == '{') ++depth;
            if (c == ')' || c == ']' || c == '}') --depth;
        }
        return true;
    }

    // Reads one value of any shape. The kind it sets tells whether numbers or strings was filled,
    // while None and dictionaries succeed and leave out as it was given.
    bool parseValue(UsdaValue& out, int depth) {
        if (depth > maxValueDepth) return false;
        Token t = lex_.take();
        switch (t.kind) {
            case Token::Kind::number:
                out.kind = UsdaValue::Kind::number;
                out.numbers.push_back(t.number);
                return true;
            case Token::Kind::string:
                out.kind = UsdaValue::Kind::string;
                out.strings.push_back(std::move(t.text));
                return true;
            case Token::Kind::path:
                out.kind = UsdaValue::Kind::path;
                out.strings.push_back(std::move(t.text));
                return true;
            case Token::Kind::ident:
                if (t.text == "None") return true;
                if (t.text == "inf" || t.text == "nan") {
                    out.kind = UsdaValue::Kind::number;
                    out.numbers.push_back(t.text == "inf" ? std::numeric_limits<double>::infinity()
                                                          : std::numeric_limits<double>::quiet_NaN());
                    return true;
                }
                if (t.text == "true" || t.text == "false") {
                    out.kind = UsdaValue::Kind::number;
                    out.numbers.push_back(t.text == "true" ? 1 : 0);
                    return true;
                }
                return false;
            case Token::Kind::punct:
                break;
            case Token::Kind::end:
            case Token::Kind::error:
                return false;
        }
        const char c = t.text[0];
        if (c == '{') return skipBalanced();  // a dictionary: not read
        if (c == '(') return parseTuple(out, depth);
        if (c == '[') return parseArray(out, depth);
        return false;
    }

    // Nested tuples are flattened: a matrix written as four tuples of four ends as one tuple of 16
    // numbers, the form opMatrix expects for a transform. Items need a comma between them, and one
    // may also follow the last.
    bool parseTuple(UsdaValue& out, int depth) {
        out.kind = UsdaValue::Kind::tuple;
        while (!lex_.takePunct(')')) {
            UsdaValue item;
            if (!parseValue(item, depth + 1)) return false;
            if (item.kind != UsdaValue::Kind::number && item.kind != UsdaValue::Kind::tuple) return false;
            out.numbers.insert(out.numbers.end(), item.numbers.begin(), item.numbers.end());
            if (!lex_.takePunct(',') && !lex_.peekPunct(')')) return false;
        }
        return true;
    }

    // Items go into one flat list, with their size kept in width: [(0, 0, 1), (1, 0, 0)] gives six
    // numbers and width 3. Every item must match the first in kind and width, so that element i
    // starts at i * width; [(0, 0, 1), (1, 0)] therefore fails. An empty array is accepted.
    bool parseArray(UsdaValue& out, int depth) {
        out.kind = UsdaValue::Kind::array;
        bool first = true;
        UsdaValue::Kind itemKind = UsdaValue::Kind::none;
        while (!lex_.takePunct(']')) {
            // Plain numbers, the bulk of any mesh, go straight in: no value of their own each.
            if (lex_.peek().kind == Token::Kind::number && (first || itemKind == UsdaValue::Kind::number)) {
                // This path does not set width, so an array of plain numbers relies on the value
                // UsdaValue starts with.
                out.numbers.push_back(lex_.take().number);
                if (first) {
                    itemKind = UsdaValue::Kind::number;
                    first = false;
                }
                if (!lex_.takePunct(',') && !lex_.peekPunct(']')) return false;
                continue;
            }
            UsdaValue item;
            if (!parseValue(item, depth + 1)) return false;
            if (first) {
                itemKind = item.kind;
                out.width = item.kind == UsdaValue::Kind::tuple ? item.numbers.size() : 1;
                out.arrayOfStrings =
                    item.kind == UsdaValue::Kind::string || item.kind == UsdaValue::Kind::path;
                // Nested arrays, items without a kind and empty tuples are refused, as they give
                // no element size to step by.
                if (item.kind == UsdaValue::Kind::array || item.kind == UsdaValue::Kind::none ||
                    out.width == 0)
                    return false;
                first = false;
            } else if (item.kind != itemKind ||
                       (out.width != (item.kind == UsdaValue::Kind::tuple ? item.numbers.size() : 1))) {
                return false;
            }
            if (out.arrayOfStrings) {
                for (auto& s : item.strings) out.strings.push_back(std::move(s));
            } else {
                out.numbers.insert(out.numbers.end(), item.numbers.begin(), item.numbers.end());
            }
            if (!lex_.takePunct(',') && !lex_.peekPunct(']')) return false;
        }
        return true;
    }

    Lexer lex_;
};

}  // namespace

// Searches in file order, so the first of a repeated name wins. The pointer leads into attributes
// and holds until that vector changes.
const UsdaAttribute* UsdaPrim::attribute(std::string_view attrName) const {
    for (const UsdaAttribute& a : attributes)
        if (a.name == attrName) return &a;
    return nullptr;
}

// The rest of the header line is not checked. A text with nothing after its header gives a layer
// without prims, which is a success and not an empty optional.
std::optional<UsdaLayer> parseUsda(std::string_view text) {
    // The header line is the format's magic; it is also a comment, so the lexer skips it.
    if (text.substr(0, 6) != "#usda ") return std::nullopt;
    return Parser(text).layer();
}

}  // namespace platform
