// rlload.hpp -- the reading API for programs: open an RL recording, look at its header, its
// status-data blocks and its sweeps, read the converted values of chosen columns (every row,
// chosen sweeps or a row range) straight from the file, and write the system's file outputs
// from it, byte for byte what the rlload command line writes with the same options.
//
// What the command line ends the process on is an rlload::error here, whose what() is the
// text the command line writes for that error. Nothing is written to standard error unless
// set_log asks for it. Marker rows are found in file column 1 whatever columns are opened
// (the command line finds them only when -col loads that column), and are handled as the
// command line handles them: status-data blocks are counted, stored (status()) and taken out of
// the data, so that row numbers count the data rows the outputs see.
//
// Numbers count from 1, as on the command line: columns (of the recording as opened, like
// -ocol after -col), sweeps and status-data items.
//
// Threads: calls that run the engine (open and the writers) are serialised by one lock, since
// the engine keeps a run's state in globals; reads of values from different recordings run
// side by side, and a read never touches the engine's globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "rlload/rlload.h" // RLLOAD_API

namespace rlload {

// What kind of refusal an error is, for callers that handle some of them on their own.
enum class error_kind {
    other,      // a column or sweep that is not there, a value with no five-byte form, ...
    not_found,  // a file (or a folder on its way) that is not there
    exists,     // an output that exists and may not be replaced without over
    permission, // the system refused to open or create a file
    damaged,    // a file that is no RL file, is cut short or breaks the format's capacities
    closed,     // a read of a recording that was closed
};

// Every refusal of the API. what() is the message the command line writes for the same
// error, without its final line feed (a message of two lines keeps the line feed between).
// os_error() is the errno of a file the system would not open or create (0 otherwise).
class RLLOAD_API error : public std::runtime_error {
public:
    explicit error(const std::string &message, error_kind kind = error_kind::other, int os_error = 0);
    error_kind kind() const { return kind_; }
    int os_error() const { return os_error_; }

private:
    error_kind kind_;
    int os_error_;
};

// The kind of the error of a file the system would not open or create, from its errno: for a
// caller that opens files of its own beside the API's (the Python module's log file).
RLLOAD_API error_kind kind_of_errno(int os_error);

// A column descriptor as the file stores it. A stored value v stands for v * f2 + o2; f1 and
// o1 are never applied, only carried into written files.
struct column_info {
    std::string name;
    int type = 0; // 0x95: five-byte floats, 0x22: two-byte integers
    float f1 = 1, o1 = 0, f2 = 1, o2 = 0, extra1 = 0, extra2 = 0;
};

// A status-data item descriptor: the item's stored values v stand for v * f2 + o2.
struct item_info {
    int32_t code = 0;
    float f1 = 1, o1 = 0, f2 = 1, o2 = 0;
    std::string name; // empty before format version 4
};

// The header of a recording. Texts are the file's bytes (8-bit, no encoding implied).
struct header_info {
    int32_t format = 0;      // file format version
    std::string title, label;
    float param1 = 0, param2 = 0;
    int32_t nrow = 0;        // rows in the file, status-data rows included
    int32_t data_offset = 0; // byte offset of the data block
    std::vector<column_info> columns; // every column of the file, in file order
    std::vector<std::string> lines;   // the free header lines
    int32_t nsd = 0;                  // status-data items; negative: status data switched off
    std::vector<item_info> items;     // the item table (three defaults before format 3)
};

// One stored status-data block, as the status-data list file shows it.
struct status_block {
    int64_t row = 0;         // the data row it stood at: the first data row after it
    int32_t xcol = 0;        // the x column its marker names (0 when the marker cannot be decoded)
    float marker = 0;        // the marker as stored
    std::vector<float> items; // one value per item, converted with the item's factors
};

// The options of the text export (-textfile), as on the command line.
struct text_options {
    std::vector<int> columns;   // -ocol: columns of the recording; empty: all
    std::vector<int> sweeps;    // -oswp; empty: all
    bool has_delim = false;     // -del given
    std::string delim;          // its text: a line before the table (without status data)
    bool blankdel = false;      // -blankdel: an empty delimiter line, whatever delim says
    std::string sep = "\t";     // -sep: the field separator; "\\t" (backslash, t) is a tab too
    int sditem = 0;             // -sditem: item written in front of each row; 0: none
};

// The options of the RL writer (-ofile) and of the status-data list (-sdfile).
struct rl_options {
    std::vector<int> columns; // -ocol; empty: all
    bool over = false;        // -over: replace an existing file
};

class RLLOAD_API recording {
public:
    // Opens path and loads the file columns of the list (1-based, as -col: sorted, repeats
    // dropped; empty: every column). Reads the header, and, when the file has status data,
    // file column 1 for the status-data blocks and sweeps, and the blocks' items from their
    // cells, whichever columns are loaded; values are read when asked for.
    static recording open(const std::string &path, const std::vector<int> &columns = {});

    // The header of the file at path alone, read and checked as open reads it.
    static header_info read_header(const std::string &path);

    // The sweeps of the file at path, as open finds them, from its first column alone: 0 when
    // the file has no status data. Reads the header and the first column's stored values; with
    // at_most above 0, counts no further than that, and reads the column only as far as the
    // stretch where it got there (at_most 1: whether there are sweeps at all).
    static int count_sweeps(const std::string &path, int at_most = 0);

    recording(const recording &) = default; // copies share the open file
    recording &operator=(const recording &) = default;
    ~recording(); // the last copy closes the file

    // Closes the file now, for every copy; reads and writes after it throw an error of kind
    // closed. The header, status data and sweeps stay. Closing again does nothing; a read
    // in flight on another thread finishes first.
    void close();
    bool closed() const;

    const std::string &path() const;
    const header_info &header() const;
    // The file columns (1-based) that the recording loaded, in order; column j of the
    // recording (1-based) is file column file_columns()[j - 1].
    const std::vector<int> &file_columns() const;
    int ncol() const;
    const std::string &column_name(int col) const; // col counted from 1
    int64_t nrow() const;                           // data rows, status-data rows taken out
    const std::vector<status_block> &status() const;
    // The first data row of each sweep; sweep k (from 1) covers rows sweeps()[k - 1] up to
    // the next start (or nrow()). Rows before the first start belong to no sweep.
    const std::vector<int64_t> &sweeps() const;
    int nsweeps() const;

    // The values of columns cols (1-based, in the order given, repeats allowed) in rows first
    // to first + count - 1, row after row: out[r * cols.size() + j]. Reads from the file only
    // the bytes of those rows.
    void read_rows(const std::vector<int> &cols, int64_t first, int64_t count, float *out) const;
    std::vector<float> read_rows(const std::vector<int> &cols, int64_t first, int64_t count) const;

    // The rows of the sweeps (1-based) one after another, laid out as read_rows does;
    // sweep_rows tells how many rows that is.
    int64_t sweep_rows(const std::vector<int> &sweeps) const;
    void read_sweeps(const std::vector<int> &cols, const std::vector<int> &sweeps, float *out) const;
    std::vector<float> read_sweeps(const std::vector<int> &cols, const std::vector<int> &sweeps) const;

    // The file outputs, each what the command line writes when given this recording's file
    // and -col with the options (with status data, -col of file column 1 and the items'
    // columns too, and -ocol of this recording's columns among them): the text export
    // (replacing path, as -textfile does), the RL file (written as name + ",510", as -ofile
    // name; the name written is returned), the status-data list and the header file
    // (replaced, as -headerfile does). The first three load the file again through the
    // command line's own steps (the RL file a column at a time, as -ofile without a host
    // worksheet reads it; the others whole); the header file is made from the header read
    // when the recording was opened.
    void write_text(const std::string &path, const text_options &opt = text_options()) const;
    // The options of opt that write_text takes and that then change nothing, or give another
    // text than their words say (an item above the item count, sweeps of a recording without
    // any), each as a sentence: the rlload program's warning for the same option, without its
    // "rlload: warning: ". write_text writes the same whatever they say.
    std::vector<std::string> text_warnings(const text_options &opt = text_options()) const;
    std::string write_rl(const std::string &name, const rl_options &opt = rl_options()) const;
    void write_sdlist(const std::string &path, bool over = false) const;
    void write_header(const std::string &path) const;

    struct impl;

private:
    explicit recording(std::shared_ptr<impl> p);
    std::shared_ptr<impl> p_;
};

// A column or sweep list text of the command line ("1,3,[5:9]", "#" the capacity: 23 for
// columns, 1000 for sweeps) as its numbers, sorted and without repeats.
RLLOAD_API std::vector<int> list_numbers(const std::string &text, bool sweeps = false);

// What a user needs to know of the recording at path before converting it, read as open
// reads it (the header, file column 1 for the marker rows, the cells of the status-data
// blocks; no other value): the format, title and label, every column (name, type, scale
// factors), the data rows and the file's rows, the status items, the number of stored blocks,
// each sweep's first and last data row (counted from 0) with its x column and the status
// values in force at its first row, and the header lines. As lines of text ("rows: 9 (12 in
// the file, 3 in status-data blocks)"), the file's texts as their bytes; or (json) as one JSON
// object on one line, ended by a line feed, the file's texts read as Latin-1 and written as
// UTF-8 (the schema is in rlload(1)). A file that cannot be read is an rlload::error, with
// the message open gives.
RLLOAD_API std::string describe(const std::string &path, bool json = false);

// Takes (true) or gives back (false) the one lock under which the calls that run the engine
// (open and the writers) go, for a program that forks: taken around the fork, no other thread
// is inside a run when the process is copied, and the child gives back its copy too.
RLLOAD_API void hold_engine(bool take);

// Where the messages of the API's runs go: nowhere (stream 0, the default) or stream, showing
// the messages up to level (1: what the command line shows by default, 3: every trace).
RLLOAD_API void set_log(std::FILE *stream, int level = 1);

// The version of the library the program runs with, "MAJOR.MINOR.PATCH". The macros of
// rlload/version.h name the release the program was built against; a later library of the
// same major version (the same soname) runs it too.
RLLOAD_API const char *version();

} // namespace rlload
