// A shared library that stands in for one of the older WebKit set's under its name: a process
// that loads it by that name shows it in its memory map.
extern "C" int obStandInLibrary()
{
    return 1;
}
