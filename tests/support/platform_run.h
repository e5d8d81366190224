// platform_run.h -- for end-to-end cases that also run the Windows build: the same cases run
// rlload.dll through the Win32 host program under wine when RLLOAD_UNDER_WINE is set (make
// check-wine), and must give the same bytes apart from the line ends of log texts.
//
// Arguments reach the Windows program through wine in a Latin-1 locale and the ANSI code page
// 1252: bytes below 0x80 and from 0xA0 up arrive as given, most bytes from 0x80 to 0x9F do not
// (they are no characters of Latin-1), so a case that needs those is platform-specific.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Whether this run drives the Windows build under wine.
bool under_wine();

// A log text (the driver's standard error, a -logfile file) as the Linux build writes it.
// On Windows both are text-mode streams, so every line feed the system writes arrives as
// CR LF; under wine each CR LF is taken back to LF (a bare LF, such as one the test wrote into
// the file beforehand, stays). Elsewhere the text is returned unchanged.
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

struct driver_result;

// Runs the Linux build's rlload program with args in the current folder, whatever
// RLLOAD_DRIVER_CMD says: the reference that a case under wine compares the Windows build with.
driver_result run_linux_driver(const std::vector<std::string> &args);

// Every file under dir (names relative to it, '/' between folders) with its bytes.
std::map<std::string, std::string> folder_files(const std::string &dir);
