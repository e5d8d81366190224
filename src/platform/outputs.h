// outputs.h -- what the creation, commit and drop of output files share between the platforms:
// the table of temporary files not yet renamed over their targets, their names, and the
// primitives each platform gives the commit. The table's entries are fixed buffers, so that a
// signal handler can remove the files (platform_discard_outputs) without allocating or taking
// a lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"

// At most this many outputs are on their way at once; a run has three at most (the list file,
// the RL or text file, the header file), so the rest is room for a host that runs others.
enum { TEMP_SLOTS = 16, TEMP_PATH_SIZE = 4096 };

// Puts out as no output at all, before a creation fills it.
void output_clear(platform_output *out);

// Claims a free entry; -1 when every entry is taken.
int temp_claim();

// The start of a creation through a temporary file for target: an entry claimed, and the
// target's folder (its separator included) and name. -1, with errno set, when every entry is
// taken or the target names no file ("", or a name ending in a separator).
int temp_begin(const std::string &target, std::string *dir, std::string *base);

// Puts the temporary name for the file base in folder dir (its separator included, "" for
// the current folder) into entry slot: ".<base>.rlload-tmp.<12 hex digits of random>". A
// base too long for one name component is cut, so that the name stays within 255 bytes.
// False when the path does not fit the entry.
bool temp_name(int slot, const std::string &dir, const std::string &base, uint64_t random);

const char *temp_path(int slot);

// The file of entry slot now exists: platform_discard_outputs removes it from here on.
void temp_arm(int slot);

// The end of a creation through the temporary file of entry slot: when ok, the output holds
// it; otherwise the file is removed, the mark let go and the entry freed (errno kept). Returns
// ok.
bool temp_settle(platform_output *out, int slot, bool ok);

// The file is renamed or removed, or was never made: the entry is free again.
void temp_release(int slot);

// 64 bits that differ from call to call and from process to process (temp_name mixes them).
uint64_t temp_random();

// Whether entry, a name in the folder of an output, is one of the temporary files that
// temp_name makes for the file base: the name of another run's file for the same target.
bool temp_of_base(const char *entry, const std::string &base);

// The folder of path with its separator ("" for the current folder) and the name in it, by
// the platform's separators.
void split_path(const std::string &path, std::string *dir, std::string *base);

// What each platform file gives the commit: the written bytes made durable, the temporary
// file put in the target's place (the old target's kept attributes with it; durable: the
// replacement itself reaches the disk before it returns), a file removed (async-signal-safe).
bool temp_sync(FILE *fp);
bool temp_replace(const char *temp, const platform_output *out, bool durable);
void temp_remove(const char *path);

// The temporary file is no longer being written (renamed or removed): the mark that kept other
// runs from removing it (out->hold) is let go.
void temp_unhold(platform_output *out);
