// fileinfo.h -- one RL file in memory: header values, column and status-item descriptors,
// header text, sweep table, the data block and its marker rows. Plain structures; copies
// share the buffers, which free_fileinfo releases.
#pragma once

#include <cstdint>

enum {
    MAX_COLS = 23,    // column descriptors
    MAX_SD = 60,      // status-item descriptors
    MAX_SWPTAB = 1000 // sweep-table entries, so at most 999 sweeps
};

// Column storage types; the low four bits are the bytes per value.
enum {
    TYPE_FLOAT5 = 0x95, // five-byte float samples (files)
    TYPE_INT2 = 0x22,   // two-byte integer samples (files)
    TYPE_FLOAT4 = 0xF4  // unscaled 32-bit float (every column of a loaded record)
};

struct ColumnInfo {
    float *colptr;  // first value of this column inside the data block (row 0)
    float f1;       // first scale factor: never applied, carried into written files
    float o1;       // first offset: never applied, carried into written files
    float f2;       // second scale factor: a stored value v stands for v * f2 + o2
    float o2;       // second offset
    float extra1;   // fifth number of the descriptor, carried through
    float extra2;   // sixth number of the descriptor, carried through
    char name[256]; // column name, at most 255 characters
    uint8_t type;   // TYPE_FLOAT5, TYPE_INT2 or TYPE_FLOAT4
};

struct SDItemInfo {
    int32_t code;  // carried through
    float f1;      // carried through
    float o1;      // carried through
    float f2;      // scale factor of the item's values: v * f2 + o2
    float o2;      // offset used with f2
    char name[32]; // item name, at most 31 characters; empty before format version 4
};

struct FileInfo {
    int32_t ncol;     // columns: in the file (input record) or selected (loaded record)
    int32_t nrow;     // values per column; lowered when status-data rows are removed
    int32_t DOffset;  // byte offset of the data block from the start of the file
    int64_t datasize; // bytes of the data block: ncol * nrow * 4
    int64_t datamax;  // allocated bytes of the data block (same as datasize)
    float *dataptr;   // the data block: column after column, nrow values each
    char title[256];  // title line, at most 255 characters
    char label[16];   // second text line, at most 15 characters
    float param1;     // first header number, carried through
    float param2;     // second header number, carried through
    ColumnInfo col[MAX_COLS]; // entries 0 to ncol - 1 in use
    char *hdrtext;    // free header lines back to back, each ended by a NUL
    int32_t hdrsize;  // room of the header buffer for lines (it is allocated larger)
    int32_t hdrlen;   // bytes of the header buffer in use (sum of line length + 1)
    int32_t hdrlines; // header lines stored
    int32_t nsd;      // status-data items; negative: no status-data handling
    int32_t sdrow;    // rows one status-data block occupies (from the file's ncol and nsd)
    int32_t nsweeps;  // sweeps found; -1 before they are looked for
    SDItemInfo sdinfo[MAX_SD]; // entries 0 to nsd - 1 valid
    int32_t swpstart[MAX_SWPTAB]; // first row of each sweep (0-based); [nsweeps] holds nrow

    // Set by the reader for the status data, which follow the file rather than the selection.
    // A record built in memory may leave them 0: it then counts as its own file (ncol columns,
    // loaded column i holding file column i + 1).
    int32_t ncol_file;         // columns in the file the record was loaded from (1 to 23)
    int32_t filecol[MAX_COLS]; // file column (1-based) that loaded column i holds, ascending
    char filename[256];        // the file the record was loaded from, for messages
    int32_t format;            // format version of that file (0 for a record built in memory)

    // The rows of the data block that the reader recognised as status-data markers
    // (ascending, 0-based; see rlfile/markers.h). They index this data block only, so they
    // belong to it: freed with it, and dropped when the store moves its rows.
    int32_t *marks;
    int32_t nmarks;

    // A record loaded for the streamed RL road has no data block: its rows are read from the
    // file as they are written (rlfile/rlstream.h). 0 for every other record.
    struct rl_stream *stream;
};

// An empty record: every field zero, no buffers, nsweeps -1.
void clear_fileinfo(FileInfo *fi);

// Frees the record's buffers (data block, header text, marker rows) and clears their
// pointers; the other fields stay. A record whose buffers were freed can be freed again.
void free_fileinfo(FileInfo *fi);
