// outtemp.h -- the table of temporary output files not yet renamed over their targets, shared
// by both platform files. Its entries are fixed buffers, so that a signal handler can remove
// the files (platform_discard_outputs) without allocating or taking a lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"

// At most this many outputs are on their way at once; a run has three at most (the list file,
// the RL or text file, the header file), so the rest is room for a host that runs others.
enum { TEMP_SLOTS = 16, TEMP_PATH_SIZE = 4096 };

// Claims a free entry; -1 when every entry is taken.
int temp_claim();

// Puts the temporary name for the file base in folder dir (its separator included, "" for
// the current folder) into entry slot: ".<base>.rlload-tmp.<12 hex digits of random>". A
// base too long for one name component is cut, so that the name stays within 255 bytes.
// False when the path does not fit the entry.
bool temp_name(int slot, const std::string &dir, const std::string &base, uint64_t random);

const char *temp_path(int slot);

// The file of entry slot now exists: platform_discard_outputs removes it from here on.
void temp_arm(int slot);

// The file is renamed or removed, or was never made: the entry is free again.
void temp_release(int slot);

// 64 bits that differ from call to call and from process to process (temp_name mixes them).
uint64_t temp_random();

// What each platform file gives the commit: the written bytes made durable, the temporary
// file put in the target's place (the old target's kept attributes with it; durable: the
// replacement itself reaches the disk before it returns), a file removed (async-signal-safe).
bool temp_sync(FILE *fp);
bool temp_replace(const char *temp, const platform_output *out, bool durable);
void temp_remove(const char *path);

// POSIX: the folder dir ("" the current one) has had a file renamed into it; its sync waits
// for platform_sync_folders (foldersync.cc).
void folder_sync_later(const std::string &dir);
