#include "update/UpdateFeedRules.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace
{
// Accepts every value, and refuses to open more than maxDepth arrays or
// objects inside each other.
class DepthLimitedSax final : public nlohmann::json_sax<nlohmann::json>
{
public:
    explicit DepthLimitedSax (int maxDepthToAllow) : maxDepth (maxDepthToAllow) {}

    bool null() override { return true; }
    bool boolean (bool) override { return true; }
    bool number_integer (number_integer_t) override { return true; }
    bool number_unsigned (number_unsigned_t) override { return true; }
    bool number_float (number_float_t, const string_t&) override { return true; }
    bool string (string_t&) override { return true; }
    bool binary (binary_t&) override { return true; }
    bool key (string_t&) override { return true; }

    bool start_object (std::size_t) override { return ++depth <= maxDepth; }
    bool end_object() override { return leave(); }
    bool start_array (std::size_t) override { return ++depth <= maxDepth; }
    bool end_array() override { return leave(); }

    bool parse_error (std::size_t, const std::string&, const nlohmann::json::exception&) override { return false; }

private:
    bool leave()
    {
        --depth;
        return true;
    }

    const int maxDepth;
    int depth = 0;
};

// The scheme of an absolute address ("https" of "https://..."), or empty for
// a relative reference.
juce::String schemeOf (const juce::String& address)
{
    auto p = address.getCharPointer();

    if (! juce::CharacterFunctions::isLetter (*p))
        return {};

    for (int length = 0;; ++length, ++p)
    {
        const auto c = *p;

        if (c == ':')
            return address.substring (0, length);

        if (! (juce::CharacterFunctions::isLetterOrDigit (c) || c == '+' || c == '-' || c == '.'))
            return {};
    }
}

// RFC 3986 5.2.4 for a path that starts with "/", one segment at a time so
// that a long path costs linear time.
juce::String removeDotSegments (const juce::String& path)
{
    juce::StringArray segments;
    segments.addTokens (path.substring (1), "/", "");

    juce::StringArray kept;
    bool endsInSlash = false;

    for (const auto& segment : segments)
    {
        endsInSlash = (segment == "." || segment == "..");

        if (segment == "..")
            kept.removeRange (kept.size() - 1, 1);
        else if (segment != ".")
            kept.add (segment);
    }

    return "/" + kept.joinIntoString ("/") + (endsInSlash && kept.size() > 0 ? "/" : "");
}

struct Address
{
    juce::String scheme, authority, path, query; // query with its "?"
};

// Splits an absolute hierarchical address ("scheme://authority/path?query",
// no fragment). False when it has no "//" authority part.
bool split (const juce::String& address, Address& out)
{
    out.scheme = schemeOf (address);
    const auto rest = address.substring (out.scheme.length() + 1);

    if (out.scheme.isEmpty() || ! rest.startsWith ("//"))
        return false;

    const auto afterSlashes = rest.substring (2);
    const auto authorityEnd = afterSlashes.indexOfAnyOf ("/?");
    out.authority = authorityEnd < 0 ? afterSlashes : afterSlashes.substring (0, authorityEnd);

    const auto pathAndQuery = authorityEnd < 0 ? juce::String() : afterSlashes.substring (authorityEnd);
    const auto queryStart = pathAndQuery.indexOfChar ('?');
    out.path = queryStart < 0 ? pathAndQuery : pathAndQuery.substring (0, queryStart);
    out.query = queryStart < 0 ? juce::String() : pathAndQuery.substring (queryStart);
    return true;
}
} // namespace

bool isStrictJsonWithinDepth (const void* data, std::size_t numBytes, int maxDepth)
{
    const auto* first = static_cast<const char*> (data);

    // nlohmann's parser (a Debian package) checks the grammar. It keeps its own
    // stack of open arrays and objects in a std::vector (sax_parse_internal in
    // nlohmann/detail/input/parser.hpp is a loop, not a recursion), so hostile
    // nesting costs heap, not call stack, and start_* returning false stops it
    // at the first level past the bound. Bad input only ever reaches
    // parse_error, which returns false; nothing is thrown for it.
    //
    // Its lexer also takes a NUL byte as the end of the input (for C strings)
    // and would leave whatever follows one unchecked. JSON has no NUL outside
    // escapes, so any is refused (and nothing at all is no JSON either).
    if (numBytes == 0 || std::memchr (first, 0, numBytes) != nullptr)
        return false;

    DepthLimitedSax sax (maxDepth);

    return nlohmann::json::sax_parse (first, first + numBytes, &sax, nlohmann::json::input_format_t::json,
                                      true,   // strict: nothing may follow the value
                                      false); // no comments
}

juce::var parseFeedAnswer (const void* data, std::size_t numBytes)
{
    if (! isStrictJsonWithinDepth (data, numBytes, maxUpdateFeedNesting))
        return {};

    // Bytes that pass are UTF-8 without NULs; a leading byte order mark is
    // skipped, as the check skips it.
    auto* text = static_cast<const char*> (data);

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
        text += 3, numBytes -= 3;

    return juce::JSON::parse (juce::String::fromUTF8 (text, static_cast<int> (numBytes)));
}

bool isRedirectStatus (int statusCode)
{
    return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 || statusCode == 308;
}

juce::String httpsRedirectTarget (const juce::String& currentAddress, const juce::String& location)
{
    const auto reference = location.trim().upToFirstOccurrenceOf ("#", false, false);

    if (reference.isEmpty())
        return {};

    // RFC 3986 5.2.2, for a base that always has an authority.
    Address base;

    if (! split (currentAddress.upToFirstOccurrenceOf ("#", false, false), base))
        return {};

    juce::String absolute;

    if (schemeOf (reference).isNotEmpty())
        absolute = reference;
    else if (reference.startsWith ("//"))
        absolute = base.scheme + ":" + reference;
    else if (reference.startsWithChar ('/'))
        absolute = base.scheme + "://" + base.authority + reference;
    else if (reference.startsWithChar ('?'))
        absolute = base.scheme + "://" + base.authority + (base.path.isEmpty() ? "/" : base.path) + reference;
    else
        absolute = base.scheme + "://" + base.authority
                   + (base.path.isEmpty() ? "/" : base.path.upToLastOccurrenceOf ("/", true, false)) + reference;

    Address target;

    if (! split (absolute, target) || ! target.scheme.equalsIgnoreCase ("https"))
        return {};

    const auto hostAndPort = target.authority.fromLastOccurrenceOf ("@", false, false);

    if (hostAndPort.isEmpty() || hostAndPort.startsWithChar (':'))
        return {};

    return "https://" + target.authority + removeDotSegments (target.path.isEmpty() ? "/" : target.path) + target.query;
}
