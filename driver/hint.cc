// hint.cc -- the plug-in's command line read by its own option table, and the nearest option.
#include "driver/hint.h"

#include <algorithm>
#include <cstring>

namespace {

// Callback that read_plugin_line hands to scan_tokens. The cast is unchecked, so ctx must point to
// a vector of plugin_word; each token is kept folded for matching and as typed for values and
// messages.
void found(void *ctx, const char *start, size_t len)
{
    plugin_word w;
    w.as_given.assign(start, len);
    w.read = plugin_case(w.as_given);
    ((std::vector<plugin_word> *)ctx)->push_back(w);
}

int index_of(const std::string &t, const char *const *names, int n)
{
    for (int k = 0; k < n; k++)
        if (t == names[k])
            return k;
    return -1;
}

// The edits that turn a into b: a letter left out, added or changed, or two neighbours
// swapped, each counting one.
size_t distance(const std::string &a, const std::string &b)
{
    // d[i][j] is the cost of turning the first i letters of a into the first j of b; row 0 and
    // column 0 are pure additions and removals.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); i++)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); j++)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); i++)
        for (size_t j = 1; j <= b.size(); j++) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Swapped neighbours cost one edit instead of two: "-flie" is 1 from "-file". The
            // bounds on i and j keep the indexes two back from wrapping below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace

std::string plugin_case(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

// Keep these in small letters: the typed word is folded before it is compared, the names are not.
const std::vector<std::string> driver_option_names = {
    "--each", "--help", "--host-dir", "--host-log", "--info", "--jobs", "--json", "--line",
    "--out-dir", "--quiet", "--skip-existing", "--summary", "--verbose", "--version"};

plugin_line read_plugin_line(const std::string &line)
{
    plugin_line p;
    std::fill(p.value, p.value + N_VALUE_OPTS, -1);
    std::fill(p.flag, p.flag + N_FLAG_OPTS, false);
    std::string text = line;
    // Lower-casing never moves a token's edges, so the words are cut from the text as given.
    p.origin = plugin_case(text).find("-origin") != std::string::npos;
    if (p.origin)
        for (char &c : text)
            if (c == '\n')
                c = ' ';
    scan_tokens(text.c_str(), found, &p.words);
    size_t i = 0;
    // The first word is the input even when it looks like an option: in "-textfile out.txt",
    // -textfile becomes the input and out.txt the bad word.
    if (!p.words.empty() && p.words[0].read != "-file" && p.words[0].read != "-comfile") {
        p.value[OPT_FILE] = 0;
        i = 1;
    }
    for (; i < p.words.size(); i++) {
        const std::string &w = p.words[i].read;
        // k also indexes p.value, so the order of value_option_names must match the OPT_ constants
        // used to read it back.
        int k = index_of(w, value_option_names, N_VALUE_OPTS);
        if (k >= 0) {
            if (i + 1 >= p.words.size()) {
                p.bad = (int)i;
                p.no_value = true;
                break;
            }
            // Steps onto the value, and the loop's own i++ then passes it, so a value spelled like
            // an option is never matched as one.
            p.value[k] = (int)++i;
        } else if ((k = index_of(w, flag_option_names, N_FLAG_OPTS)) >= 0) {
            p.flag[k] = true;
        } else {
            p.bad = (int)i;
            break;
        }
    }
    return p;
}

std::string plugin_value(const plugin_line &p, int k)
{
    return p.value[k] < 0 ? std::string() : p.words[(size_t)p.value[k]].as_given;
}

std::string plugin_input(const plugin_line &p)
{
    return p.value[OPT_COMFILE] >= 0 ? plugin_value(p, OPT_COMFILE) : plugin_value(p, OPT_FILE);
}

std::string nearest_option(const std::string &word)
{
    std::vector<std::string> names = driver_option_names;
    names.insert(names.end(), value_option_names, value_option_names + N_VALUE_OPTS);
    names.insert(names.end(), flag_option_names, flag_option_names + N_FLAG_OPTS);
    const std::string w = plugin_case(word);
    size_t dashes = w.find_first_not_of('-');
    size_t body = dashes == std::string::npos ? 0 : w.size() - dashes;
    if (body == 0)
        return "";
    // Two edits in a long word, one in a short one: "-ocl" is -ocol, "-x" is nothing.
    const size_t most = body <= 4 ? 1 : 2;
    std::string best, begun;
    // Starting one above the limit lets a name exactly at the limit win. A tie noted at that
    // starting distance is cleared by the first closer name.
    size_t best_d = most + 1, begins = 0;
    bool tie = false;
    for (const std::string &n : names) {
        size_t d = distance(w, n);
        if (d < best_d) {
            best = n;
            best_d = d;
            tie = false;
        } else if (d == best_d) {
            tie = true;
        }
        // Counts the longer names that word begins: "--ver" begins both --verbose and --version,
        // so this rule settles on neither.
        if (body >= 2 && n.size() > w.size() && n.compare(0, w.size(), w) == 0) {
            begun = n;
            begins++;
        }
    }
    // A single closest name wins over a prefix match; a tie falls through to the prefix rule.
    if (best_d <= most && !tie)
        return best;
    return begins == 1 ? begun : "";
}

std::string option_hint(const std::string &line)
{
    plugin_line p = read_plugin_line(line);
    if (p.bad < 0)
        return "";
    const std::string &w = p.words[(size_t)p.bad].as_given;
    if (p.no_value)
        return w + " needs a value; see rlload --help";
    // Tested before nearest_option, which would find the driver's name at distance 0 and suggest
    // the very word typed.
    for (const std::string &d : driver_option_names)
        if (plugin_case(w) == d)
            return w + " is not an option of the plug-in; the driver's own go before --";
    std::string near = nearest_option(w);
    if (!near.empty())
        return w + " is not an option; did you mean " + near + "?";
    return w + " is not an option; see rlload --help";
}
