// describe_test.cc -- rlload::describe: what a recording holds, as text and as JSON, for a file
// with every kind of row around its sweeps (rows before the first, a block within a sweep, an
// empty sweep), texts that are no ASCII, a file without status data, and a damaged one.
#include <gtest/gtest.h>

#include "rlload/rlload.hpp"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

fx_file kinds()
{
    fx_file f;
    f.title = "run \"7\" \xe9t\xe9";
    f.label = "lab";
    fx_column t, v;
    t.name = "time";
    v.name = "volt";
    v.type = 0x22;
    v.f2 = 0.5;
    v.o2 = 1;
    f.cols = {t, v};
    fx_item temp, gain;
    temp.name = "temp";
    temp.code = 7;
    temp.f2 = 0.1f;
    gain.name = "gain";
    gain.code = 2;
    f.items = {temp, gain};
    f.header = {"first", "zweite \xfc"};
    const std::vector<std::vector<double>> pieces[] = {
        {{0, 10}, {1, 12}},                 // before the first sweep
        fx_block(2, 1.00101e20, {221, 5}), // sweep 1, x column 1
        {{0, 1}},
        fx_block(2, 1.00101e20, {222, 6}), // sweep 2, ended by the blocks after it:
        fx_block(2, 1.00321e21, {230, 7}), // no sweep start,
        fx_block(2, 1.00102e20, {240, 8}), // sweep 3 at once, x column 2: in force
        {{0, 4}, {1, -2}},                  // at the first row of both
    };
    for (const auto &p : pieces)
        f.rows.insert(f.rows.end(), p.begin(), p.end());
    return f;
}

class Describe : public TempDirTest {};

// Texts as their bytes (text) or as UTF-8 read from Latin-1 (JSON), every factor, the rows in
// and out of the blocks, each sweep's rows (counted from 0) with the status in force at its
// first row, as -sditem shows it.
TEST_F(Describe, TextAndJson)
{
    write_file("k.rl", fx_bytes(kinds()));
    EXPECT_EQ(rlload::describe("k.rl"), "file: k.rl\n"
                                        "format: 4\n"
                                        "title: run \"7\" \xe9t\xe9\n"
                                        "label: lab\n"
                                        "columns: 2\n"
                                        "  1  time  five-byte floats   f1 1  o1 0  f2 1  o2 0\n"
                                        "  2  volt  two-byte integers  f1 1  o1 0  f2 0.5  o2 1\n"
                                        "rows: 5 (13 in the file, 8 in status-data blocks)\n"
                                        "status items: 2\n"
                                        "  1  temp  code 7  f1 1  o1 0  f2 0.1  o2 0\n"
                                        "  2  gain  code 2  f1 1  o1 0  f2 1  o2 0\n"
                                        "status blocks: 4\n"
                                        "sweeps: 3\n"
                                        "  rows 0 to 1 come before the first sweep\n"
                                        "  1  rows 2 to 2 (1)  x column 1  temp 22.1  gain 5\n"
                                        "  2  no rows, at row 3  x column 2  temp 24  gain 8\n"
                                        "  3  rows 3 to 4 (2)  x column 2  temp 24  gain 8\n"
                                        "header lines: 2\n"
                                        "  first\n"
                                        "  zweite \xfc\n");
    EXPECT_EQ(rlload::describe("k.rl", true),
              "{\"file\":\"k.rl\",\"format\":4,\"title\":\"run \\\"7\\\" \xc3\xa9t\xc3\xa9\",\"label\":\"lab\","
              "\"columns\":[{\"name\":\"time\",\"type\":\"float5\",\"f1\":1,\"o1\":0,\"f2\":1,\"o2\":0},"
              "{\"name\":\"volt\",\"type\":\"int2\",\"f1\":1,\"o1\":0,\"f2\":0.5,\"o2\":1}],"
              "\"rows\":5,\"file_rows\":13,\"status_data\":true,"
              "\"items\":[{\"name\":\"temp\",\"code\":7,\"f1\":1,\"o1\":0,\"f2\":0.1,\"o2\":0},"
              "{\"name\":\"gain\",\"code\":2,\"f1\":1,\"o1\":0,\"f2\":1,\"o2\":0}],"
              "\"blocks\":4,\"block_rows\":8,"
              "\"sweeps\":[{\"first\":2,\"last\":2,\"rows\":1,\"xcol\":1,\"status\":[22.1,5]},"
              "{\"first\":3,\"last\":2,\"rows\":0,\"xcol\":2,\"status\":[24,8]},"
              "{\"first\":3,\"last\":4,\"rows\":2,\"xcol\":2,\"status\":[24,8]}],"
              "\"header\":[\"first\",\"zweite \xc3\xbc\"]}\n");
}

// Without status data every row is data and there are no sweeps; a control character in a
// text is escaped in JSON; a damaged file is refused with the message a run gives.
TEST_F(Describe, NoStatusDataAndDamage)
{
    fx_file f;
    f.title = "tab\there";
    fx_column c;
    f.cols = {c};
    f.nsd_given = true;
    f.nsd = -1;
    f.rows = {{1e21}, {2}};
    std::string bytes = fx_bytes(f);
    write_file("off.rl", bytes);
    std::string text = rlload::describe("off.rl");
    EXPECT_NE(text.find("\nrows: 2 (2 in the file, 0 in status-data blocks)\n"
                        "status items: none (status data switched off in the file)\n"
                        "status blocks: 0\n"
                        "sweeps: 0\n"
                        "header lines: 0\n"),
              std::string::npos)
        << text;
    std::string json = rlload::describe("off.rl", true);
    EXPECT_EQ(json.substr(0, 46), "{\"file\":\"off.rl\",\"format\":4,\"title\":\"tab\\u0009");
    EXPECT_NE(json.find("\"status_data\":false,\"items\":[],\"blocks\":0,\"block_rows\":0,\"sweeps\":[]"),
              std::string::npos)
        << json;

    write_file("cut.rl", bytes.substr(0, bytes.size() - 2));
    for (bool as_json : {false, true}) {
        try {
            rlload::describe("cut.rl", as_json);
            ADD_FAILURE() << "a damaged file was described";
        } catch (const rlload::error &e) {
            EXPECT_STREQ(e.what(), "Unexpected end of file cut.rl");
        }
    }
}

} // namespace
