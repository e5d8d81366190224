// warnings.cc -- the driver's warnings about options that change nothing.
#include "driver/warnings.h"

#include <cstring>
#include <vector>

namespace {

// Works out a command line's warnings and picks such lines out of a run's log again. run_warnings
// cuts the line into words, sorts them into asked_options and lets option_warnings judge;
// warning_lines knows its lines by this prefix, so both must share it.
const char *const prefix = "rlload: warning: ";

void found(void *ctx, const char *start, size_t len)
{
    ((std::vector<std::string> *)ctx)->emplace_back(start, len);
}

int index_of(const std::string &t, const char *const *names, int n)
{
    for (int k = 0; k < n; k++)
        if (t == names[k])
            return k;
    return -1;
}

} // namespace

std::string run_warnings(const std::string &line, facts_fn facts)
{
    std::string text = line;
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    asked_options a;
    // Settled before the line is cut, because it decides whether line feeds turn into spaces
    // first.
    a.origin = text.find("-origin") != std::string::npos;
    if (a.origin)
        for (char &c : text)
            if (c == '\n')
                c = ' ';
    std::vector<std::string> words;
    scan_tokens(text.c_str(), found, &words);

    size_t i = 0;
    if (!words.empty() && words[0] != "-file" && words[0] != "-comfile") {
        // The values point into words, which must not grow or be changed while a is in use.
        a.value[OPT_FILE] = words[0].c_str();
        a.times[OPT_FILE]++;
        i = 1;
    }
    for (; i < words.size(); i++) {
        int k = index_of(words[i], value_option_names, N_VALUE_OPTS);
        if (k >= 0) {
            if (i + 1 >= words.size())
                return "";
            // A repeated option keeps its last value, while times counts every use.
            a.value[k] = words[++i].c_str();
            a.times[k]++;
            continue;
        }
        int f = index_of(words[i], flag_option_names, N_FLAG_OPTS);
        if (f < 0)
            return "";
        a.flag[f] = 1;
    }
    if (a.value[OPT_FILE] == nullptr && a.value[OPT_COMFILE] == nullptr)
        return "";

    recording_facts f;
    if (facts && warnings_need_header(a))
        f = facts(a);
    std::string out;
    for (const std::string &w : option_warnings(a, f))
        out += prefix + w + "\n";
    return out;
}

std::string warning_lines(const std::string &log)
{
    // The log of a run on Windows has CR LF line ends; the lines are given back with LF alone,
    // as they are written again.
    std::string out;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        // For "ab\r\n" at 0, end is 3 and len drops from 3 to 2; a last line without a line feed
        // ends at the log's size.
        size_t len = end - at;
        if (len > 0 && log[end - 1] == '\r')
            len--;
        if (log.compare(at, strlen(prefix), prefix) == 0)
            out.append(log, at, len).append("\n");
        at = end + 1;
    }
    return out;
}
