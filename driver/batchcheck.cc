// batchcheck.cc -- a batch's names checked before it starts, and the outputs that are there.
#include "driver/batchcheck.h"

#include <map>

#include "driver/driveropts.h"
#include "driver/hint.h"
#include "driver/spawn.h"

namespace {

bool names(const std::string &text, const char *placeholder)
{
    return text.find(placeholder) != std::string::npos;
}

std::string in_folder(const std::string &folder, const std::string &name)
{
    // A drive letter counts as absolute too, so C:/out/a.txt stays as it is, while a.txt in folder
    // txt becomes txt/a.txt.
    bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
    return folder.empty() || absolute ? name : folder + "/" + name;
}

} // namespace

std::string batch_refusal(const driver_opts &o, const std::vector<batch_input> &inputs,
                          const std::vector<run_files> &files)
{
    // One input may use a fixed log name. With more, {dir} alone is not accepted, since inputs of
    // one folder would still share the log.
    if (!o.host_log.empty() && inputs.size() > 1 && !names(o.host_log, "{stem}") && !names(o.host_log, "{}"))
        return "every run of a batch would write the host log " + o.host_log + "; put {stem} in its name";
    // Which input first read or wrote each name, as the plug-in names it.
    std::map<std::string, size_t> input_of, output_of;
    for (size_t i = 0; i < inputs.size(); i++) {
        // emplace keeps the entry already there, so k is the first input of that name. The same
        // file given twice passes, but Run.rl beside run.rl is refused. o.files, inputs and files
        // must run parallel, as one index serves all three.
        auto seen = input_of.emplace(plugin_case(inputs[i].file), i);
        size_t k = seen.first->second;
        if (!seen.second && inputs[k].file != inputs[i].file)
            return o.files[k] + " and " + o.files[i] + " differ only in case: the plug-in lower-cases its "
                   "command line, so both runs would read and write the same files";
    }
    for (size_t i = 0; i < inputs.size(); i++) {
        std::vector<std::string> written = files[i].outputs;
        written.insert(written.end(), files[i].dumps.begin(), files[i].dumps.end());
        for (const std::string &w : written) {
            auto seen = output_of.emplace(plugin_case(w), i);
            size_t k = seen.first->second;
            // A file given twice writes what it wrote the first time.
            if (seen.second || k == i || inputs[k].file == inputs[i].file)
                continue;
            // With {stem}.txt, a/run.rl and b/run.rl both give run.txt, and {dir} tells them
            // apart. Inputs of different stems that clash, as with a fixed -textfile name, get the
            // plainer message below.
            if (plugin_case(inputs[k].stem) == plugin_case(inputs[i].stem))
                return o.files[k] + " and " + o.files[i] + " would write the same outputs ({stem} is " +
                       inputs[i].stem + " for both); add {dir} to the names";
            return o.files[k] + " and " + o.files[i] + " would both write " + w;
        }
    }
    return "";
}

bool outputs_current(const run_files &f, const std::string &folder)
{
    long long input = 0, output = 0;
    // A run whose files are not known, or that names none, never counts as current: nothing could
    // show that it was done. This call also sets input, the time the outputs are compared with; an
    // equal time still counts as current.
    if (!f.known || (f.outputs.empty() && f.dumps.empty()) ||
        !regular_file(file_as_found(in_folder(folder, f.input)), &input))
        return false;
    for (const std::string &name : f.outputs)
        if (!regular_file(file_as_found(in_folder(folder, name)), &output) || output < input)
            return false;
    // Dumps are looked up under their exact names, without the file_as_found step that the input
    // and the plug-in's outputs go through.
    for (const std::string &name : f.dumps)
        if (!regular_file(in_folder(folder, name), &output) || output < input)
            return false;
    return true;
}
