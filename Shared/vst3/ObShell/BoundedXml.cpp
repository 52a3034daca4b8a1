#include "BoundedXml.h"

#include <cstring>

namespace ob
{
namespace
{
bool isSpace (char c) noexcept
{
    // The parser's own whitespace: space and the controls from tab to carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isNameChar (char c) noexcept
{
    // ASCII only: a name the parser would extend with other letters is refused instead.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || c == '_' || c == '-' || c == ':' || c == '.';
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isHexDigit (char c) noexcept
{
    return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char toLower (char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c;
}

/** The pass itself. Every step moves forward through the text, which ends at its first zero
    byte, as it does for the parser. */
class Scan
{
public:
    Scan (const char* text, int maxDepth) noexcept : p (text), limit (maxDepth) {}

    bool document() noexcept
    {
        // Before the root: whitespace, comments and processing instructions (the declaration).
        for (;;)
        {
            skipSpace();

            if (at ("<?"))
            {
                if (! skipPast (2, "?>"))
                    return false;
            }
            else if (at ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return false;
            }
            else
            {
                break;
            }
        }

        if (*p != '<' || ! startTag())
            return false;

        while (depth > 0)
        {
            if (*p == 0)
                return false;

            if (*p == '&')
            {
                if (! reference())
                    return false;
            }
            else if (*p != '<')
            {
                ++p;
            }
            else if (at ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return false;
            }
            else if (at ("<![CDATA["))
            {
                if (! skipPast (9, "]]>"))
                    return false;
            }
            else if (at ("<?"))
            {
                if (! skipPast (2, "?>"))
                    return false;
            }
            else if (at ("</"))
            {
                if (! endTag())
                    return false;
            }
            else if (! startTag())
            {
                return false;
            }
        }

        // The parser stops at the end of the root; what follows it is never read.
        return true;
    }

private:
    const char* p;
    const int limit;
    int depth = 0;

    bool at (const char* markup) const noexcept
    {
        return std::strncmp (p, markup, std::strlen (markup)) == 0;
    }

    bool skipPast (size_t opening, const char* closing) noexcept
    {
        const auto* end = std::strstr (p + opening, closing);

        if (end == nullptr)
            return false;

        p = end + std::strlen (closing);
        return true;
    }

    void skipSpace() noexcept
    {
        while (isSpace (*p))
            ++p;
    }

    bool name() noexcept
    {
        const auto* start = p;

        while (isNameChar (*p))
            ++p;

        return p != start;
    }

    /** At '<': the tag's name, its attributes, then '>' (one level deeper) or "/>". */
    bool startTag() noexcept
    {
        ++p;

        if (! name() || ++depth > limit)
            return false;

        for (;;)
        {
            const auto spaced = isSpace (*p);
            skipSpace();

            if (p[0] == '/' && p[1] == '>')
            {
                p += 2;
                --depth;
                return true;
            }

            if (*p == '>')
            {
                ++p;
                return true;
            }

            if (! spaced || ! name())
                return false;

            skipSpace();

            if (*p != '=')
                return false;

            ++p;
            skipSpace();

            if (! quotedValue())
                return false;
        }
    }

    /** At "</": the parser takes the next '>' as the end of it and does not compare names. */
    bool endTag() noexcept
    {
        p += 2;

        if (! name())
            return false;

        skipSpace();

        if (*p != '>')
            return false;

        ++p;
        --depth;
        return true;
    }

    bool quotedValue() noexcept
    {
        const auto quote = *p;

        if (quote != '"' && quote != '\'')
            return false;

        for (++p; *p != quote;)
        {
            if (*p == 0)
                return false;

            if (*p == '&')
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++p;
            }
        }

        ++p;
        return true;
    }

    /** At '&'. The parser looks for the ';' of a name it does not know anywhere further on, past
        quotes and tags, and steps over a character after a broken number: only references it
        reads to their own ';' are let through. */
    bool reference() noexcept
    {
        ++p;

        if (*p == '#')
        {
            ++p;
            int digits = 0;

            if (*p == 'x' || *p == 'X')
            {
                for (++p; isHexDigit (*p); ++p)
                    ++digits;

                if (digits > 8)
                    return false;
            }
            else
            {
                for (; isDigit (*p); ++p)
                    ++digits;

                if (digits > 12)
                    return false;
            }

            if (digits == 0 || *p != ';')
                return false;

            ++p;
            return true;
        }

        for (const auto* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            const auto length = std::strlen (named);
            size_t i = 0;

            while (i < length && toLower (p[i]) == named[i])
                ++i;

            if (i == length)
            {
                p += length;
                return true;
            }
        }

        return false;
    }
};
} // namespace

bool isBoundedXml (const juce::String& text, int maxDepth) noexcept
{
    return Scan (text.toRawUTF8(), maxDepth).document();
}
} // namespace ob
