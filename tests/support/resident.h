#pragma once
// The resident set of this process, in bytes (Linux); -1 when it cannot be
// read.
#include <QtGlobal>
#include <cstdio>
#include <unistd.h>

inline qint64 ResidentBytes()
{
    long pages = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    const bool read = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
    std::fclose(f);
    return read ? qint64(resident) * ::sysconf(_SC_PAGESIZE) : -1;
}
