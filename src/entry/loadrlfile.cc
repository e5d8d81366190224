// loadrlfile.cc -- LOADRLFILE and the order of a run: the start of the call, the single-file
// road or the command-file road, and the ending.
#include "entry/loadrlfile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "commands/comload.h"
#include "commands/interp.h"
#include "core/ends.h"
#include "core/fatal.h"
#include "core/intval.h"
#include "core/lists.h"
#include "core/msg.h"
#include "core/options.h"
#include "entry/road.h"
#include "entry/state.h"
#include "host/channel.h"
#include "host/wks.h"
#include "host/wksinfo.h"
#include "host/wksnotes.h"
#include "output/headerfile.h"
#include "output/outfile.h"
#include "output/rlwriter.h"
#include "output/sdlist.h"
#include "output/textfile.h"
#include "rlfile/fileinfo.h"
#include "rlfile/rlstream.h"
#include "statusdata/sdstore.h"

namespace {

// Everything one call owns. Released by the ending, or by the destructor when a fatal hook
// ends the run early (tests, fuzzing); a real fatal error ends the process instead.
struct RunState {
    FileInfo fi;
    IndexList c_list, s_list, oc_list, os_list;
    char ifilename[NAME_SIZE], ofilename[NAME_SIZE], comfilename[NAME_SIZE],
        sdfilename[NAME_SIZE], logfilename[NAME_SIZE], textfilename[NAME_SIZE],
        headerfilename[NAME_SIZE], wksname[NAME_SIZE], wksinfoname[NAME_SIZE],
        wksnotesname[NAME_SIZE];
    char sepbuf[2];
    TokenList tokens;
    Options opts;
    BufInfo comfilebufinfo;
    outfile sdlist; // dropped, the old list kept, when the run ends before its commit
    FILE *logfile;

    RunState()
    {
        clear_fileinfo(&fi);
        init_list(&c_list, COL_LIST_CAP);
        init_list(&s_list, SWP_LIST_CAP);
        init_list(&oc_list, COL_LIST_CAP);
        init_list(&os_list, SWP_LIST_CAP);
        ifilename[0] = ofilename[0] = comfilename[0] = sdfilename[0] = logfilename[0] = '\0';
        textfilename[0] = headerfilename[0] = wksname[0] = wksinfoname[0] = wksnotesname[0] = '\0';
        memset(&opts, 0, sizeof opts);
        memset(&comfilebufinfo, 0, sizeof comfilebufinfo);
        logfile = nullptr;
    }

    void release()
    {
        free_fileinfo(&fi);
        sd_reset();
        free(comfilebufinfo.buf);
        comfilebufinfo.buf = nullptr;
        tokens.text.clear();
    }

    ~RunState()
    {
        release();
        if (logfile) {
            fclose(logfile);
            if (log_stream == logfile)
                log_stream = platform_stderr();
        }
    }
};

// Copies a name into its 256-byte field; 256 characters or more end the run.
void take_name(const char *value, char *field)
{
    if (strlen(value) >= NAME_SIZE)
        name_too_long(value);
    strcpy(field, value);
}

// Forms a page command for the data worksheet, reports a copy and sends it.
void page_command(const char *wks, int page)
{
    char cmd[HOST_CMD_SIZE];
    host_format(cmd, page == 1 ? "%s!page.active=1" : "%s!page.active=3", wks);
    msgf(1, "%s", cmd);
    host_send_command(cmd);
}

void single_file_road(RunState &rs)
{
    Options &o = rs.opts;
    if (o.value[OPT_FILE] == nullptr)
        show_usage(rs.tokens);
    take_name(o.value[OPT_FILE], rs.ifilename);
    msgf(1, "Filename=%s\n", rs.ifilename);
    if (o.value[OPT_TEXTFILE]) {
        take_name(o.value[OPT_TEXTFILE], rs.textfilename);
        msgf(1, "output text Filename=%s\n", rs.textfilename);
    }

    const char *delim = o.flag[FLAG_BLANKDEL] ? "" : o.value[OPT_DEL];

    char *sep = o.value[OPT_SEP];
    if (sep)
        settle_sep(sep);
    if (sep == nullptr) {
        rs.sepbuf[0] = '\t';
        rs.sepbuf[1] = '\0';
        sep = rs.sepbuf;
    }
    msgf(1, "Column delimiter is code %i\n", (int)(signed char)sep[0]);

    int32_t sditem = o.value[OPT_SDITEM] ? clamp32(int_value64(o.value[OPT_SDITEM]) - 1) : -1;
    msgf(1, "SD to save in col 1 is item %i (0 means none)\n", (int64_t)sditem + 1);

    if (origin_mode) {
        if (debug_level >= 1)
            msgf(0, "-origin flag found\n");
        if (o.value[OPT_WKS])
            take_name(o.value[OPT_WKS], rs.wksname);
        if (o.value[OPT_WKSINFO])
            take_name(o.value[OPT_WKSINFO], rs.wksinfoname);
        if (o.value[OPT_WKSNOTES])
            take_name(o.value[OPT_WKSNOTES], rs.wksnotesname);
    }

    parse_list(o.value[OPT_COL], COL_LIST_CAP, &rs.c_list);
    report_list(&rs.c_list, "Columns selected: ", "Loading all columns\n");
    parse_list(o.value[OPT_SWP], SWP_LIST_CAP, &rs.s_list);
    report_list(&rs.s_list, nullptr, "Loading all sweeps\n");
    parse_list(o.value[OPT_OCOL], COL_LIST_CAP, &rs.oc_list);
    parse_list(o.value[OPT_OSWP], SWP_LIST_CAP, &rs.os_list);

    if (o.value[OPT_OFILE]) {
        take_name(o.value[OPT_OFILE], rs.ofilename);
        // The writer appends ",510" in this buffer; a name with no room for it is refused
        // here, before the load, rather than after it.
        check_rl_name(rs.ofilename);
    }
    if (o.value[OPT_SDFILE])
        take_name(o.value[OPT_SDFILE], rs.sdfilename);

    FileInfo *fi = &rs.fi;
    // Without a host worksheet nothing but the RL writer reads the data: the RL road then
    // streams each column from the input to the output and needs no data block. The input may
    // be the very file replaced: the new one is written beside it, and the input is closed
    // once its last column is read, before the new file takes its name.
    rl_stream stream;
    const bool streamed =
        o.value[OPT_OFILE] && !(origin_mode && (o.value[OPT_WKS] || o.value[OPT_WKSINFO] || o.value[OPT_WKSNOTES]));
    load_and_store(rs.ifilename, fi, &rs.c_list, streamed ? &stream : nullptr,
                   o.value[OPT_SDFILE] ? rs.sdfilename : nullptr, o.flag[FLAG_OVER], &rs.sdlist, DASH_IS_STDOUT);

    if (origin_mode) {
        if (o.value[OPT_WKSINFO]) {
            write_wksinfo(rs.wksinfoname, fi);
            msgf(1, "SD written to Origin\n");
        }
        // Without a data worksheet the page commands have no name to carry.
        if (o.value[OPT_WKS]) {
            page_command(rs.wksname, 1);
            write_wks(rs.wksname, fi, &rs.oc_list, &rs.os_list, sditem);
            page_command(rs.wksname, 3);
        }
        if (o.value[OPT_WKSNOTES])
            write_wksnotes(rs.wksnotesname, fi);
    }

    msgf(1, "file: %s : ", rs.ifilename);
    msgf(1, "  cols: %i : ", fi->ncol);
    msgf(1, "  rows: %li : ", fi->nrow);
    msgf(1, "  swps: %i\n", fi->nsweeps);

    report_list(&rs.oc_list, "Columns selected for output: ", "Saving all columns\n");
    report_list(&rs.os_list, nullptr, "Saving all sweeps\n");

    if (o.value[OPT_OFILE]) {
        msgf(1, "Output Filename=%s\n", rs.ofilename);
        msgf(1, "\nWriting output as RL file...\n");
        save_rlfile(rs.ofilename, fi, &rs.oc_list, o.flag[FLAG_OVER]);
        fi->stream = nullptr;
    } else if (o.value[OPT_TEXTFILE]) {
        export_textfile(rs.textfilename, fi, &rs.oc_list, &rs.os_list, delim, sep, sditem, DASH_IS_STDOUT);
    }

    close_sdlist(&rs.sdlist);
}

void command_file_road(RunState &rs)
{
    take_name(rs.opts.value[OPT_COMFILE], rs.comfilename);
    if (debug_level >= 1)
        msgf(1, "cmd file=%s\n", rs.comfilename);
    load_textfile(rs.comfilename, &rs.comfilebufinfo);
    run_comfile(&rs.comfilebufinfo, &rs.fi, &rs.c_list, &rs.s_list);
}

void run(HWND window, char *cmdline)
{
    // Every call starts from the same state, whatever an earlier call left.
    reset_run_state(window);
    std::unique_ptr<RunState> state(new RunState);
    RunState &rs = *state;

    for (char *p = cmdline; *p; p++)
        if (*p >= 'A' && *p <= 'Z')
            *p = (char)(*p - 'A' + 'a');

    if (strstr(cmdline, "-origin") != nullptr) {
        origin_mode = 1;
        // The line feeds become spaces in place, as the echo always made them; the echo
        // itself is a copy, so the double quotes stay for the tokeniser.
        for (char *p = cmdline; *p; p++)
            if (*p == '\n')
                *p = ' ';
        msgf(0, "%s", cmdline);
    }

    tokenise(cmdline, &rs.tokens);
    read_options(rs.tokens, &rs.opts);
    Options &o = rs.opts;

    if (o.value[OPT_LOGFILE]) {
        take_name(o.value[OPT_LOGFILE], rs.logfilename);
        rs.logfile = platform_fopen(rs.logfilename, "a");
        if (rs.logfile == nullptr)
            fatal_msg("Could not open log file %s\n", rs.logfilename);
        log_stream = rs.logfile;
    }

    debug_level = o.value[OPT_DEBUG] ? int_value(o.value[OPT_DEBUG]) : 1;

    for (int i = 0; i < rs.tokens.count(); i++) {
        msgf(3, "%s", rs.tokens.text[i].get());
        if (!origin_mode)
            msgf(3, "\n");
    }

    msgf(1, "comfile_cline=%li\n", o.value[OPT_COMFILE] ? 1 : 0);

    if (o.value[OPT_COMFILE])
        command_file_road(rs);
    else
        single_file_road(rs);

    if (o.value[OPT_HEADERFILE]) {
        take_name(o.value[OPT_HEADERFILE], rs.headerfilename);
        write_headerfile(rs.headerfilename, &rs.fi, DASH_IS_STDOUT);
    }

    msgf(1, "Freeing allocated memory.....");
    rs.release();
    msgf(1, "Done!\n");

    // A log cut short by a full disk is a failed run like any other output's write error;
    // the message goes where the log's messages went before it was opened.
    if (rs.logfile) {
        FILE *fp = rs.logfile;
        rs.logfile = nullptr;
        log_stream = platform_stderr();
        bool bad = fflush(fp) != 0 || ferror(fp) != 0;
        if (fclose(fp) != 0)
            bad = true;
        if (bad)
            write_failed(rs.logfilename);
    }
}

} // namespace

int RLLOAD_CALL LOADRLFILE(HWND window, char *cmdline)
{
    run(window, cmdline);
    return 0;
}
