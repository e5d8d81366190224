// format.h -- the RL file layout: signature, fixed offsets, type bytes, the column-offset
// rule. The reader and the RL writer both follow it.
#pragma once

#include <cstdint>

#include "rlfile/fileinfo.h"

// Signature at offsets 0 to 5: the raw bytes 0x00 0x04 and "AtAd".
static const unsigned char RL_signature[6] = {0x00, 0x04, 'A', 't', 'A', 'd'};

enum {
    RL_ncol_offset = 6,     // typed integer
    RL_nrow_offset = 11,    // typed integer
    RL_DOffset_offset = 16, // typed integer, written as -1 first and filled in at the end
    RL_TYPE_INT = 0x40,     // type byte of a typed integer (4 bytes follow, big-endian)
    RL_TYPE_FLOAT = 0x80,   // type byte of a typed float (a five-byte float follows)
    RL_FORMAT_WRITTEN = 4   // format version the writer always writes
};

// The bytes a stored value of column k (0-based) takes: the low four bits of its type (5 for
// five-byte floats, 2 for two-byte integers).
inline int col_width(const FileInfo *fi, int k)
{
    return fi->col[k].type & 0x0F;
}

// Byte offset of column k (0-based) in the file: DOffset + nrow * (sum over the columns
// before k of their bytes per value); -1 when the record has no columns. k is not checked.
int64_t col_offset(const FileInfo *fi, int k);
