// platform_run.cc -- the wine run's switch and the log-text normalisation.
#include "support/platform_run.h"

#include <cstdlib>

bool under_wine()
{
    const char *v = getenv("RLLOAD_UNDER_WINE");
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

std::string log_text(const std::string &text)
{
    if (!under_wine())
        return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += '\n';
            i++;
        } else if (text[i] == '\n') {
            out += "<LF without CR>\n";
        } else {
            out += text[i];
        }
    }
    return out;
}
