// Tool JSON reading: a SAX builder in place of nlohmann's DOM parser, whose ordered objects look
// every member up by a linear search (quadratic for the 80,000 members of a wide ExifTool -ee
// report) and whose parse stops at the first number that overflows a double.
#include "GenericRawKit/ToolJson.h"
#include "GenericRawKit/KeyIndex.h"

#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <vector>

namespace kb::ToolJson {
namespace {

using Json = nlohmann::ordered_json;

// nlohmann's exception id for a number that does not fit a double.
constexpr int kNumberOverflow = 406;
// Objects up to this many members are searched directly; wider ones get a KeyIndex.
constexpr std::size_t kIndexFrom = 32;

class Builder {
public:
    explicit Builder(Json& root) : root_(root) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return put(v); }
    bool string(Json::string_t& v) { return put(std::move(v)); }
    bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Json::string_t& name) {
        Frame& top = stack_.back();
        auto& members = top.members;
        if (top.index.empty() && members.size() < kIndexFrom) {
            for (std::size_t i = 0; i < members.size(); ++i)
                if (members[i].first == name) {
                    top.pending = i;
                    return true;
                }
        } else {
            const auto keyAt = [&members](std::size_t place) -> std::string_view {
                return members[place].first;
            };
            if (top.index.empty())
                for (std::size_t i = 0; i < members.size(); ++i)
                    top.index.add(KeyIndex::hashOf(members[i].first), i);
            const std::uint32_t hash = KeyIndex::hashOf(name);
            if (const std::size_t place = top.index.find(name, hash, keyAt); place != KeyIndex::npos) {
                top.pending = place;
                return true;
            }
            top.index.add(hash, members.size());
        }
        members.emplace_back(std::move(name), nullptr);
        top.pending = members.size() - 1;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        errorId_ = e.id;
        message_ = e.what();
        return false;
    }

    bool tooDeep() const { return tooDeep_; }
    int errorId() const { return errorId_; }
    const std::string& message() const { return message_; }

private:
    // An object's members are gathered in a vector of their own and moved into the object when it
    // closes: the object's vector holds constant keys, so each time it grew it would copy every
    // member (and all it holds) instead of moving it.
    struct Frame {
        Json* value = nullptr;
        std::vector<std::pair<std::string, Json>> members{};
        std::size_t pending = 0; // the place of the member whose key came last
        KeyIndex index{};        // places of the members by name, once the object is wide
    };

    // Where the next value goes. Pointers into a container stay valid because only the
    // innermost open container ever grows.
    template <class V> Json* place(V&& v) {
        if (stack_.empty()) {
            root_ = Json(std::forward<V>(v));
            return &root_;
        }
        Frame& top = stack_.back();
        if (top.value->is_array()) {
            auto& elements = *top.value->get_ptr<Json::array_t*>();
            elements.emplace_back(std::forward<V>(v));
            return &elements.back();
        }
        Json& slot = top.members[top.pending].second;
        slot = Json(std::forward<V>(v));
        return &slot;
    }

    template <class V> bool put(V&& v) {
        place(std::forward<V>(v));
        return true;
    }

    bool open(Json&& container) {
        if (stack_.size() >= kMaxDepth) {
            tooDeep_ = true;
            return false;
        }
        Json* slot = place(std::move(container));
        stack_.push_back(Frame{slot, {}, 0, {}});
        return true;
    }

    bool close() {
        Frame& top = stack_.back();
        if (top.value->is_object()) {
            auto& object = static_cast<Json::object_t::Container&>(*top.value->get_ptr<Json::object_t*>());
            object.reserve(top.members.size());
            for (auto& [name, value] : top.members)
                object.emplace_back(std::move(name), std::move(value));
        }
        stack_.pop_back();
        return true;
    }

    Json& root_;
    std::vector<Frame> stack_;
    bool tooDeep_ = false;
    int errorId_ = 0;
    std::string message_;
};

bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool overflowsDouble(const std::string& token) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return std::isinf(strtod_l(token.c_str(), nullptr, cLocale));
}

// The text with every number token outside strings that overflows a double replaced.
std::string withOverflowsReplaced(std::string_view text, Overflow overflow) {
    std::string out;
    out.reserve(text.size() + 16);
    bool inString = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"')
                inString = false;
            ++i;
        } else if (c == '"') {
            inString = true;
            out += c;
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i;
            while (end < text.size() && isNumberChar(text[end]))
                ++end;
            const std::string token(text.substr(i, end - i));
            if (!overflowsDouble(token))
                out += token;
            else if (overflow == Overflow::text)
                out += '"' + token + '"';
            else
                out += "null";
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// One parse into `root`. False when a number did not fit a double; other failures throw.
bool parseInto(std::string_view text, Json& root) {
    Builder builder(root);
    if (Json::sax_parse(text.begin(), text.end(), &builder))
        return true;
    if (builder.tooDeep())
        throw ToolJsonError("JSON nests deeper than " + std::to_string(kMaxDepth) + " levels");
    if (builder.errorId() == kNumberOverflow)
        return false;
    throw ToolJsonError(builder.message());
}

} // namespace

Json parse(std::string_view text, Overflow overflow) {
    Json root;
    if (parseInto(text, root))
        return root;
    // Rare, so the text is only copied when a number did not fit.
    root = Json();
    if (parseInto(withOverflowsReplaced(text, overflow), root))
        return root;
    throw ToolJsonError("JSON holds a number out of range");
}

} // namespace kb::ToolJson
