/*
 * Adds up processor ticks per process and turns them into average cores for three groups. sample()
 * takes a snapshot of the running processes, sorts them by walking up their parents and stores
 * tick counts in the seen map; cores() works from that map and the two time points alone, so it
 * can be read after any sample.
 */
#include "ProcessTreeCpu.h"

#include <support/VirtualDisplay.h>

#include <optional>

#include <unistd.h>

namespace ob::bench
{
ProcessTreeCpu::ProcessTreeCpu (pid_t server) : displayServer (server) {}

void ProcessTreeCpu::sample()
{
    const auto now = std::chrono::steady_clock::now();
    std::map<pid_t, test::ProcessStat> running;

    for (const auto pid : test::runningProcesses())
        if (const auto stat = test::statOf (pid))
            running.emplace (pid, *stat);

    const auto self = getpid();

    // The group of a process: walk up its parents until this process, or give up at the top.
    const auto groupOf = [&] (pid_t pid) -> std::optional<Group>
    {
        if (pid == self)
            return Group::own;

        auto group = Group::browser;

        for (auto at = pid; at > 1;)
        {
            // The walk goes on past the display server, because the group only counts once this
            // process is reached.
            if (at == displayServer)
                group = Group::displayServer;

            const auto parent = running.find (at);

            // A parent absent from the snapshot breaks the chain, and the process is skipped for
            // this sample.
            if (parent == running.end())
                return {};

            at = parent->second.parent;

            if (at == self)
                return group;
        }

        return {};
    };

    for (const auto& [pid, stat] : running)
    {
        const auto group = groupOf (pid);

        if (! group.has_value())
            continue;

        const auto key = std::make_pair (pid, stat.startTime);
        // An entry already there is left as it is, so a process keeps the group and first count of
        // its first sighting.
        const auto [it, isNew] = seen.try_emplace (key, Seen { *group, samples == 0 ? stat.cpuTicks : 0, stat.cpuTicks });

        if (! isNew)
            it->second.last = stat.cpuTicks;
    }

    if (samples++ == 0)
        start = now;

    end = now;
}

TreeCores ProcessTreeCpu::cores() const
{
    TreeCores out;
    const auto seconds = std::chrono::duration<double> (end - start).count();

    if (seconds <= 0.0)
        return out;

    // At 100 ticks a second over 20 s this is 1/2000, so 500 ticks come to 0.25 cores.
    const auto perTick = 1.0 / ((double) sysconf (_SC_CLK_TCK) * seconds);

    for (const auto& [key, s] : seen)
    {
        const auto used = (double) (s.last - s.first) * perTick;

        switch (s.group)
        {
            case Group::own:
                out.own += used;
                break;
            case Group::browser:
                out.browser += used;
                break;
            case Group::displayServer:
                out.displayServer += used;
                break;
        }
    }

    return out;
}
} // namespace ob::bench
