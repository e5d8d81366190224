// interp.cc -- the command interpreter: walks the lines of a command file and carries out
// each command on the run's record, lists and delimiter line.
#include "commands/interp.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/fatal.h"
#include "core/msg.h"
#include "core/options.h"
#include "output/comtext.h"
#include "output/rlwriter.h"
#include "rlfile/reader.h"
#include "statusdata/sdstore.h"

namespace {

// White space as scanf sees it in the C locale.
bool is_white(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_hex(char c)
{
    return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// How many leading characters of p match word (lower case) without regard to case.
size_t ci_prefix(const char *p, const char *word)
{
    size_t n = 0;
    while (word[n] && p[n] && (p[n] | 0x20) == word[n])
        n++;
    return n;
}

// Adds a digit to an exponent, which stops growing far beyond any float's range.
int64_t add_digit(int64_t e, char d)
{
    return e > 100000000 ? e : e * 10 + (d - '0');
}

// Reads one number the way scanf's "%f" does, from *pp on: white space is skipped, then the
// longest text that is a number or the beginning of one is taken (decimal, hexadecimal with
// "0x", "inf", "infinity", "nan" and "nan(...)", each with an optional sign). When the text
// taken is not a whole number (such as "-", "1e+" or "0x") the conversion fails, as in scanf.
// Returns false when no number was read; otherwise stores it in *out and moves *pp past it.
// Numbers beyond the float range become infinity or 0, as strtof makes them.
bool scan_float(const char **pp, float *out)
{
    const char *p = *pp;
    while (is_white(*p))
        p++;
    bool neg = false;
    if (*p == '+' || *p == '-')
        neg = *p++ == '-';

    float v;
    size_t n = ci_prefix(p, "infinity");
    if (n > 0) {
        if (n != 3 && n != 8)
            return false;
        p += n;
        v = std::numeric_limits<float>::infinity();
    } else if ((n = ci_prefix(p, "nan")) > 0) {
        if (n != 3)
            return false;
        p += 3;
        if (*p == '(') {
            const char *q = p + 1;
            while (is_digit(*q) || ((*q | 0x20) >= 'a' && (*q | 0x20) <= 'z') || *q == '_')
                q++;
            if (*q != ')')
                return false;
            p = q + 1;
        }
        v = std::numeric_limits<float>::quiet_NaN();
    } else {
        // The magnitude (position of the first nonzero digit) and the exponent decide, when
        // the value is out of range, whether it overflows or underflows.
        bool hex = p[0] == '0' && (p[1] | 0x20) == 'x';
        const char *digits = hex ? p + 2 : p;
        const char *q = digits;
        bool (*isdig)(char) = hex ? is_hex : is_digit;
        int64_t mag = 0;
        bool nonzero = false, any = false;
        for (; isdig(*q); q++, any = true)
            if (nonzero || *q != '0') {
                nonzero = true;
                mag++;
            }
        if (*q == '.')
            for (q++; isdig(*q); q++, any = true)
                if (!nonzero) {
                    if (*q == '0')
                        mag--;
                    else
                        nonzero = true;
                }
        if (!any)
            return false;
        int64_t exp = 0;
        if ((*q | 0x20) == (hex ? 'p' : 'e')) {
            q++;
            bool eneg = false;
            if (*q == '+' || *q == '-')
                eneg = *q++ == '-';
            if (!is_digit(*q))
                return false;
            for (; is_digit(*q); q++)
                exp = add_digit(exp, *q);
            if (eneg)
                exp = -exp;
        }
        auto fmt = hex ? std::chars_format::hex : std::chars_format::general;
        auto res = std::from_chars(digits, q, v, fmt);
        if (res.ec == std::errc::result_out_of_range) {
            bool big = (hex ? 4 * mag : mag) + exp > 0;
            v = big ? std::numeric_limits<float>::infinity() : 0.0f;
        } else if (res.ec != std::errc()) {
            return false;
        }
        p = q;
    }
    *out = neg ? -v : v;
    *pp = p;
    return true;
}

// A file name from the rest: the names everywhere hold at most 255 characters.
const char *file_name(const std::string &rest)
{
    if (rest.size() >= NAME_SIZE)
        name_too_long(rest.c_str());
    return rest.c_str();
}

// The record starts empty (no sweeps looked for) and every LOAD ends by finding its sweeps,
// so a record whose sweeps were never looked for holds no file. Saving it would write a file
// of no columns and no header values, which no one could want.
void need_record(const FileInfo *fi, const std::string &cmd)
{
    if (fi->nsweeps < 0)
        fatal_msg("No file loaded before %s\n", cmd);
}

void do_load(const std::string &rest, FileInfo *fi, IndexList *c_list)
{
    const char *name = file_name(rest);
    // The reader overwrites the whole record; what an earlier LOAD left would be lost.
    free_fileinfo(fi);
    load_file(name, fi, c_list);
    sd_find_sweeps(fi);
    msgf(1, "  file: %s\n", name);
    msgf(1, "  cols: %i\n", fi->ncol);
    msgf(1, "  rows: %li\n", fi->nrow);
    msgf(1, "  swps: %i\n\n", fi->nsweeps);
}

void do_save(const std::string &cmd, const std::string &rest, FileInfo *fi, IndexList *c_list,
             int over)
{
    need_record(fi, cmd);
    // The writer appends its suffix in the buffer it is given, so it gets a copy of its own.
    char name[NAME_SIZE];
    strcpy(name, file_name(rest));
    save_rlfile(name, fi, c_list, over);
}

void do_savetext(const std::string &cmd, const std::string &rest, FileInfo *fi,
                 IndexList *c_list, IndexList *s_list, int over, const char *delim)
{
    need_record(fi, cmd);
    save_textfile(file_name(rest), fi, c_list, s_list, over, delim, " ");
}

} // namespace

void trim_blanks(std::string *text)
{
    size_t b = text->find_first_not_of(' ');
    if (b == std::string::npos) {
        text->clear();
        return;
    }
    size_t e = text->find_last_not_of(' ');
    *text = text->substr(b, e - b + 1);
}

std::string to_upper(const std::string &text)
{
    std::string u = text;
    for (char &c : u)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return u;
}

int split_command(const char *line, std::string *word, std::string *rest, float pars[CMD_NPARS])
{
    for (int i = 0; i < CMD_NPARS; i++)
        pars[i] = 0;
    const char *p = line;
    while (is_white(*p))
        p++;
    int count;
    if (*p == '\0') {
        // No word: the rest is what the line holds (nothing but white space).
        word->clear();
        *rest = line;
        count = -1;
    } else {
        const char *w = p;
        while (*p && !is_white(*p))
            p++;
        word->assign(w, (size_t)(p - w));
        *rest = p;
        count = 1;
        while (count <= CMD_NPARS && scan_float(&p, &pars[count - 1]))
            count++;
    }
    trim_blanks(rest);
    msgf(1, "cmd line=%s\ncmd=%s, rest=%s,pars=%g %g %g %g %g %g, i=%d\n", line, *word, *rest,
         pars[0], pars[1], pars[2], pars[3], pars[4], pars[5], count);
    return count;
}

void run_command(const char *line, FileInfo *fi, IndexList *c_list, IndexList *s_list,
                 char *delimbuf, const char **delim)
{
    // Fresh for every line, so a blank line can never repeat the command before it.
    std::string word, rest;
    float pars[CMD_NPARS];
    split_command(line, &word, &rest, pars);
    msgf(1, "cmd=%s, rest=%s\n", word, rest);

    std::string cmd = to_upper(word);
    if (cmd == "LOAD") {
        msgf(1, "Load\n");
        do_load(rest, fi, c_list);
    } else if (cmd == "SAVE") {
        msgf(1, "Save\n");
        do_save(cmd, rest, fi, c_list, 0);
    } else if (cmd == "SAVEOVER") {
        msgf(1, "SaveOver\n");
        do_save(cmd, rest, fi, c_list, 1);
    } else if (cmd == "SAVETEXT") {
        msgf(1, "Savetext\n");
        do_savetext(cmd, rest, fi, c_list, s_list, 0, *delim);
    } else if (cmd == "SAVETEXTOVER") {
        msgf(1, "SavetextOver\n");
        do_savetext(cmd, rest, fi, c_list, s_list, 1, *delim);
    } else if (cmd == "DELIM") {
        msgf(1, "Delim\n");
        // The buffer holds 99 characters; a longer text is cut there.
        size_t n = rest.size() < DELIM_SIZE - 1 ? rest.size() : DELIM_SIZE - 1;
        memcpy(delimbuf, rest.data(), n);
        delimbuf[n] = '\0';
        *delim = delimbuf;
    } else if (cmd == "KEEPSD") {
        msgf(1, "KeepSD\n");
        *delim = nullptr;
    } else if (cmd == "COLS") {
        msgf(1, "Cols\n");
        parse_list(rest.c_str(), COL_LIST_CAP, c_list);
        report_list(c_list, "Columns selected: ", "All columns\n");
    } else if (cmd == "SWEEP") {
        msgf(1, "Sweep\n");
        parse_list(rest.c_str(), SWP_LIST_CAP, s_list);
        report_list(s_list, nullptr, "All sweeps\n");
    } else {
        fatal_msg("Unknown cmd: %s\n", cmd);
    }
}

void run_comfile(BufInfo *bi, FileInfo *fi, IndexList *c_list, IndexList *s_list)
{
    if (bi->buf == nullptr)
        fatal_log("Comfile buffer not set up!\n");
    char delimbuf[DELIM_SIZE];
    delimbuf[0] = '\0';
    const char *delim = delimbuf;

    const char *end = bi->buf + bi->buflen;
    for (const char *line = bi->buf; line < end; line += strlen(line) + 1)
        run_command(line, fi, c_list, s_list, delimbuf, &delim);
}
