// casefind.h -- a file name found as the host's file system finds it, whatever its case, on a
// platform whose file names do not ignore case. It needs nothing else of the plug-in, so that
// a host program that must know which file a run will open (the driver's batches) builds it in.
#pragma once

#include <string>

// The path itself when it exists as written; otherwise each missing component replaced by the
// one entry of its folder that matches it without regard to case, where there is exactly one,
// and the components after one that is not found left as written.
std::string platform_find_case(const std::string &path);
