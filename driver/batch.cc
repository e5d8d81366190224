// batch.cc -- running a batch: placeholders, the runs a few at a time (or skipped), their
// result lines, the progress bar and the summary.
#include "driver/batch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cerrno>

#include "driver/batchcheck.h"
#include "driver/driveropts.h"
#include "driver/failure.h"
#include "driver/hint.h"
#include "driver/interrupt.h"
#include "driver/outputs.h"
#include "driver/spawn.h"
#include "driver/summary.h"
#include "driver/warnings.h"

namespace {

const char *const prog = "rlload";

bool is_separator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// Whether any of texts names the placeholder.
bool uses(const std::vector<std::string> &texts, const char *placeholder)
{
    for (auto &t : texts)
        if (t.find(placeholder) != std::string::npos)
            return true;
    return false;
}

std::string clock_text(double seconds)
{
    long s = (long)(seconds + 0.5);
    char b[32];
    if (s >= 3600)
        snprintf(b, sizeof b, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        snprintf(b, sizeof b, "%ld:%02ld", s / 60, s % 60);
    return b;
}

// What a terminal shows while the batch runs: one line, redrawn in place.
struct progress {
    bool on = false;
    size_t total = 0, done = 0, failed = 0;
    double start = 0, drawn = -1;
    bool shown = false;

    void clear()
    {
        if (on && shown) {
            fputs("\r\033[K", stderr);
            shown = false;
        }
    }

    void draw(double now)
    {
        if (!on)
            return;
        std::string tail = " " + std::to_string(done) + "/" + std::to_string(total) + " done";
        if (failed)
            tail += ", " + std::to_string(failed) + " failed";
        if (done > 0 && done < total)
            tail += ", " + clock_text((now - start) / done * (total - done)) + " left";
        else if (done == 0)
            tail += ", " + clock_text(now - start) + " so far";
        int width = std::max(10, std::min(40, terminal_width() - (int)tail.size() - 4));
        int full = total ? (int)(width * done / total) : width;
        std::string bar = "[" + std::string(full, '#') + std::string(width - full, '.') + "]";
        fprintf(stderr, "\r%s%s\033[K", bar.c_str(), tail.c_str());
        fflush(stderr);
        shown = true;
        drawn = now;
    }
};

struct running {
    size_t file;  // index into the inputs
    run_log log;
};

} // namespace

batch_input batch_placeholders(const std::string &file, bool absolute)
{
    batch_input in;
    in.file = absolute ? absolute_path(file) : file;
    size_t cut = std::string::npos;
    for (size_t i = in.file.size(); i-- > 0;)
        if (is_separator(in.file[i])) {
            cut = i;
            break;
        }
    std::string name = cut == std::string::npos ? in.file : in.file.substr(cut + 1);
    in.dir = cut == std::string::npos ? "." : cut == 0 ? in.file.substr(0, 1) : in.file.substr(0, cut);
    // A leading dot starts a hidden name, not an extension.
    size_t dot = name.rfind('.');
    in.stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    // The stems of ..rl and ...rl would name the folder itself or the one above it: the dumps
    // of {stem} and every name made of it would land there. Their points become '_' (not just
    // the first, as in a dump's safe name: Windows drops a name's trailing point).
    if (in.stem == "." || in.stem == "..")
        in.stem.assign(in.stem.size(), '_');
    return in;
}

std::string batch_expand(const std::string &text, const batch_input &in)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "{}") == 0) {
            out += in.file;
            i += 2;
        } else if (text.compare(i, 6, "{stem}") == 0) {
            out += in.stem;
            i += 6;
        } else if (text.compare(i, 5, "{dir}") == 0) {
            out += in.dir;
            i += 5;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::vector<std::string> batch_args(const std::vector<std::string> &args, const batch_input &in)
{
    std::vector<std::string> out;
    // The plug-in reads its first word as the input file.
    if (!uses(args, "{}"))
        out.push_back(in.file);
    for (auto &a : args)
        out.push_back(batch_expand(a, in));
    return out;
}

int run_batch(const driver_opts &o, void (*make_folders)(const std::string &dir))
{
    bool absolute = !o.out_dir.empty();
    std::vector<batch_input> inputs;
    for (auto &f : o.files)
        inputs.push_back(batch_placeholders(f, absolute));
    // Each run dumps into a folder of its own unless told otherwise, so that the dumps of two
    // files never meet.
    std::string host_dir = o.host_dir.empty() ? "{stem}" : o.host_dir;
    std::vector<run_files> files;
    for (auto &in : inputs)
        files.push_back(files_of_run(batch_args(o.args, in), batch_expand(host_dir, in)));

    std::string refused = batch_refusal(o, inputs, files);
    if (!refused.empty()) {
        fprintf(stderr, "%s: %s\n", prog, refused.c_str());
        return 2;
    }
    // The words of the ARGs are the same for every file: one hint is enough.
    std::string hint = option_hint(join_args(batch_args(o.args, inputs[0])));
    if (!hint.empty())
        fprintf(stderr, "%s: %s\n", prog, hint.c_str());
    if (absolute)
        make_folders(o.out_dir);

    size_t jobs = o.jobs > 0 ? (size_t)o.jobs : (size_t)core_count();
#ifdef _WIN32
    jobs = std::min<size_t>(jobs, 64); // what one wait can watch
#endif
    jobs = std::max<size_t>(1, std::min(jobs, inputs.size()));

    std::string self = self_path();
    catch_batch_interrupts();
    progress bar;
    bar.on = stderr_terminal();
    bar.total = inputs.size();
    bar.start = now_seconds();
    bool passed_on = false;
    std::vector<proc> procs;
    std::vector<running> runs;
    std::vector<batch_result> results(inputs.size());
    size_t next = 0;

    auto report = [&](size_t file, batch_outcome outcome, const std::string &line, const std::string &log) {
        results[file].outcome = outcome;
        bar.done++;
        bar.failed += outcome == FAILED || outcome == INTERRUPTED;
        // A quiet batch still names what a run's options did not do; the lines are found
        // first, so that the file's line and its warnings go out together.
        std::string warned = o.quiet ? warning_lines(log) : std::string();
        bar.clear();
        fprintf(stderr, "%s: %s\n", o.files[file].c_str(), line.c_str());
        if (!o.quiet && !log.empty()) {
            fputs(log.c_str(), stderr);
            if (log.back() != '\n')
                fputc('\n', stderr);
        }
        fputs(warned.c_str(), stderr);
        fflush(stderr);
    };

    while (next < inputs.size() || !procs.empty()) {
        while (!batch_interrupt && next < inputs.size() && procs.size() < jobs) {
            size_t f = next++;
            if (o.skip_existing && outputs_current(files[f], o.out_dir)) {
                report(f, SKIPPED, "skipped", "");
                continue;
            }
            std::vector<std::string> args = {"--verbose", "--host-dir", batch_expand(host_dir, inputs[f])};
            if (!o.host_log.empty()) {
                args.push_back("--host-log");
                args.push_back(batch_expand(o.host_log, inputs[f]));
            }
            args.push_back("--");
            for (auto &a : batch_args(o.args, inputs[f]))
                args.push_back(a);
            run_log log;
            std::string err = "no temporary file for its log";
            proc p;
            if (!log_open(&log) || !proc_start(self, args, o.out_dir, log, &p, &err)) {
                log_close(&log);
                results[f].message = "cannot start a run: " + err;
                report(f, FAILED, "failed: " + results[f].message, "");
                continue;
            }
            procs.push_back(p);
            runs.push_back(running{f, log});
        }
        if (batch_interrupt && !passed_on) {
            // A terminal's Ctrl-C reaches every run by itself; a signal sent to the batch alone
            // is passed on.
            passed_on = true;
            for (auto &p : procs)
                proc_interrupt(p, batch_interrupt);
        }
        if (procs.empty())
            break;
        int status = 0;
        // An interrupt not yet passed on cuts the wait short; once passed on, the runs end.
        int i = proc_wait(procs, 250, &status, passed_on ? nullptr : &batch_interrupt);
        double now = now_seconds();
        if (i < 0) {
            if (now - bar.drawn >= 1)
                bar.draw(now);
            continue;
        }
        running r = runs[i];
        procs.erase(procs.begin() + i);
        runs.erase(runs.begin() + i);
        std::string log = log_read(r.log);
        log_close(&r.log);
        if (status == 0) {
            report(r.file, CONVERTED, "converted", log);
        } else if (batch_interrupt && (status == 128 + 2 || status == 128 + 15)) {
            report(r.file, INTERRUPTED, "interrupted", log);
        } else {
            std::string last = last_message(log);
            std::string &m = results[r.file].message;
            m = last.empty() ? "no message" : last;
            if (status > 128)
                m += " (ended by signal " + std::to_string(status - 128) + ")";
            report(r.file, FAILED, "failed: " + m, log);
        }
        bar.draw(now);
    }
    bar.clear();
    std::string counts = summary_text(o.files, results);
    if (bar.on) {
        // The time on the count line, where a terminal's reader looks.
        size_t eol = counts.find('\n');
        counts.insert(eol, " in " + clock_text(now_seconds() - bar.start));
    }
    fputs(counts.c_str(), stderr);
    fflush(stderr);
    bool failed = false;
    for (auto &r : results)
        failed = failed || r.outcome == FAILED;
    if (!o.summary.empty() && !write_summary(o.summary, o.files, results)) {
        fprintf(stderr, "%s: cannot write the summary %s: %s\n", prog, o.summary.c_str(), strerror(errno));
        failed = true;
    }
    if (batch_interrupt)
        end_by_signal(batch_interrupt);
    return failed ? 1 : 0;
}
