// lists.cc -- parse_list: elements split at commas and spaces, single numbers, "#" values and
// ranges, then sorted and made unique.
#include "core/lists.h"

#include <algorithm>
#include <string>

#include "core/ends.h"
#include "core/fatal.h"
#include "core/intval.h"
#include "core/msg.h"

void init_list(IndexList *list, int32_t capacity)
{
    list->count = -1;
    list->capacity = capacity;
    std::fill(list->entries, list->entries + 1000, 0);
}

void fill_list(IndexList *list, int32_t n)
{
    if (n > list->capacity)
        n = list->capacity;
    if (n < 0)
        n = 0;
    for (int32_t i = 0; i < n; i++)
        list->entries[i] = i + 1;
    list->count = n;
}

void report_list(const IndexList *list, const char *head, const char *all)
{
    if (list->count <= 0) {
        msgf(1, all);
    } else if (list->capacity == COL_LIST_CAP) {
        msgf(1, head);
        msgf(1, "Number of columns=%d ", list->count);
        for (int32_t i = 0; i < list->count; i++)
            msgf(1, "[%d] ", list->entries[i]);
        msgf(1, "\n");
    } else {
        msgf(1, "Number of sweeps=%d\n", list->count);
    }
}

bool complete_list(IndexList *list, int32_t n, int32_t *bad)
{
    if (list->count <= 0) {
        fill_list(list, n);
        return true;
    }
    for (int32_t i = 0; i < list->count; i++) {
        if (list->entries[i] < 1 || list->entries[i] > n) {
            *bad = list->entries[i];
            return false;
        }
    }
    return true;
}

void settle_sweeps(IndexList *list, int32_t nsweeps)
{
    int32_t bad;
    if (!complete_list(list, nsweeps, &bad))
        no_such_sweep(bad, nsweeps);
}

namespace {

// "#" is the capacity, "#-N" the capacity minus N; anything after "#" but a minus is ignored.
int32_t hash_value(const std::string &t, int32_t capacity)
{
    if (t.size() > 1 && t[1] == '-')
        return clamp32((int64_t)capacity - int_value64(t.c_str() + 2));
    return capacity;
}

// A field that begins with "#" is a hash value, any other an integer.
int32_t bound_value(const std::string &t, int32_t capacity)
{
    if (!t.empty() && t[0] == '#')
        return hash_value(t, capacity);
    return int_value(t.c_str());
}

void append(IndexList *list, int64_t v)
{
    if (list->count < list->capacity)
        list->entries[list->count++] = (int32_t)v;
}

// Reads the field of range text r from pos up to the next ':' or ']' or the end of the
// element; returns the character that ended it ('\0' at the end) and moves pos past it.
char take_field(const std::string &r, size_t &pos, std::string &field)
{
    size_t end = r.find_first_of(":]", pos);
    if (end == std::string::npos) {
        field = r.substr(pos);
        pos = r.size();
        return '\0';
    }
    field = r.substr(pos, end - pos);
    pos = end + 1;
    return r[end];
}

// A range "[first:last]" or "[first:step:last]". A field that is missing because the range
// ends early reads as empty, so "[5]" is 5 and "[3:7" is 3 to 7. The numbers are made in
// 64 bits and stop at the capacity, so no range can overflow or run on.
void add_range(const std::string &el, IndexList *list)
{
    size_t pos = 1;
    std::string f1, f2, f3;
    char t1 = take_field(el, pos, f1);
    int64_t first = bound_value(f1, list->capacity);
    int64_t last = first, step = 1;
    char t2 = '\0';
    if (t1 == ':')
        t2 = take_field(el, pos, f2);
    if (t2 == ':') {
        step = f2.empty() ? 1 : int_value(f2.c_str());
        take_field(el, pos, f3);
        last = bound_value(f3, list->capacity);
    } else if (!f2.empty()) {
        last = bound_value(f2, list->capacity);
    }
    if (step <= 0)
        step = 1;
    for (int64_t v = first; v <= last && list->count < list->capacity; v += step)
        append(list, v);
}

void add_element(const std::string &el, IndexList *list)
{
    if (!el.empty() && el[0] == '#')
        append(list, hash_value(el, list->capacity));
    else if (!el.empty() && el[0] == '[')
        add_range(el, list);
    else
        append(list, int_value(el.c_str()));
}

} // namespace

void parse_list(const char *text, int32_t capacity, IndexList *list)
{
    list->capacity = capacity;
    if (text == nullptr) {
        list->count = -1;
        msgf(1, "no in list=%i\n", list->count);
        return;
    }
    list->count = 0;
    msgf(1, "comline=%s\n", text);
    const char *p = text;
    while (*p) {
        const char *e = p;
        while (*e && *e != ',' && *e != ' ')
            e++;
        std::string el(p, e);
        msgf(1, "List par=%s\n", el);
        add_element(el, list);
        p = *e ? e + 1 : e;
    }
    std::sort(list->entries, list->entries + list->count);
    list->count = (int32_t)(std::unique(list->entries, list->entries + list->count) - list->entries);
    msgf(1, "no in list=%i\n", list->count);
}
