// hint.cc -- the check of a command line against the plug-in's own option table.
#include "driver/hint.h"

#include <cstring>
#include <vector>

#include "core/options.h"

namespace {

struct word {
    std::string as_given, read; // as typed, and as the plug-in compares it
};

void found(void *ctx, const char *start, size_t len)
{
    word w;
    w.as_given.assign(start, len);
    w.read = w.as_given;
    for (char &c : w.read)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    ((std::vector<word> *)ctx)->push_back(w);
}

bool is_one_of(const std::string &t, const char *const *names, int n)
{
    for (int k = 0; k < n; k++)
        if (t == names[k])
            return true;
    return false;
}

} // namespace

std::string option_hint(const std::string &line)
{
    std::string text = line;
    std::string lowered = text;
    for (char &c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    // Lower-casing never moves a token's edges, so the words are cut from the text as given.
    if (lowered.find("-origin") != std::string::npos)
        for (char &c : text)
            if (c == '\n')
                c = ' ';
    std::vector<word> words;
    scan_tokens(text.c_str(), found, &words);
    size_t i = 0;
    if (!words.empty() && words[0].read != "-file" && words[0].read != "-comfile")
        i = 1;
    for (; i < words.size(); i++) {
        if (is_one_of(words[i].read, value_option_names, N_VALUE_OPTS)) {
            if (i + 1 >= words.size())
                return words[i].as_given + " needs a value";
            i++;
        } else if (!is_one_of(words[i].read, flag_option_names, N_FLAG_OPTS)) {
            return words[i].as_given + " is not an option";
        }
    }
    return "";
}
