// describe.cc -- what a recording holds, for a user about to convert it: its header, the
// status data and the sweeps, as text or as one JSON object, from an open of the reading API
// (the header, file column 1 for the marker rows, the cells of the blocks it shows), never a
// conversion.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "api/impl.h"
#include "core/numfmt.h"
#include "rlload/rlload.hpp"

namespace {

typedef rlload::recording::impl view;

// In JSON the shortest decimal that reads back as the same binary32: every digit the file
// holds and no more, for programs (JSON has no infinity or NaN: null). In text the system's
// own %g, as every other output and the log show the number.
std::string number(float v, bool json)
{
    char b[32];
    if (!json)
        return std::string(b, (size_t)fmt_g32(v, b));
    if (!std::isfinite(v))
        return "null";
    return std::string(b, (size_t)(std::to_chars(b, b + sizeof b, v).ptr - b));
}

// A file text as a JSON string: its bytes are 8-bit with no encoding of their own, read as
// Latin-1 (as the Python module reads them) and written as UTF-8.
std::string quoted(const std::string &s)
{
    std::string q = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += (char)c;
        } else if (c < 0x20 || c == 0x7f) {
            char b[8];
            snprintf(b, sizeof b, "\\u%04x", c);
            q += b;
        } else if (c >= 0x80) {
            q += (char)(0xc0 | c >> 6);
            q += (char)(0x80 | (c & 0x3f));
        } else {
            q += (char)c;
        }
    }
    return q + "\"";
}

const char *type_name(int type, bool json)
{
    if (type == 0x95)
        return json ? "float5" : "five-byte floats";
    return json ? "int2" : "two-byte integers";
}

// The stored block in force at data row r, as the store looks it up: the last one starting at
// or before it, or the first one for rows before all. There is one whenever there is a sweep.
size_t in_force(const std::vector<rlload::status_block> &blocks, int64_t r)
{
    auto after = std::upper_bound(blocks.begin(), blocks.end(), r,
                                  [](int64_t row, const rlload::status_block &b) { return row < b.row; });
    return after == blocks.begin() ? 0 : (size_t)(after - blocks.begin()) - 1;
}

// The blocks whose items the description shows: those in force where the sweeps start. Only
// their cells are read, one read each, whatever the number of blocks in the file.
std::vector<size_t> shown_blocks(const view &r)
{
    std::vector<size_t> which;
    for (int64_t start : r.sweeps) {
        size_t b = in_force(r.status, start);
        if (which.empty() || which.back() != b)
            which.push_back(b);
    }
    return which;
}

struct sweep_view {
    int64_t first, rows;
    const rlload::status_block *block;
};

std::vector<sweep_view> sweeps_of(const view &r)
{
    std::vector<sweep_view> v;
    const std::vector<int64_t> &s = r.sweeps;
    for (size_t k = 0; k < s.size(); k++) {
        int64_t end = k + 1 < s.size() ? s[k + 1] : r.nrow;
        v.push_back(sweep_view{s[k], end - s[k], &r.status[in_force(r.status, s[k])]});
    }
    return v;
}

// Rows in stored blocks: the file's rows less the data rows.
int64_t block_rows(const view &r)
{
    return (int64_t)r.header.nrow - r.nrow;
}

std::string as_json(const std::string &path, const view &r)
{
    const rlload::header_info &h = r.header;
    std::string j = "{\"file\":" + quoted(path) + ",\"format\":" + std::to_string(h.format) +
                    ",\"title\":" + quoted(h.title) + ",\"label\":" + quoted(h.label) + ",\"columns\":[";
    for (size_t c = 0; c < h.columns.size(); c++) {
        const rlload::column_info &ci = h.columns[c];
        j += std::string(c ? "," : "") + "{\"name\":" + quoted(ci.name) + ",\"type\":\"" + type_name(ci.type, true) +
             "\",\"f1\":" + number(ci.f1, true) + ",\"o1\":" + number(ci.o1, true) + ",\"f2\":" +
             number(ci.f2, true) + ",\"o2\":" + number(ci.o2, true) + "}";
    }
    j += "],\"rows\":" + std::to_string(r.nrow) + ",\"file_rows\":" + std::to_string(h.nrow) +
         ",\"status_data\":" + (h.nsd >= 0 ? "true" : "false") + ",\"items\":[";
    for (size_t i = 0; i < h.items.size(); i++) {
        const rlload::item_info &it = h.items[i];
        j += std::string(i ? "," : "") + "{\"name\":" + quoted(it.name) + ",\"code\":" + std::to_string(it.code) +
             ",\"f1\":" + number(it.f1, true) + ",\"o1\":" + number(it.o1, true) + ",\"f2\":" +
             number(it.f2, true) + ",\"o2\":" + number(it.o2, true) + "}";
    }
    j += "],\"blocks\":" + std::to_string(r.status.size()) + ",\"block_rows\":" + std::to_string(block_rows(r)) +
         ",\"sweeps\":[";
    std::vector<sweep_view> sw = sweeps_of(r);
    for (size_t k = 0; k < sw.size(); k++) {
        j += std::string(k ? "," : "") + "{\"first\":" + std::to_string(sw[k].first) + ",\"last\":" +
             std::to_string(sw[k].first + sw[k].rows - 1) + ",\"rows\":" + std::to_string(sw[k].rows) +
             ",\"xcol\":" + std::to_string(sw[k].block->xcol) + ",\"status\":[";
        const std::vector<float> &v = sw[k].block->items;
        for (size_t i = 0; i < v.size(); i++)
            j += std::string(i ? "," : "") + number(v[i], true);
        j += "]}";
    }
    j += "],\"header\":[";
    for (size_t l = 0; l < h.lines.size(); l++)
        j += std::string(l ? "," : "") + quoted(h.lines[l]);
    return j + "]}\n";
}

// Names padded to the longest of their table, so that the figures after them line up.
size_t widest(const std::vector<std::string> &names)
{
    size_t w = 0;
    for (const std::string &n : names)
        w = std::max(w, n.size());
    return w;
}

std::string padded(const std::string &s, size_t w)
{
    return s + std::string(w > s.size() ? w - s.size() : 0, ' ');
}

std::string factors(float f1, float o1, float f2, float o2)
{
    return "f1 " + number(f1, false) + "  o1 " + number(o1, false) + "  f2 " + number(f2, false) + "  o2 " +
           number(o2, false);
}

std::string as_text(const std::string &path, const view &r)
{
    const rlload::header_info &h = r.header;
    std::string t = "file: " + path + "\nformat: " + std::to_string(h.format) + "\ntitle: " + h.title +
                    "\nlabel: " + h.label + "\ncolumns: " + std::to_string(h.columns.size()) + "\n";
    std::vector<std::string> names;
    for (const rlload::column_info &ci : h.columns)
        names.push_back(ci.name);
    size_t w = widest(names);
    for (size_t c = 0; c < h.columns.size(); c++) {
        const rlload::column_info &ci = h.columns[c];
        t += "  " + std::to_string(c + 1) + "  " + padded(ci.name, w) + "  " + padded(type_name(ci.type, false), 17) +
             "  " + factors(ci.f1, ci.o1, ci.f2, ci.o2) + "\n";
    }
    t += "rows: " + std::to_string(r.nrow) + " (" + std::to_string(h.nrow) + " in the file, " +
         std::to_string(block_rows(r)) + " in status-data blocks)\n";
    if (h.nsd < 0) {
        t += "status items: none (status data switched off in the file)\n";
    } else {
        t += "status items: " + std::to_string(h.items.size()) + "\n";
        names.clear();
        for (const rlload::item_info &it : h.items)
            names.push_back(it.name);
        w = widest(names);
        for (size_t i = 0; i < h.items.size(); i++) {
            const rlload::item_info &it = h.items[i];
            t += "  " + std::to_string(i + 1) + "  " + padded(it.name, w) + "  code " + std::to_string(it.code) +
                 "  " + factors(it.f1, it.o1, it.f2, it.o2) + "\n";
        }
    }
    t += "status blocks: " + std::to_string(r.status.size()) + "\n";
    std::vector<sweep_view> sw = sweeps_of(r);
    t += "sweeps: " + std::to_string(sw.size()) + "\n";
    if (!sw.empty() && sw[0].first > 0)
        t += "  rows 0 to " + std::to_string(sw[0].first - 1) + " come before the first sweep\n";
    for (size_t k = 0; k < sw.size(); k++) {
        t += "  " + std::to_string(k + 1) + "  " +
             (sw[k].rows > 0 ? "rows " + std::to_string(sw[k].first) + " to " +
                                   std::to_string(sw[k].first + sw[k].rows - 1) + " (" + std::to_string(sw[k].rows) + ")"
                             : "no rows, at row " + std::to_string(sw[k].first)) +
             "  x column " + std::to_string(sw[k].block->xcol);
        const std::vector<float> &v = sw[k].block->items;
        for (size_t i = 0; i < v.size(); i++)
            t += "  " + (i < h.items.size() && !h.items[i].name.empty() ? h.items[i].name : "item " + std::to_string(i + 1)) +
                 " " + number(v[i], false);
        t += "\n";
    }
    t += "header lines: " + std::to_string(h.lines.size()) + "\n";
    for (const std::string &l : h.lines)
        t += "  " + l + "\n";
    return t;
}

} // namespace

std::string rlload::describe(const std::string &path, bool json)
{
    std::shared_ptr<view> r = rlload_api::open_impl(path, {}, shown_blocks);
    return json ? as_json(path, *r) : as_text(path, *r);
}
