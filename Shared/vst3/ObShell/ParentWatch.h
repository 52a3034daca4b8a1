#pragma once

namespace ob
{
/** Ends the browser view's helper process once the program that started it has gone, as when a
    host crashes. The helper would otherwise outlive it: reading its closed command pipe, it
    would spin on a whole core until the user found and killed it. A normal close is untouched:
    the program is still there while it tells the helper to quit. Linux only; elsewhere nothing
    happens. */
void endWithParent();
} // namespace ob
