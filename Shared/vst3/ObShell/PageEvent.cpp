/*
 * Turns a loose object from the page into a typed PageEvent. decodePageEvent reads its t, v and id
 * properties, and kindOf accepts a tag together with a fitting value type, so a "set" carrying a
 * string becomes ignored. setValue does not repeat that check, so callers must look at kind first.
 */
#include "PageEvent.h"

namespace ob
{
namespace
{
bool isNumberOrBool (const juce::var& v)
{
    return v.isDouble() || v.isInt() || v.isInt64() || v.isBool();
}

PageEvent::Kind kindOf (const juce::String& t, const juce::var& v)
{
    using Kind = PageEvent::Kind;

    if (t == "ready")
        return Kind::ready;

    if (t == "set" && isNumberOrBool (v))
        return Kind::set;

    if (t == "grab" && v.isBool())
        return Kind::grab;

    if (t == "ui" && v.isString())
        return Kind::ui;

    if (t == "msg")
        return Kind::msg;

    // A 64-bit integer is no window scale any page would ask for.
    if (t == "zoom" && (v.isDouble() || v.isInt()))
        return Kind::zoom;

    return Kind::ignored;
}
} // namespace

double PageEvent::setValue() const
{
    if (value.isBool())
        return (bool) value ? 1.0 : 0.0;

    return (double) value;
}

PageEvent decodePageEvent (const juce::var& event)
{
    if (! event.isObject())
        return {};

    const auto t = event.getProperty ("t", {}).toString();
    auto v = event.getProperty ("v", {});
    // An overlong id is cut, not rejected; the event keeps its kind.
    auto id = event.getProperty ("id", {}).toString().substring (0, PageEvent::maxIdLength);

    return { kindOf (t, v), std::move (id), std::move (v) };
}
} // namespace ob
