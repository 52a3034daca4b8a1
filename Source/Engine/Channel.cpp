#include "Channel.h"

#include <algorithm>
#include <utility>

namespace ruva
{
void Channel::reset()
{
    *this = Channel {};
    qv.assign ((size_t) DLEN, 0.0);
    qi.assign ((size_t) DLEN, 0);
}

void Channel::clear() noexcept
{
    auto values = std::move (qv);
    auto stamps = std::move (qi);
    *this = Channel {};
    std::fill (values.begin(), values.end(), 0.0);
    std::fill (stamps.begin(), stamps.end(), std::int64_t { 0 });
    qv = std::move (values);
    qi = std::move (stamps);
}

void ColourState::reset() noexcept
{
    os.reset();
    odd.reset();
    even.reset();
    cy.fill ({});
    dc = dcx = {};
}

void copyPath (Path& to, const Path& from) noexcept
{
    to.id = from.id;
    to.look = from.look;
    to.cp = from.cp;
    to.keyId = from.keyId;
    to.col = from.col;
    // The queues are copied into the target's own storage, which already holds DLEN entries
    // once prepared, so no memory is requested.
    to.ch = from.ch;
    to.colour = from.colour;
    to.was = from.was;
    to.key = from.key;
}
} // namespace ruva
