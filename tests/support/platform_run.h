// platform_run.h -- for end-to-end cases that also run the Windows build: the same cases run
// rlload.dll through the Win32 host program under wine when RLLOAD_UNDER_WINE is set (make
// check-wine), and must give the same bytes apart from the line ends of log texts.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Whether this run drives the Windows build under wine.
bool under_wine();

// A log text (the driver's standard error, a -logfile file) as the Linux build writes it.
// On Windows both are text-mode streams, so every line feed the system writes arrives as
// CR LF; under wine each CR LF is taken back to LF. A line feed without its CR is the sign of
// a log written in binary mode there and is kept visibly as "<LF without CR>\n", so that the
// comparison fails. Elsewhere the text is returned unchanged.
std::string log_text(const std::string &text);

// For a case that is platform-specific by nature (say, file names that differ only in case,
// which name one file on Windows): skips it under wine, giving the reason.
#define SKIP_UNDER_WINE(why)                                                                \
    do {                                                                                    \
        if (under_wine())                                                                   \
            GTEST_SKIP() << "platform-specific, skipped under wine: " << (why);             \
    } while (0)

// And the other way round, for a case about the Windows build itself.
#define ONLY_UNDER_WINE(why)                                                                \
    do {                                                                                    \
        if (!under_wine())                                                                  \
            GTEST_SKIP() << "runs only under wine: " << (why);                              \
    } while (0)
