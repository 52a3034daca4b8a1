#pragma once

namespace ob::test
{
/** With this flag and a file name, the test executable opens a browser view, writes the id of
    the view's helper process into the file and crashes. */
inline constexpr auto openBrowserThenCrashFlag = "--open-browser-then-crash";

/** What the executable does with that flag; it returns only when it finds no helper. */
int openBrowserThenCrash (const char* helperFile);
} // namespace ob::test
