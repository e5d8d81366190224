// failure.cc -- the message that ended a run, and a quiet run's failure in one line.
#include "driver/failure.h"

namespace {

bool blank(char c)
{
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

} // namespace

std::string last_message(const std::string &log)
{
    size_t end = log.size();
    while (end > 0) {
        size_t start = log.rfind('\n', end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        std::string line = log.substr(start, end - start);
        while (!line.empty() && blank(line.back()))
            line.pop_back();
        size_t first = 0;
        while (first < line.size() && blank(line[first]))
            first++;
        if (first < line.size())
            return line.substr(first);
        end = start > 0 ? start - 1 : 0;
    }
    return "";
}

std::string failure_lines(const std::string &file, const std::string &log)
{
    std::string message = last_message(log);
    // Nothing held: the messages went where the run was told (-logfile), or nowhere (-debug
    // below 0); the status says the rest.
    if (message.empty())
        return "";
    std::string lines = "rlload: " + (file.empty() ? "" : file + ": ") + message + "\n";
    // Only that line, blanks aside: nothing more to see in the whole log.
    size_t first = log.find_first_not_of("\r\n \t"), last = log.find_last_not_of("\r\n \t");
    bool more = first != std::string::npos && log.compare(first, last + 1 - first, message) != 0;
    if (more)
        lines += "rlload: for the whole log, run again with --verbose\n";
    return lines;
}
