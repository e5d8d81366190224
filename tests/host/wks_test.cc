// wks_test.cc -- the data worksheet, the info worksheet and the notes page against the
// emulated host, on records built in memory: the exact traffic to the host, the values that
// land in its storage, the list rules and the ends of an export.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/lists.h"
#include "core/msg.h"
#include "host/channel.h"
#include "host/wks.h"
#include "host/wksinfo.h"
#include "host/wksnotes.h"
#include "statusdata/sdstore.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

typedef std::vector<std::string> lines;

intptr_t proc(host_window *w, unsigned m, uintptr_t wp, intptr_t lp)
{
    return emu_handle((emu_host *)w->ctx, m, wp, lp);
}

// A loaded record held in memory: columns named as given, rows[r][c] the converted values.
struct record {
    std::unique_ptr<FileInfo> fi{new FileInfo};
    std::vector<float> data;
    record(const std::vector<std::string> &names, const std::vector<std::vector<float>> &rows,
           int32_t nsd = -1)
    {
        clear_fileinfo(fi.get());
        fi->ncol = (int32_t)names.size();
        fi->nrow = (int32_t)rows.size();
        fi->nsd = nsd;
        data.assign(names.size() * rows.size() + 1, NAN);
        fi->dataptr = data.data();
        for (size_t c = 0; c < names.size(); c++) {
            fi->col[c].colptr = data.data() + c * rows.size();
            strcpy(fi->col[c].name, names[c].c_str());
            fi->col[c].type = TYPE_FLOAT4;
            for (size_t r = 0; r < rows.size(); r++)
                fi->col[c].colptr[r] = rows[r][c];
        }
        fi->nsweeps = 0;
        fi->swpstart[0] = fi->nrow;
    }
    // Sweeps starting at the given rows; the last ends at nrow.
    void sweeps(const std::vector<int32_t> &starts)
    {
        fi->nsweeps = (int32_t)starts.size();
        for (size_t k = 0; k < starts.size(); k++)
            fi->swpstart[k] = starts[k];
        fi->swpstart[starts.size()] = fi->nrow;
    }
};

// The emulated host, made the window of the run, with the channel reporting to the log.
struct host_run {
    emu_host host;
    host_window win{proc, &host};
    int level = 1;
    int origin = 0;
    run_result r;
    template <class F>
    host_run &go(F f)
    {
        r = capture_run([&] {
            host_hwnd = &win;
            log_stream = stderr;
            debug_level = level;
            origin_mode = origin;
            f();
        });
        host_hwnd = nullptr;
        origin_mode = 0;
        return *this;
    }
    lines events() const
    {
        lines v;
        for (auto &e : host.events)
            v.push_back(e.line);
        return v;
    }
    emu_column *col(const char *name) { return emu_find(&host, name); }
};

IndexList list_of(std::vector<int32_t> entries, int32_t capacity)
{
    IndexList l;
    init_list(&l, capacity);
    if (entries.size() == 1 && entries[0] == -1)
        return l; // no list given
    l.count = (int32_t)entries.size();
    for (size_t i = 0; i < entries.size(); i++)
        l.entries[i] = entries[i];
    return l;
}

std::vector<double> values_of(emu_column *c)
{
    std::vector<double> v;
    for (long r = 0; c && r < c->rows; r++)
        v.push_back(c->values[r]);
    return v;
}

// The values written, with NaN (never written) as a marker of its own.
std::string shown(const std::vector<double> &v)
{
    std::string s;
    for (double d : v) {
        char b[40];
        snprintf(b, sizeof b, "%.9g ", d);
        s += std::isnan(d) ? std::string("- ") : std::string(b);
    }
    return s;
}

TEST(WriteWks, WithoutSweepsEveryColumnGetsAllRowsAndOneMore)
{
    record rec({"time", "a,b)", "v\"olt;s(x)"}, {{0.5f, 1, 10}, {1.5f, 2, 20}, {2.5f, 3, 30}});
    IndexList oc = list_of({-1}, COL_LIST_CAP), os = list_of({-1}, SWP_LIST_CAP);
    host_run h;
    h.go([&] { write_wks("w", rec.fi.get(), &oc, &os, 0); });
    EXPECT_EQ(h.r.status, 0);
    EXPECT_EQ(h.r.log, "Permutation of columns:\nperm[0]=1 perm[1]=2 perm[2]=3 \n"
                       "No status data, writing all rows\n");
    EXPECT_EQ(h.events(), (lines{
                              "CMD KW_addcol(w,C1,,-1,1,4,time)",
                              "ADDR \"w_C1\" rows=4",
                              "CMD KW_addcol(w,C2,,-1,2,4,a b )",
                              "ADDR \"w_C2\" rows=4",
                              "CMD KW_addcol(w,C3,,-1,2,4,v olt s x )",
                              "ADDR \"w_C3\" rows=4",
                              "DONE 1 \"w_C1\"",
                              "DONE 1 \"w_C2\"",
                              "DONE 1 \"w_C3\"",
                          }));
    EXPECT_EQ(shown(values_of(h.col("w_C1"))), "0.5 1.5 2.5 - ");
    EXPECT_EQ(shown(values_of(h.col("w_C3"))), "10 20 30 - ");
    // The empty list became all columns; the record's own names are not cleaned.
    EXPECT_EQ(oc.count, 3);
    EXPECT_STREQ(rec.fi->col[1].name, "a,b)");
}

TEST(WriteWks, SelectedColumnsInListOrderAndOnlyColumnOneIsX)
{
    record rec({"a", "b", "c"}, {{1, 2, 3}});
    IndexList oc = list_of({2, 3}, COL_LIST_CAP), os = list_of({-1}, SWP_LIST_CAP);
    host_run h;
    h.go([&] { write_wks("w", rec.fi.get(), &oc, &os, -1); });
    EXPECT_EQ(h.events(), (lines{"CMD KW_addcol(w,C2,,-1,2,2,b)", "ADDR \"w_C2\" rows=2",
                                 "CMD KW_addcol(w,C3,,-1,2,2,c)", "ADDR \"w_C3\" rows=2",
                                 "DONE 1 \"w_C2\"", "DONE 1 \"w_C3\""}));
    EXPECT_EQ(shown(values_of(h.col("w_C3"))), "3 - ");
}

TEST(WriteWks, NoRowsStillMakesColumnsOfOneRow)
{
    record rec({"a"}, {}, 2); // status data on, but no sweep found
    IndexList oc = list_of({-1}, COL_LIST_CAP), os = list_of({-1}, SWP_LIST_CAP);
    host_run h;
    h.go([&] { write_wks("w", rec.fi.get(), &oc, &os, 0); });
    EXPECT_EQ(h.events(), (lines{"CMD KW_addcol(w,C1,,-1,1,1,a)", "ADDR \"w_C1\" rows=1",
                                 "DONE 1 \"w_C1\""}));
}

// A bad number in a list ends the run before the host sees anything.
TEST(WriteWks, BadNumbersEndTheRunBeforeAnyColumn)
{
    struct {
        std::vector<int32_t> cols, swps;
        std::string msg;
    } cases[] = {
        {{0, 1}, {-1}, "No such column 0, number of columns=2.\n"},
        {{1, 3}, {-1}, "No such column 3, number of columns=2.\n"},
        {{-4}, {-1}, "No such column -4, number of columns=2.\n"},
        {{-1}, {0, 1}, "No such sweep 0, number of sweeps=3.\n"},
        {{1}, {2, 4}, "No such sweep 4, number of sweeps=3.\n"},
        {{1}, {1, 2, 3, 4}, "No such sweep 4, number of sweeps=3.\n"},
        // As many entries as sweeps, but not the sweeps: never taken for all of them.
        {{1}, {1, 2, 5}, "No such sweep 5, number of sweeps=3.\n"},
    };
    for (auto &c : cases) {
        record rec({"a", "b"}, {{1, 2}, {3, 4}, {5, 6}}, 0);
        rec.sweeps({0, 1, 2});
        IndexList oc = list_of(c.cols, COL_LIST_CAP), os = list_of(c.swps, SWP_LIST_CAP);
        host_run h;
        h.go([&] { write_wks("w", rec.fi.get(), &oc, &os, -1); });
        EXPECT_EQ(h.r.status, 1) << c.msg;
        EXPECT_NE(h.r.log.find(c.msg), std::string::npos) << h.r.log;
        EXPECT_EQ(h.r.log.substr(h.r.log.size() - c.msg.size()), c.msg);
        EXPECT_TRUE(h.events().empty()) << c.msg;
    }
}

TEST(WriteWks, SweepsBecomeColumnsPerSweepWithUnquotedNames)
{
    // No block in the store: the x column is 0, so no data column is x.
    record rec({"t", "u"}, {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}}, 0);
    rec.sweeps({0, 2, 2});
    IndexList oc = list_of({-1}, COL_LIST_CAP), os = list_of({1, 3}, SWP_LIST_CAP);
    host_run h;
    h.level = 3;
    h.go([&] { write_wks("w", rec.fi.get(), &oc, &os, -1); });
    EXPECT_EQ(h.r.status, 0);
    EXPECT_EQ(h.r.log, "Permutation of columns:\nperm[0]=1 perm[1]=2 \n"
                       "Locating data to write output-file ....\nswp(#)\tstart\tend\n"
                       "1\t0\t1\n3\t2\t4\n"
                       "w_S1C1w_S1C2w_S3C1w_S3C2");
    EXPECT_EQ(h.events(), (lines{
                              "CMD KW_addcol(w,S1C1,,-1,2,2,t)", "ADDR w_S1C1 rows=2",
                              "CMD KW_addcol(w,S1C2,,-1,2,2,u)", "ADDR w_S1C2 rows=2",
                              "DONE 1 w_S1C1", "DONE 1 w_S1C2",
                              "CMD KW_addcol(w,S3C1,,-1,2,3,t)", "ADDR w_S3C1 rows=3",
                              "CMD KW_addcol(w,S3C2,,-1,2,3,u)", "ADDR w_S3C2 rows=3",
                              "DONE 1 w_S3C1", "DONE 1 w_S3C2",
                          }));
    EXPECT_EQ(shown(values_of(h.col("w_S1C2"))), "10 20 ");
    EXPECT_EQ(shown(values_of(h.col("w_S3C1"))), "3 4 5 ");
}

TEST(WriteWks, ASweepWithoutRowsGivesEmptyColumns)
{
    record rec({"t"}, {{1}, {2}}, 0);
    rec.sweeps({0, 2}); // sweep 2 starts at the end of the data
    IndexList oc = list_of({-1}, COL_LIST_CAP), os = list_of({2}, SWP_LIST_CAP);
    host_run h;
    h.go([&] { write_wks("w", rec.fi.get(), &oc, &os, -1); });
    EXPECT_EQ(h.events(), (lines{"CMD KW_addcol(w,S2C1,,-1,2,0,t)", "ADDR w_S2C1 rows=0",
                                 "DONE 1 w_S2C1"}));
}

// When the host has no storage to give, that export ends at once: nothing more is made,
// written or noticed. Later exports still run.
TEST(WriteWks, NoAddressEndsTheExportOnly)
{
    const char *err = "Error: could not get memory address in Origin from KW_DLL!\n";
    record rec({"a", "b"}, {{1, 2}});
    IndexList oc = list_of({-1}, COL_LIST_CAP), os = list_of({-1}, SWP_LIST_CAP);
    host_run h;
    h.host.deny_addresses = true;
    h.go([&] {
        write_wks("w", rec.fi.get(), &oc, &os, -1);
        write_wksinfo("i", rec.fi.get());
        write_wksnotes("n", rec.fi.get());
    });
    EXPECT_EQ(h.r.status, 0);
    EXPECT_EQ(h.events(), (lines{
                              "CMD KW_addcol(w,C1,,-1,1,2,a)", "ADDR \"w_C1\" none",
                              "CMD i!page.active$=\"SD\"",
                              "CMD KW_addcol(i,INFO,,-1,2,5,nsweeps\\nncols\\nnsd\\nnpoints\\nversion)",
                              "ADDR \"i_INFO@2\" none",
                              "CMD KW_writetoheader(n,0,0)",
                          }));
    EXPECT_EQ(h.r.log, std::string("Permutation of columns:\nperm[0]=1 perm[1]=2 \n"
                                   "No status data, writing all rows\n") +
                           err + "i!page.active$=\"SD\"adding columns to info worksheet: i...\"i_INFO@2\"" +
                           err + "Writing header to notes page  n\nFinished writing header\n");
    // Nothing was written into the column that was made.
    EXPECT_EQ(shown(values_of(h.col("w_C1"))), "- - ");

    // The same in a sweep, after its status column: the sweep's data columns never come.
    record swp({"a", "b"}, {{1, 2}, {3, 4}}, 1);
    swp.sweeps({0, 1});
    IndexList oc2 = list_of({-1}, COL_LIST_CAP), os2 = list_of({-1}, SWP_LIST_CAP);
    host_run h2;
    h2.host.deny_addresses = true;
    h2.go([&] { write_wks("w", swp.fi.get(), &oc2, &os2, 0); });
    EXPECT_EQ(h2.events(), (lines{"CMD KW_addcol(w,S1SD1,,-1,1,1,)", "ADDR \"w_S1SD1\" none"}));
    EXPECT_NE(h2.r.log.find(err), std::string::npos);
}

TEST(WriteWksnotes, HandsOverTheAddressAndLengthOfTheHeaderText)
{
    record rec({"a"}, {{1}});
    static char hdr[] = "first\0second\0";
    rec.fi->hdrtext = hdr;
    rec.fi->hdrlen = 13;
    host_run h;
    h.go([&] { write_wksnotes("notes", rec.fi.get()); });
    char want[80];
    snprintf(want, sizeof want, "CMD KW_writetoheader(notes,%llu,13)",
             (unsigned long long)(uintptr_t)hdr);
    EXPECT_EQ(h.events(), lines{want});
    EXPECT_EQ(h.r.log, "Writing header to notes page  notes\nFinished writing header\n");
    ASSERT_EQ(h.host.notes.size(), 1u);
    EXPECT_EQ(h.host.notes[0].bytes, std::string("first\0second\0", 13));
}

TEST(HostCleanName, TurnsArgumentBreakersIntoBlanks)
{
    struct {
        const char *in, *out;
    } cases[] = {
        {"a,b)", "a b "}, {"\"q\";(x)", " q   x "}, {"plain name_1", "plain name_1"}, {"", ""},
    };
    for (auto &c : cases) {
        char out[HOST_NAME_SIZE];
        EXPECT_STREQ(host_clean_name(c.in, out), c.out);
    }
    std::string longname(300, 'n');
    char out[HOST_NAME_SIZE];
    EXPECT_EQ(strlen(host_clean_name(longname.c_str(), out)), 255u);
}

} // namespace

namespace {

// Puts the record's status-data blocks into the store and out of the data, as a run does.
void store_blocks(record &rec)
{
    sd_reset();
    sd_mark_rows(rec.fi.get());
    sd_alloc(rec.fi->nsd);
    sd_store_and_remove(rec.fi.get(), nullptr);
}

// Two columns, one item; the blocks' rows once removed are given on the right.
//   data, 5e21 (row 1, before any sweep start), data, 1.5e20 (row 2, sweep 1), data, data,
//   2e21 (row 4), data, 1e20 (row 5, sweep 2: a marker that cannot be decoded), data,
//   1.00225e20 (row 6, not a new sweep: nothing stands between it and the last start).
record info_record()
{
    return record({"t", "u"},
                  {{7, 0}, {5e21f, 100}, {8, 1}, {1.5e20f, 101}, {9, 2}, {10, 3}, {2e21f, 102},
                   {11, 4}, {1e20f, 103}, {1.00225e20f, 104}, {12, 5}},
                  1);
}

TEST(WriteWksinfo, BlockColumnsFromTheStoredBlocks)
{
    record rec = info_record();
    host_run h;
    h.go([&] {
        store_blocks(rec);
        write_wksinfo("i", rec.fi.get());
    });
    ASSERT_EQ(h.r.status, 0) << h.r.log;
    ASSERT_EQ(rec.fi->nrow, 6);
    ASSERT_EQ(rec.fi->nsweeps, 2);
    EXPECT_EQ(shown(values_of(h.col("i_INFO"))), "2 2 1 6 2 ");
    // The sweep number and the type are read from the marker's "%g" text.
    EXPECT_EQ(shown(values_of(h.col("i_Sweep"))), "0 5 0 0 2 ");
    EXPECT_EQ(shown(values_of(h.col("i_SDtype"))), "21 20 21 20 20 ");
    // A block before the first sweep start counts from row 0; a sweep start counts 0.
    EXPECT_EQ(shown(values_of(h.col("i_Offset"))), "1 0 2 0 0 ");
    // One length per sweep start after the first block, and the rest of the data.
    EXPECT_EQ(shown(values_of(h.col("i_Length"))), "2 3 0 1 - ");
    EXPECT_EQ(shown(values_of(h.col("i_xcolumn"))), "0 20 0 0 25 ");
    EXPECT_EQ(shown(values_of(h.col("i_SD1"))), "100 101 102 103 104 ");
    sd_reset();
}

TEST(WriteWksinfo, ReportsByLevel)
{
    const std::string addcols = "KW_addcol(i,Sweep,,-1,2,0,Sweep number)"
                                "KW_addcol(i,Offset,,-1,2,0,Row offset from sweep start)"
                                "KW_addcol(i,Length,,-1,2,0,Sweep length)"
                                "KW_addcol(i,xcolumn,,-1,2,0,xcolumn)"
                                "KW_addcol(i,SDtype,,-1,2,0,SD type)";
    const std::string head = "i!page.active$=\"SD\"adding columns to info worksheet: i..."
                             "\"i_INFO@2\"\"i_INFO@2\"";
    struct {
        int level;
        std::string log;
    } cases[] = {
        {0, ""},
        {1, head},
        {2, head + "finished writing to info worksheet: i..."},
        {3, head + addcols + "finished writing to info worksheet: i..."},
    };
    for (auto &c : cases) {
        record rec({"t"}, {{1}}, 2);
        host_run h;
        h.level = c.level;
        h.go([&] {
            sd_reset();
            write_wksinfo("i", rec.fi.get());
        });
        EXPECT_EQ(h.r.log, c.log) << "level " << c.level;
        // No block: every block and item column has no rows, the items are still made.
        EXPECT_EQ(h.host.events.size(), 1u + 3 * 8) << "level " << c.level;
        EXPECT_EQ(h.host.events.back().line, "DONE 1 \"i_SD2@2\"");
    }
}

// A status column per sweep holds the item in force at each row.
TEST(WriteWks, StatusColumnAndXColumnFromTheStore)
{
    // Blocks: 1.00102e20 (sweep 1, x 2, item 5) at row 0; 3e21 (no sweep start, item 6) at
    // row 2; 1.00201e20 (sweep 2, x 1, item 7) at row 3.
    record rec({"t", "u", "w"},
               {{1.00102e20f, 5, 0}, {0, 10, 100}, {1, 11, 101}, {3e21f, 6, 0}, {2, 12, 102},
                {1.00201e20f, 7, 0}, {3, 13, 103}},
               1);
    for (int32_t sditem : {0, 1, 60}) {
        IndexList oc = list_of({-1}, COL_LIST_CAP), os = list_of({-1}, SWP_LIST_CAP);
        host_run h;
        h.go([&] {
            store_blocks(rec);
            write_wks("w", rec.fi.get(), &oc, &os, sditem);
        });
        ASSERT_EQ(h.r.status, 0) << h.r.log;
        ASSERT_EQ(rec.fi->nsweeps, 2);
        std::string n = std::to_string(sditem + 1);
        emu_column *s1 = h.col(("w_S1SD" + n).c_str()), *s2 = h.col(("w_S2SD" + n).c_str());
        ASSERT_TRUE(s1 && s2) << sditem;
        // The item as the user numbered it; past the items its values are 0.
        EXPECT_EQ(shown(values_of(s1)), sditem == 0 ? "5 5 6 " : "0 0 0 ") << sditem;
        EXPECT_EQ(shown(values_of(s2)), sditem == 0 ? "7 " : "0 ") << sditem;
        EXPECT_EQ(s1->kind, 1);
        EXPECT_EQ(s1->longname, "");
        // Sweep 1's x column is 2, sweep 2's is 1.
        EXPECT_EQ(h.col("w_S1C1")->kind, 2);
        EXPECT_EQ(h.col("w_S1C2")->kind, 1);
        EXPECT_EQ(h.col("w_S2C1")->kind, 1);
        EXPECT_EQ(h.col("w_S2C2")->kind, 2);
        EXPECT_EQ(shown(values_of(h.col("w_S1C3"))), "100 101 102 ");
        EXPECT_EQ(h.events()[2], "DONE 0 \"w_S1SD" + n + "\"");
        // The record was changed by the store; start again from the file's rows.
        rec = record({"t", "u", "w"},
                     {{1.00102e20f, 5, 0}, {0, 10, 100}, {1, 11, 101}, {3e21f, 6, 0}, {2, 12, 102},
                      {1.00201e20f, 7, 0}, {3, 13, 103}},
                     1);
    }
    sd_reset();
}

class HostRunTest : public TempDirTest {};

// A host that gives no storage: every export ends at its first column with the error, and
// the run goes on to its other outputs and ends as usual.
TEST_F(HostRunTest, NoAddressLeavesTheRunGoingOn)
{
    fx_file f;
    fx_column a, b;
    a.name = "a";
    b.name = "b";
    f.cols = {a, b};
    f.items.resize(1);
    f.rows = {{1, 2}, {3, 4}};
    f.header = {"h1"};
    write_file("f.rl", fx_bytes(f));
    emu_host host;
    host.deny_addresses = true;
    run_result r = run_plugin("f.rl -origin -wks w -wksinfo i -headerfile out.txt", &host);
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> sent;
    for (auto &e : host.events)
        if (e.line.rfind("CMD type ", 0) != 0)
            sent.push_back(e.line);
    EXPECT_EQ(sent, (lines{
                        "CMD i!page.active$=\"SD\"",
                        "CMD KW_addcol(i,INFO,,-1,2,5,nsweeps\\nncols\\nnsd\\nnpoints\\nversion)",
                        "ADDR \"i_INFO@2\" none",
                        "CMD w!page.active=1",
                        "CMD KW_addcol(w,C1,,-1,1,3,a)",
                        "ADDR \"w_C1\" none",
                        "CMD w!page.active=3",
                    }));
    const std::string err = "CMD type \"KW_DLL: Error: could not get memory address in Origin from KW_DLL! \"";
    int errors = 0;
    for (auto &e : host.events)
        errors += e.line == err;
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(host.events.back().line, "CMD type \"KW_DLL: Done! \"");
    EXPECT_EQ(read_file("out.txt"), "h1\r\n");
}

} // namespace
