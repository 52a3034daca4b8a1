#pragma once

#include <functional>

namespace ob::test
{
/** The test is the message thread: these dispatch what arrives while it waits. */

/** Runs the message loop for ms milliseconds. */
void pumpMessages (int ms);

/** Runs the message loop until done() holds or timeoutMs pass; whether it held. */
bool runUntil (const std::function<bool()>& done, int timeoutMs);
} // namespace ob::test
