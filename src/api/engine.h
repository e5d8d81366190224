// engine.h -- how the reading API runs the engine: one call at a time under a lock, starting
// from the state a fresh run finds and leaving that state behind, with the engine's fatal end
// turned into an rlload::error that carries the message, and the messages sent where set_log
// asked (nowhere by default); and the few steps the API's runs share.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/lists.h"
#include "rlfile/fileinfo.h"
#include "rlload/rlload.hpp"

namespace rlload_api {

// Runs fn(ctx) under the engine lock, the run's globals reset before and after. When the run
// ends fatally, throws rlload::error with the message the command line writes.
void engine_call(void (*fn)(void *ctx), void *ctx);
template <class F>
void engine_run(F f)
{
    engine_call([](void *c) { (*(F *)c)(); }, &f);
}

// The error of a run that the engine ended with message, formed from format (the one that
// fatal_format gives), with errno os_error as the failure left it: its kind told from which
// message it is (errors.cc).
rlload::error fatal_error(const std::string &message, const char *format, int os_error);

// The log of set_log, and the level it shows.
void set_api_log(FILE *stream, int level);

// A name the engine holds in one of its 256-byte fields: 256 characters or more end the run
// with "Name too long: %s\n", as on the command line.
void check_name(const std::string &name);

// A list of numbers (1-based) as the command line's list text, so that the engine's own list
// rules (capacity, order, repeats) apply; none: the option was not given.
void make_list(const std::vector<int> &numbers, bool given, int32_t capacity, IndexList *list);

// The file columns (1-based, ascending) that hold the items of a status-data block of the
// input record in: item q stands in file column q % (ncol - 1) + 2; none without items.
std::vector<int32_t> item_columns(const FileInfo *in);

// Stores the blocks of a marked record into the store, takes their rows out of its data and
// fills its sweep table, as the run does after a load.
void store_blocks(FileInfo *fi, FILE *list);

} // namespace rlload_api
