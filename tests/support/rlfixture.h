// rlfixture.h -- the tests' own RL file writer: files built from a small description (columns
// and types, factors, rows of stored values with markers, header lines, items, format
// version), byte for byte as the format lays them out, plus ways to damage them. It shares no
// code with the system's reader or writer, so a fault in those cannot hide in both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct fx_column {
    std::string name = "c";
    uint8_t type = 0x95; // 0x95 five-byte floats, 0x22 two-byte integers (or anything, to damage)
    float f1 = 1, o1 = 0, f2 = 1, o2 = 0, extra1 = 0, extra2 = 0;
};

struct fx_item {
    int32_t code = 0;
    float f1 = 1, o1 = 0, f2 = 1, o2 = 0;
    std::string name;
};

struct fx_file {
    std::string title = "abc";
    std::string label;
    float param1 = 0, param2 = 0;
    std::vector<fx_column> cols;
    std::vector<std::string> header;  // free header lines
    int32_t version = 4;
    std::vector<fx_item> items;       // written when version >= 3 (names when >= 4)
    bool nsd_given = false;           // write nsd instead of items.size()
    int32_t nsd = 0;
    // rows[r][c]: the stored value of column c in row r (before f2 and o2 apply). Rows shorter
    // than the column count are padded with 0.
    std::vector<std::vector<double>> rows;
    // Overrides, to damage a file: when set, written instead of the true values.
    bool ncol_given = false, nrow_given = false, doffset_given = false;
    int32_t ncol = 0, nrow = 0, doffset = 0;
};

// The file's bytes.
std::string fx_bytes(const fx_file &f);

// Offset of the data block in fx_bytes(f) (the true DOffset).
size_t fx_doffset(const fx_file &f);

// Encodings, written independently of the system's codecs.
std::string fx_int(int32_t v);   // typed integer: 0x40 and 4 bytes, big-endian
std::string fx_float(float v);   // typed float: 0x80 and the five-byte form
std::string fx_value5(float v);  // five-byte form
std::string fx_value2(double v); // two-byte integer, truncated toward zero, wrapped

// Damage: bytes with n bytes from offset replaced by patch.
std::string fx_patch(std::string bytes, size_t offset, const std::string &patch);

// A hex text such as "00 04 41" as bytes.
std::string fx_hex(const std::string &hex);
std::string fx_to_hex(const std::string &bytes);

// A small recording in which every output has something to show: two columns, two sweeps with
// a status item, two header lines.
fx_file fx_two_sweeps();

// The rows of one status-data block for a file of ncol columns: the marker in column 1 of the
// first row, the item values row by row in columns 2 to ncol, unused cells 0.
std::vector<std::vector<double>> fx_block(int ncol, double marker, const std::vector<double> &items);
