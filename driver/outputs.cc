// outputs.cc -- the files a run reads and writes, by the plug-in's reading of its line.
#include "driver/outputs.h"

#include "driver/driveropts.h"
#include "driver/hint.h"
#include "emuhost/emuhost.h"

namespace {

// A name that is no file of its own: standard output, or one of the system's devices.
bool no_file(const std::string &name)
{
    return name == "-" || name.compare(0, 5, "/dev/") == 0;
}

} // namespace

run_files files_of_run(const std::vector<std::string> &args, const std::string &host_dir)
{
    run_files f;
    plugin_line p = read_plugin_line(join_args(args));
    auto value = [&](int k) { return plugin_case(plugin_value(p, k)); };
    f.input = plugin_case(plugin_input(p));
    if (p.bad >= 0 || p.value[OPT_COMFILE] >= 0)
        f.known = false;
    auto add = [&](const std::string &name) {
        f.outputs.push_back(name);
        if (no_file(name))
            f.known = false;
    };
    if (p.value[OPT_COMFILE] < 0) {
        // An RL file wins over the text export.
        if (p.value[OPT_OFILE] >= 0)
            add(value(OPT_OFILE) + ",510");
        else if (p.value[OPT_TEXTFILE] >= 0)
            add(value(OPT_TEXTFILE));
        if (p.value[OPT_SDFILE] >= 0)
            add(value(OPT_SDFILE));
    }
    if (p.value[OPT_HEADERFILE] >= 0)
        add(value(OPT_HEADERFILE));
    if (p.origin && p.value[OPT_COMFILE] < 0) {
        std::vector<std::string> dumps;
        const int pages[] = {OPT_WKS, OPT_WKSINFO, OPT_WKSNOTES};
        for (int k : pages) {
            if (p.value[k] < 0)
                continue;
            std::string file = emu_safe_name(value(k)) + (k == OPT_WKSNOTES ? ".txt" : ".csv");
            // A name the dump cannot take as it is goes under a shortened one.
            for (const std::string &d : dumps)
                if (d == file)
                    f.known = false;
            if (file.size() > 255)
                f.known = false;
            dumps.push_back(file);
            f.dumps.push_back(host_dir.empty() ? file : host_dir + "/" + file);
        }
    }
    return f;
}
