// optwarn.cc -- the options taken that change nothing, or whose output is not what they say.
#include "core/optwarn.h"

#include "core/intval.h"

namespace {

// What the run will write, as its order decides: -ofile wins over -textfile, the data
// worksheet needs host mode, and a command file replaces the single-file road whole.
struct outputs {
    bool comfile, rl, text, wks;
    int32_t sweeps; // the sweeps the load finds; -1 when not known
};

outputs outputs_of(const asked_options &a, const recording_facts &f)
{
    outputs o;
    o.comfile = a.value[OPT_COMFILE] != nullptr;
    o.rl = a.value[OPT_OFILE] != nullptr;
    o.text = a.value[OPT_TEXTFILE] != nullptr && !o.rl;
    o.wks = a.origin && a.value[OPT_WKS] != nullptr;
    // Without status data, or without file column 1 to find its marker rows, there are none.
    if (f.header && (f.nsd < 0 || !f.col1))
        o.sweeps = 0;
    else
        o.sweeps = f.nsweeps;
    return o;
}

std::string name_of(int k)
{
    return value_option_names[k];
}

// The cases of the single-file road for value option k, given once or more.
void value_cases(int k, const asked_options &a, const recording_facts &f, const outputs &o,
                 std::vector<std::string> *w)
{
    const std::string n = name_of(k);
    const char *text_only = " has no effect: no text file is written";
    switch (k) {
    case OPT_TEXTFILE:
        if (o.rl)
            w->push_back("-textfile is not written: -ofile wins over it");
        break;
    case OPT_COL:
        if (f.header && f.nsd >= 0 && !f.col1)
            w->push_back("-col without column 1 finds no status data: the status rows come out as data, "
                         "and there are no sweeps");
        break;
    case OPT_SWP:
        w->push_back("-swp selects nothing: every sweep is loaded (-oswp chooses the sweeps of the outputs)");
        break;
    case OPT_OCOL:
        if (!o.rl && !o.text && !o.wks)
            w->push_back("-ocol has no effect: no RL file, text file or data worksheet is written");
        break;
    case OPT_OSWP:
        if (o.rl)
            w->push_back("-oswp does not apply to -ofile: the RL file always gets every row");
        else if (!o.text && !o.wks)
            w->push_back("-oswp has no effect: no text file or data worksheet is written");
        else if (o.sweeps == 0)
            w->push_back("-oswp has no effect: the recording has no sweeps, so every row is written");
        break;
    case OPT_DEL:
        if (!o.text)
            w->push_back(n + text_only);
        else if (a.flag[FLAG_BLANKDEL])
            w->push_back("-del has no effect with -blankdel, which makes the delimiter line empty");
        else if (o.sweeps > 0)
            w->push_back("-del has no effect: the recording has sweeps, and a text of sweeps has no delimiter line");
        break;
    case OPT_SEP:
        if (!o.text)
            w->push_back(n + text_only);
        break;
    case OPT_SDITEM: {
        // The item as the run takes it: the integer rule, counted from 1; 0 or below is none.
        const std::string item = n + " " + std::to_string((long long)int_value64(a.value[k]));
        if (!o.text && !o.wks)
            w->push_back(n + " has no effect: no text file or data worksheet is written");
        else if (int_value64(a.value[k]) <= 0)
            w->push_back(item + " selects no status item");
        else if (o.sweeps == 0)
            w->push_back(item + " has no effect: the recording has no sweeps");
        else if (f.header && int_value64(a.value[k]) > f.nsd)
            w->push_back(item + " is above the number of status items (" + std::to_string(f.nsd) +
                         "): its column holds 0 on every row");
        break;
    }
    case OPT_CMDLINE:
        w->push_back("-cmdline is accepted and ignored");
        break;
    case OPT_WKS:
    case OPT_WKSINFO:
    case OPT_WKSNOTES:
        if (!a.origin)
            w->push_back(n + " has no effect without -origin");
        break;
    default:
        break;
    }
}

// What a command file leaves to the options: the log, its level, host mode and the header
// file of the recording loaded last. -cmdline is ignored on either road.
bool comfile_takes(int k)
{
    return k == OPT_COMFILE || k == OPT_LOGFILE || k == OPT_HEADERFILE || k == OPT_DEBUG || k == OPT_CMDLINE;
}

} // namespace

bool warnings_need_header(const asked_options &a)
{
    return a.value[OPT_COMFILE] == nullptr && a.value[OPT_FILE] != nullptr &&
           (a.value[OPT_COL] || a.value[OPT_OSWP] || a.value[OPT_DEL] || a.value[OPT_SDITEM] || a.flag[FLAG_BLANKDEL]);
}

bool warnings_need_sweeps(const asked_options &a, const recording_facts &f)
{
    outputs o = outputs_of(a, f);
    if (o.comfile || !f.header || o.sweeps >= 0)
        return false;
    return ((o.text || o.wks) && ((a.value[OPT_OSWP] && !o.rl) || a.value[OPT_SDITEM])) ||
           (o.text && (a.value[OPT_DEL] || a.flag[FLAG_BLANKDEL]));
}

std::vector<std::string> option_warnings(const asked_options &a, const recording_facts &f)
{
    std::vector<std::string> w;
    outputs o = outputs_of(a, f);
    for (int k = 0; k < N_VALUE_OPTS; k++) {
        if (a.value[k] == nullptr)
            continue;
        if (a.times[k] > 1) {
            if (k == OPT_FILE)
                w.push_back(std::string("more than one input file given: only ") + a.value[k] + " is read");
            else
                w.push_back(name_of(k) + " given " + std::to_string(a.times[k]) + " times: only the last value, " +
                            a.value[k] + ", counts");
        }
        if (o.comfile && k == OPT_FILE)
            w.push_back(std::string(a.value[k]) + " is not read: -comfile runs the command file instead");
        else if (o.comfile && !comfile_takes(k))
            w.push_back(name_of(k) + " has no effect with -comfile");
        else if (!o.comfile || k == OPT_CMDLINE)
            value_cases(k, a, f, o, &w);
    }
    for (int k = 0; k < N_FLAG_OPTS; k++) {
        if (!a.flag[k] || k == FLAG_ORIGIN)
            continue;
        const std::string n = flag_option_names[k];
        if (o.comfile)
            w.push_back(n + " has no effect with -comfile");
        else if (k == FLAG_BLANKDEL && !o.text)
            w.push_back(n + " has no effect: no text file is written");
        else if (k == FLAG_BLANKDEL && o.sweeps > 0)
            w.push_back(n + " has no effect: the recording has sweeps, and a text of sweeps has no delimiter line");
        else if (k == FLAG_OVER && !o.rl && a.value[OPT_SDFILE] == nullptr)
            w.push_back(n + " has no effect without -ofile or -sdfile");
    }
    return w;
}
