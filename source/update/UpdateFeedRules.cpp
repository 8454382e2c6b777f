#include "update/UpdateFeedRules.h"

namespace
{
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

bool nestsDeeperThan (const juce::String& json, int maxDepth)
{
    // Mirrors what the framework's parser treats as strings, so that every
    // bracket it would recurse into is counted here first.
    int depth = 0;
    juce::juce_wchar quote = 0;

    for (auto p = json.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;

                ++p;
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return true;
        }
        else if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
        }
    }

    return false;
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
