// mksample.cc -- makes demo/sample.rl, the bundled sample recording, with the project's own
// header writer and value codecs: two sweeps with status data, a five-byte and a two-byte
// column with scale factors, and two header lines.
//
//     mksample [FILE]        (default: sample.rl)
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/msg.h"
#include "output/rlwriter.h"
#include "rlfile/codecs.h"
#include "rlfile/fileinfo.h"
#include "rlfile/format.h"

namespace {

// Stored values, before the scale factors apply: file column 1 (time, five-byte), 2 (current,
// two-byte integers, half a unit each) and 3 (voltage in mV, five-byte, read as volts).
// A status-data block is a marker row in column 1 and the items row by row in columns 2 and
// 3: temperature (tenths of a degree) and gain in the first row, stimulus number in the second.
const double SWEEP_START = 1.00101e20; // a sweep starts here; x column 1
const double SD_CHANGE = 1.00321e21;   // status data change within a sweep; x column 21

const double rows[][3] = {
    {SWEEP_START, 221, 10}, {0, 1, 0},                  // sweep 1: 22.1 degrees, gain 10, stimulus 1
    {0.0, -40, -70},  {0.1, -20, -65.5}, {0.2, 0, -60}, {0.3, 20, -55}, {0.4, 40, -52},
    {SWEEP_START, 223, 10}, {0, 2, 0},                  // sweep 2: 22.3 degrees, stimulus 2
    {0.0, -60, -71},  {0.1, -30, -66},
    {SD_CHANGE, 223, 20}, {0, 2, 0},                    // the gain changes to 20
    {0.2, 0, -59.5},  {0.3, 30, -54},
};
const int NROW = sizeof rows / sizeof rows[0];

void set_column(ColumnInfo *c, const char *name, uint8_t type, float f2)
{
    snprintf(c->name, sizeof c->name, "%s", name);
    c->type = type;
    c->f1 = 1;
    c->f2 = f2;
}

void set_item(SDItemInfo *it, const char *name, int32_t code, float f2)
{
    snprintf(it->name, sizeof it->name, "%s", name);
    it->code = code;
    it->f1 = 1;
    it->f2 = f2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "--help") == 0) {
        fputs("Usage: mksample [FILE]\n"
              "Writes the bundled sample recording (demo/sample.rl) into FILE (default:\n"
              "sample.rl), replacing it.\n",
              stdout);
        return 0;
    }
    const char *name = argc > 1 ? argv[1] : "sample.rl";
    debug_level = 0; // the header writer's progress reports are not wanted here

    static FileInfo rec;
    clear_fileinfo(&rec);
    snprintf(rec.title, sizeof rec.title, "demo recording");
    snprintf(rec.label, sizeof rec.label, "rl demo");
    rec.param1 = 10000; // samples per second
    rec.ncol = 3;
    rec.nrow = NROW;
    set_column(&rec.col[0], "time", TYPE_FLOAT5, 1);
    set_column(&rec.col[1], "current", TYPE_INT2, 0.5f);
    set_column(&rec.col[2], "voltage", TYPE_FLOAT5, 0.001f);

    static char hdr[] = "made by the rlload sample generator\0cell 3, bath at room temperature";
    rec.hdrtext = hdr;
    rec.hdrlen = sizeof hdr; // both lines with their NULs
    rec.hdrlines = 2;

    rec.nsd = 3;
    set_item(&rec.sdinfo[0], "temp", 1, 0.1f);
    set_item(&rec.sdinfo[1], "gain", 2, 1);
    set_item(&rec.sdinfo[2], "stim", 3, 1);

    FILE *fp = fopen(name, "w+b");
    if (fp == nullptr) {
        perror(name);
        return 1;
    }
    write_header(fp, &rec);
    for (int c = 0; c < rec.ncol; c++) {
        fseek(fp, (long)col_offset(&rec, c), SEEK_SET);
        for (int r = 0; r < NROW; r++) {
            if (rec.col[c].type == TYPE_INT2)
                write_value2((float)rows[r][c], fp);
            else
                write_value5((float)rows[r][c], fp);
        }
    }
    if (fclose(fp) != 0) {
        perror(name);
        return 1;
    }
    return 0;
}
