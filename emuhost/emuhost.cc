// emuhost.cc -- the emulated host's message handling and host log.
#include "emuhost/emuhost.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

enum { MSG_COMMAND = 1024, MSG_ADDRESS = 1125, MSG_FINISHED = 1135 };

std::string escape(const char *s)
{
    std::string out;
    for (; *s; s++) {
        if (*s == '\\')
            out += "\\\\";
        else if (*s == '\n')
            out += "\\n";
        else if (*s == '\r')
            out += "\\r";
        else
            out += *s;
    }
    return out;
}

void record(emu_host *h, const std::string &line)
{
    h->events.push_back(emu_event{line});
    if (h->log) {
        fputs(line.c_str(), h->log);
        fputc('\n', h->log);
        fflush(h->log);
    }
}

bool same_text(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i]))
            return false;
    return true;
}

bool starts_with(const std::string &s, const char *prefix)
{
    return s.compare(0, strlen(prefix), prefix) == 0;
}

std::string lower(const std::string &s)
{
    std::string l = s;
    for (char &c : l)
        c = (char)tolower((unsigned char)c);
    return l;
}

emu_worksheet *worksheet(emu_host *h, const std::string &name)
{
    for (auto &w : h->worksheets)
        if (same_text(w->name, name))
            return w.get();
    h->worksheets.emplace_back(new emu_worksheet);
    h->worksheets.back()->name = name;
    return h->worksheets.back().get();
}

// KW_addcol(wks,col,,-1,kind,rows,long name): the long name is everything after the sixth
// comma up to the closing parenthesis. A column the host cannot hold is not made, so that the
// address request for it fails as the real host's would.
void add_column(emu_host *h, const std::string &cmd)
{
    size_t open = cmd.find('(');
    size_t close = cmd.rfind(')');
    if (open == std::string::npos)
        return;
    std::string args = cmd.substr(open + 1, close == std::string::npos || close < open ? std::string::npos : close - open - 1);
    std::vector<std::string> f;
    size_t pos = 0;
    for (int i = 0; i < 6; i++) {
        size_t c = args.find(',', pos);
        if (c == std::string::npos)
            return;
        f.push_back(args.substr(pos, c - pos));
        pos = c + 1;
    }
    f.push_back(args.substr(pos));
    long rows = strtol(f[5].c_str(), nullptr, 10);
    if (rows < 0)
        rows = 0;
    std::unique_ptr<emu_column> col(new emu_column);
    col->values.reset(new (std::nothrow) double[(size_t)rows]);
    if (!col->values)
        return;
    for (long r = 0; r < rows; r++)
        col->values[r] = NAN;
    col->name = f[1];
    col->kind = atoi(f[4].c_str());
    col->rows = rows;
    col->longname = f[6];
    emu_worksheet *w = worksheet(h, f[0]);
    // Thousands of columns in one worksheet are usual (one per sweep and column), so a column
    // and a dataset are found by their lower-cased names, not by a walk over every column.
    emu_dataset &d = h->datasets[lower(w->name + "_" + col->name)];
    auto at = w->by_name.find(lower(col->name));
    if (at != w->by_name.end()) {
        if (d.count == 1)
            d.column = col.get();
        w->columns[at->second] = std::move(col);
        return;
    }
    if (++d.count == 1)
        d.column = col.get();
    w->by_name[lower(col->name)] = w->columns.size();
    w->columns.push_back(std::move(col));
}

// KW_writetoheader(page,address,length): the bytes are read from the plug-in's memory. The
// address and the length are the last two arguments, so a page name may hold commas.
void write_notes(emu_host *h, const std::string &cmd)
{
    size_t open = cmd.find('(');
    size_t close = cmd.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return;
    std::string args = cmd.substr(open + 1, close - open - 1);
    size_t c2 = args.rfind(',');
    size_t c1 = c2 == std::string::npos || c2 == 0 ? std::string::npos : args.rfind(',', c2 - 1);
    if (c1 == std::string::npos)
        return;
    std::string page = args.substr(0, c1);
    uintptr_t addr = (uintptr_t)strtoull(args.c_str() + c1 + 1, nullptr, 10);
    long len = strtol(args.c_str() + c2 + 1, nullptr, 10);
    std::string bytes;
    if (addr != 0 && len > 0)
        bytes.assign((const char *)addr, (size_t)len);
    for (auto &n : h->notes) {
        if (same_text(n.name, page)) {
            n.bytes = bytes;
            return;
        }
    }
    h->notes.push_back(emu_notes{page, bytes});
}

void run_command(emu_host *h, const char *text)
{
    std::string cmd = text;
    record(h, "CMD " + escape(text));
    if (starts_with(cmd, "type \"")) {
        size_t first = cmd.find('"');
        size_t last = cmd.rfind('"');
        std::string shown = last > first ? cmd.substr(first + 1, last - first - 1) : "";
        fputs(shown.c_str(), h->out);
        fputc('\n', h->out);
        fflush(h->out);
    } else if (starts_with(cmd, "KW_addcol(")) {
        add_column(h, cmd);
    } else if (starts_with(cmd, "KW_writetoheader(")) {
        write_notes(h, cmd);
    }
    // page.active commands and anything else: recorded, nothing to do.
}

} // namespace

emu_column *emu_find(emu_host *h, const char *name)
{
    std::string n = name;
    if (n.size() >= 2 && n.front() == '"' && n.back() == '"')
        n = n.substr(1, n.size() - 2);
    size_t at = n.rfind('@');
    if (at != std::string::npos && at + 1 < n.size() &&
        n.find_first_not_of("0123456789", at + 1) == std::string::npos)
        n = n.substr(0, at);
    // "p" + "q_C1" and "p_q" + "C1" make the same dataset name. The caller asks for the
    // storage of the column it has just made, and writes as many values as that one holds;
    // handing out the other could be a shorter column. Neither is certain, so neither is given.
    auto d = h->datasets.find(lower(n));
    if (d == h->datasets.end() || d->second.count != 1)
        return nullptr;
    return d->second.column;
}

intptr_t emu_handle(emu_host *h, unsigned msg, uintptr_t wparam, intptr_t lparam)
{
    const char *text = (const char *)lparam;
    if (text == nullptr)
        text = "";
    switch (msg) {
    case MSG_COMMAND:
        run_command(h, text);
        return 0;
    case MSG_ADDRESS: {
        emu_column *c = h->deny_addresses ? nullptr : emu_find(h, text);
        if (c == nullptr) {
            h->denied++;
            record(h, "ADDR " + escape(text) + " none");
            return 0;
        }
        record(h, "ADDR " + escape(text) + " rows=" + std::to_string(c->rows));
        return (intptr_t)c->values.get();
    }
    case MSG_FINISHED:
        record(h, "DONE " + std::to_string((unsigned long long)wparam) + " " + escape(text));
        return 0;
    default:
        record(h, "MSG " + std::to_string(msg));
        return 0;
    }
}
