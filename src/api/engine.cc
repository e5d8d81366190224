// engine.cc -- the reading API's runs of the engine: the lock, the reset before and after, the
// fatal end turned into an exception, and the steps of a load and of the outputs that the API
// takes in its own order.
#include "api/engine.h"

#include <cstring>
#include <mutex>

#include "core/fatal.h"
#include "core/msg.h"
#include "core/options.h"
#include "entry/state.h"
#include "rlload/rlload.hpp"
#include "statusdata/sdstore.h"

namespace rlload_api {

namespace {

std::mutex engine_lock;
FILE *log_target = nullptr; // set_log's stream, or none
int log_level = 1;

struct run_ended {};

void throw_run_ended()
{
    throw run_ended{};
}

// Where the log goes when nobody asked for it: the engine writes some texts straight to the
// log stream, whatever the level.
FILE *quiet_stream()
{
    static FILE *fp = fopen("/dev/null", "w");
    return fp;
}

// The message as the exception carries it: without the line feed that ends it.
std::string message_of(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace

void engine_call(void (*fn)(void *ctx), void *ctx)
{
    std::lock_guard<std::mutex> lock(engine_lock);
    reset_run_state(nullptr);
    fatal_forget();
    FILE *log = log_target ? log_target : quiet_stream();
    if (log == nullptr)
        throw rlload::error("Could not open log file /dev/null");
    log_stream = log;
    debug_level = log_target ? log_level : -1;
    struct restore {
        fatal_hook_fn old;
        ~restore()
        {
            fflush(log_stream);
            reset_run_state(nullptr);
            set_fatal_hook(old);
        }
    } r{set_fatal_hook(throw_run_ended)};
    try {
        fn(ctx);
    } catch (const run_ended &) {
        rlload::error e = fatal_error(message_of(fatal_text()), fatal_format(), fatal_errno());
        fatal_forget();
        throw e;
    }
}


void set_api_log(FILE *stream, int level)
{
    std::lock_guard<std::mutex> lock(engine_lock);
    log_target = stream;
    log_level = level;
}

void check_name(const std::string &name)
{
    // The engine's names end at their first NUL, which a command line cannot hold either.
    if (strlen(name.c_str()) != name.size())
        throw rlload::error("A file name holds a NUL byte: " + std::string(name.c_str()));
    if (name.size() >= NAME_SIZE)
        name_too_long(name.c_str());
}

void make_list(const std::vector<int> &numbers, bool given, int32_t capacity, IndexList *list)
{
    init_list(list, capacity);
    if (!given) {
        parse_list(nullptr, capacity, list);
        return;
    }
    std::string text;
    for (size_t i = 0; i < numbers.size(); i++) {
        if (i)
            text += ',';
        text += std::to_string(numbers[i]);
    }
    parse_list(text.c_str(), capacity, list);
}

std::vector<int32_t> item_columns(const FileInfo *in)
{
    std::vector<int32_t> cols;
    // A column whose first row of a block holds no item holds none.
    for (int32_t fc = 2; fc <= in->ncol; fc++)
        if (sd_item_at(in->ncol, in->nsd, fc - 1, 0) >= 0)
            cols.push_back(fc);
    return cols;
}

void store_blocks(FileInfo *fi, FILE *list)
{
    sd_alloc(fi->nsd);
    sd_store_and_remove(fi, list);
}

} // namespace rlload_api

void rlload::hold_engine(bool take)
{
    if (take)
        rlload_api::engine_lock.lock();
    else
        rlload_api::engine_lock.unlock();
}
