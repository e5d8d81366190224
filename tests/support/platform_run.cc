// platform_run.cc -- the wine run's switch and the log-text normalisation.
#include "support/platform_run.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/testutil.h"

// Lets one set of cases check two builds: an environment variable tells whether the run is under
// wine, and the other functions level out what differs or fetch the Linux program's result to
// compare with. Folder contents come back as a map from relative path to bytes, so two output
// folders can be compared with ==.
bool under_wine()
{
    const char *v = getenv("RLLOAD_UNDER_WINE");
    // Unset, empty and "0" mean no; anything else, even "no", means yes.
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

std::string log_text(const std::string &text)
{
    if (!under_wine())
        return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        // Only the CR of a pair is dropped: "a\r\r\n" becomes "a\r\n", since the first CR is
        // followed by another CR.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

driver_result run_linux_driver(const std::vector<std::string> &args)
{
    const char *cmd = getenv("RLLOAD_DRIVER_CMD");
    // A copy, because unsetenv may invalidate the text that cmd points to.
    std::string saved = cmd ? cmd : "";
    unsetenv("RLLOAD_DRIVER_CMD");
    driver_result r = run_driver(args);
    // Tests cmd rather than saved, so a variable that was set but empty is put back as empty
    // instead of staying unset.
    if (cmd)
        setenv("RLLOAD_DRIVER_CMD", saved.c_str(), 1);
    return r;
}

static void collect(const std::string &dir, const std::string &rel, std::map<std::string, std::string> *files)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = dir + "/" + name, key = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        // Folders get no entry of their own, so an empty one leaves no trace in the map.
        if (S_ISDIR(st.st_mode))
            collect(path, key, files);
        else
            (*files)[key] = read_file(path);
    }
    closedir(d);
}

std::map<std::string, std::string> folder_files(const std::string &dir)
{
    std::map<std::string, std::string> files;
    collect(dir, "", &files);
    return files;
}
