// dump.cc -- the emulated host's dumps: each worksheet as CSV and each notes page as text,
// under safe file names, formed in pieces and written as the plug-in writes its outputs.
#include "emuhost/emuhost.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "emuhost/workers.h"
#include "platform/platform.h"

std::string emu_safe_name(const std::string &name)
{
    std::string s = name;
    for (char &c : s)
        if (!isalnum((unsigned char)c) && c != '-' && c != '_' && c != '.')
            c = '_';
    if (!s.empty() && s[0] == '.')
        s[0] = '_';
    if (s.empty())
        s = "_";
    return s;
}

std::string emu_short_name(const std::string &name)
{
    // Short enough to leave room for the folder where paths are limited (260 characters on
    // Windows); FNV-1a over the whole name as given, so that two long names that share their
    // first characters still get files of their own.
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    char tail[16];
    snprintf(tail, sizeof tail, "~%08x", (unsigned)h);
    return emu_safe_name(name).substr(0, 64) + tail;
}

namespace {

// Where the bytes of a dump go: a file, or a string for emu_csv.
struct sink {
    bool (*put)(void *ctx, const char *p, size_t n);
    void *ctx;
    bool write(const char *p, size_t n) { return n == 0 || put(ctx, p, n); }
    bool write(const std::string &s) { return write(s.data(), s.size()); }
};

bool put_file(void *ctx, const char *p, size_t n)
{
    return fwrite(p, 1, n, (FILE *)ctx) == n;
}

bool put_string(void *ctx, const char *p, size_t n)
{
    ((std::string *)ctx)->append(p, n);
    return true;
}

std::string csv_field(const std::string &f)
{
    if (f.find_first_of(",\"\r\n") == std::string::npos)
        return f;
    std::string q = "\"";
    for (char c : f) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

void csv_record(std::string &out, const std::vector<std::string> &fields)
{
    for (size_t i = 0; i < fields.size(); i++) {
        if (i)
            out += ',';
        out += csv_field(fields[i]);
    }
    out += "\r\n";
}

// The widest value field: "-1.23456789e-308" and the comma before the next one.
const size_t FIELD_MAX = 17;
// About the bytes of rows that one worker forms at a time; with MAX_WORKERS of them in
// flight the dump holds a few MiB whatever the size of the worksheet.
const size_t CHUNK_BYTES = 1 << 20;
const int MAX_WORKERS = 8;

struct csv_rows {
    std::vector<const emu_column *> cols;
    long maxrows = 0;
    long per_chunk = 1;     // rows per piece
    long next = 0;          // first row of the round being formed
    std::vector<char> buf[MAX_WORKERS];
    std::vector<double> stage[MAX_WORKERS]; // a piece's values, row after row
    size_t len[MAX_WORKERS] = {};
};

void form_rows(void *ctx, int i)
{
    csv_rows *j = (csv_rows *)ctx;
    long r0 = j->next + i * j->per_chunk;
    long r1 = std::min(j->maxrows, r0 + j->per_chunk);
    char *p = j->buf[i].data(), *start = p;
    size_t ncol = j->cols.size();
    // The columns lie far apart, so a record read value by value touches as many distant places
    // as there are columns (thousands: one a sweep and column), and every value costs a cache
    // and a TLB miss. The piece's rows of each column are gathered first, column after column,
    // into a stage that stays in the cache; a row past a column's end is missing there.
    double *stage = j->stage[i].data();
    for (size_t c = 0; c < ncol; c++) {
        const emu_column *col = j->cols[c];
        for (long r = r0; r < r1; r++)
            stage[(size_t)(r - r0) * ncol + c] = r < col->rows ? col->values[r] : NAN;
    }
    for (long r = r0; r < r1; r++, stage += ncol) {
        for (size_t c = 0; c < ncol; c++) {
            if (c)
                *p++ = ',';
            // A missing value is an empty field.
            if (!std::isnan(stage[c]))
                p = emu_fmt_value(p, stage[c]);
        }
        *p++ = '\r';
        *p++ = '\n';
    }
    j->len[i] = r0 < r1 ? (size_t)(p - start) : 0;
}

bool write_csv(const emu_worksheet &w, sink out)
{
    csv_rows j;
    std::string head;
    std::vector<std::string> names, longs, kinds;
    for (auto &c : w.columns) {
        names.push_back(c->name);
        longs.push_back(c->longname);
        kinds.push_back(std::to_string(c->kind));
        j.cols.push_back(c.get());
        if (c->rows > j.maxrows)
            j.maxrows = c->rows;
    }
    csv_record(head, names);
    csv_record(head, longs);
    csv_record(head, kinds);
    if (!out.write(head))
        return false;
    if (j.maxrows == 0)
        return true;

    size_t row_max = j.cols.size() * FIELD_MAX + 2;
    j.per_chunk = std::max<long>(1, (long)(CHUNK_BYTES / row_max));
    long chunks = (j.maxrows + j.per_chunk - 1) / j.per_chunk;
    int workers = (int)std::min<long>(std::min(worker_count(), MAX_WORKERS), chunks);
    // The last field may be formed in place before its length is known: room for one whole
    // number beyond the widest row.
    for (int i = 0; i < workers; i++) {
        j.buf[i].resize((size_t)std::min(j.per_chunk, j.maxrows) * row_max + 32);
        j.stage[i].resize((size_t)std::min(j.per_chunk, j.maxrows) * j.cols.size());
    }
    // Each round forms the next pieces side by side and writes them in order, so the bytes
    // never depend on the number of workers.
    for (j.next = 0; j.next < j.maxrows; j.next += workers * j.per_chunk) {
        run_workers(workers, form_rows, &j);
        for (int i = 0; i < workers; i++)
            if (!out.write(j.buf[i].data(), j.len[i]))
                return false;
    }
    return true;
}

bool write_notes(const std::string &bytes, sink out)
{
    char piece[1 << 16];
    for (size_t at = 0; at < bytes.size(); at += sizeof piece) {
        size_t n = std::min(sizeof piece, bytes.size() - at);
        for (size_t k = 0; k < n; k++)
            piece[k] = bytes[at + k] == '\0' ? '\n' : bytes[at + k];
        if (!out.write(piece, n))
            return false;
    }
    return true;
}

// Writes a dump through write(sink) as one of the platform's outputs, so that it keeps their
// rule: an existing dump is replaced only by a whole one (a link keeps the link, a replaced
// file its mode and owner), an interrupted run leaves none half written, and a temporary file
// that a killed run left is removed. False, with errno set, on any failure.
template <class F>
bool dump_file(const std::string &dir, const std::string &file, F write)
{
    platform_output out;
    if (!platform_create_output_at(dir + "/" + file, &out))
        return false;
    bool ok = write(sink{put_file, out.fp});
    int e = errno;
    if (!ok) {
        platform_drop_output(&out);
    } else if (!platform_commit_output(&out)) {
        ok = false;
        e = errno;
    }
    errno = e;
    return ok;
}

// Windows opens a device, not a file, for these names with any extension; the dumps read the
// same on every platform, so they never take such a name.
bool device_name(const std::string &safe)
{
    std::string stem = safe.substr(0, safe.find('.'));
    for (char &c : stem)
        c = (char)tolower((unsigned char)c);
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul")
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
           isdigit((unsigned char)stem[3]);
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

// One dump: under its safe name when that can be a file name of its own, else (or when the
// file system refuses it) under the shortened one.
template <class F>
bool dump_named(const std::string &dir, const std::string &name, const char *ext, bool notes,
                std::vector<std::string> *taken, std::vector<emu_renamed> *renamed, F write)
{
    std::string safe = emu_safe_name(name);
    std::string file = safe + ext;
    // Another dump of this run has that file already (two names that differ in case or in
    // the characters made '_'); a file system that ignores case would merge them too.
    bool clash = false;
    for (auto &t : *taken)
        clash = clash || t == lower(file);
    bool usable = safe.size() < 252 && !device_name(safe) && !clash;
    if (usable && dump_file(dir, file, write)) {
        taken->push_back(lower(file));
        return true;
    }
    // A name the file system refuses gets the short form as well; any other failure (no
    // folder, no room) fails that one too and is reported as it is.
    int e = errno;
    std::string short_file = emu_short_name(name) + ext;
    if (!dump_file(dir, short_file, write)) {
        if (usable)
            errno = e;
        return false;
    }
    taken->push_back(lower(short_file));
    if (renamed)
        renamed->push_back(emu_renamed{name, dir + "/" + short_file, notes});
    return true;
}

} // namespace

void emu_csv_record(std::string &out, const std::vector<std::string> &fields)
{
    csv_record(out, fields);
}

std::string emu_csv(const emu_worksheet &w)
{
    std::string out;
    write_csv(w, sink{put_string, &out});
    return out;
}

bool emu_dump(const emu_host *h, const std::string &dir, std::vector<emu_renamed> *renamed)
{
    std::string base = dir.empty() ? "." : dir;
    std::vector<std::string> taken;
    bool ok = true;
    for (auto &w : h->worksheets) {
        const emu_worksheet &ws = *w;
        ok = ok && dump_named(base, ws.name, ".csv", false, &taken, renamed, [&](sink s) { return write_csv(ws, s); });
    }
    for (auto &n : h->notes) {
        const std::string &bytes = n.bytes;
        ok = ok && dump_named(base, n.name, ".txt", true, &taken, renamed, [&](sink s) { return write_notes(bytes, s); });
    }
    // The dumps made, a failed one's before it included, are renamed; their folder's sync makes
    // that durable, once for them all. The failure's errno is the caller's.
    int e = errno;
    platform_sync_folders();
    errno = e;
    return ok;
}

