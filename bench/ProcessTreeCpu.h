#pragma once

#include <chrono>
#include <map>
#include <utility>

#include <sys/types.h>

namespace ob::bench
{
/** Cores used on average: processor seconds per second of wall time. */
struct TreeCores
{
    /** This process, all its threads. */
    double own = 0.0;
    /** Every descendant but the display server's tree: the browser's processes. */
    double browser = 0.0;
    /** The display server this process started, and anything below it. */
    double displayServer = 0.0;
};

/** The processor time of this process and of every process below it, read from /proc at each
    sample. A process is known by its id and start time, so a reused id is a new process; one
    that ends between two samples keeps what it had used by the last, one that starts after the
    first sample counts from zero. */
class ProcessTreeCpu
{
public:
    explicit ProcessTreeCpu (pid_t displayServer);

    /** Reads the times now; the first call starts the span. */
    void sample();

    /** The cores used between the first sample and the last. */
    TreeCores cores() const;

private:
    enum class Group
    {
        own,
        browser,
        displayServer
    };

    struct Seen
    {
        Group group;
        unsigned long long first, last;
    };

    pid_t displayServer;
    int samples = 0;
    std::chrono::steady_clock::time_point start, end;
    std::map<std::pair<pid_t, unsigned long long>, Seen> seen;
};
} // namespace ob::bench
