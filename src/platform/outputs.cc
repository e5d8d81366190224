// outputs.cc -- the creation, commit and drop of output files where they are the same on every
// platform: the table of temporary files, their names, platform_discard_outputs, and the commit
// and drop of an output on top of the primitives of outputs.h. Each platform file creates.
#include "platform/outputs.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

enum { FREE = 0, CLAIMED = 1, ARMED = 2 };

// A signal handler reads state and, for an armed entry, path; each is written only while the
// entry is not armed, and the state changes behind a fence, so the handler never sees half a
// name.
struct temp_entry {
    volatile sig_atomic_t state;
    char path[TEMP_PATH_SIZE];
};

temp_entry entries[TEMP_SLOTS];

const char TEMP_MARK[] = ".rlload-tmp.";
enum { NAME_MAX_BYTES = 255, RANDOM_DIGITS = 12 };

void set_state(int slot, sig_atomic_t s)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    entries[slot].state = s;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// What of the target's name a temporary name keeps: all of it, unless the marks would take the
// name past the 255 bytes of one name component.
size_t kept_length(const std::string &base)
{
    const size_t fixed = 1 + (sizeof TEMP_MARK - 1) + RANDOM_DIGITS;
    return base.size() < NAME_MAX_BYTES - fixed ? base.size() : NAME_MAX_BYTES - fixed;
}

} // namespace

void output_clear(platform_output *out)
{
    out->fp = nullptr;
    out->slot = -1;
    out->keep = 0;
    out->hold = -1;
    out->target.clear();
}

bool platform_create_output(const char *name, platform_output *out)
{
    std::string path;
    if (!platform_resolve(name, &path)) {
        output_clear(out);
        errno = EACCES;
        return false;
    }
    return platform_create_output_at(path, out);
}

int temp_claim()
{
    for (int i = 0; i < TEMP_SLOTS; i++) {
        if (entries[i].state == FREE) {
            set_state(i, CLAIMED);
            return i;
        }
    }
    return -1;
}

int temp_begin(const std::string &target, std::string *dir, std::string *base)
{
    split_path(target, dir, base);
    if (base->empty()) {
        errno = ENOENT;
        return -1;
    }
    int slot = temp_claim();
    if (slot < 0)
        errno = EMFILE;
    return slot;
}

bool temp_name(int slot, const std::string &dir, const std::string &base, uint64_t random)
{
    std::string name = dir + "." + base.substr(0, kept_length(base)) + TEMP_MARK;
    // Mixed, so that every bit of what the platform gave moves the digits shown.
    random ^= random >> 33;
    random *= 0xff51afd7ed558ccdULL;
    random ^= random >> 33;
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < RANDOM_DIGITS; i++)
        name += hex[(random >> (4 * i)) & 15];
    if (name.size() >= TEMP_PATH_SIZE)
        return false;
    set_state(slot, CLAIMED);
    memcpy(entries[slot].path, name.c_str(), name.size() + 1);
    return true;
}

bool temp_of_base(const char *entry, const std::string &base)
{
    const size_t keep = kept_length(base), mark = sizeof TEMP_MARK - 1;
    if (strlen(entry) != 1 + keep + mark + RANDOM_DIGITS || entry[0] != '.' ||
        memcmp(entry + 1, base.data(), keep) != 0 || memcmp(entry + 1 + keep, TEMP_MARK, mark) != 0)
        return false;
    for (const char *p = entry + 1 + keep + mark; *p; p++)
        if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f')))
            return false;
    return true;
}

const char *temp_path(int slot)
{
    return entries[slot].path;
}

void temp_arm(int slot)
{
    set_state(slot, ARMED);
}

void temp_release(int slot)
{
    set_state(slot, FREE);
}

bool temp_settle(platform_output *out, int slot, bool ok)
{
    if (ok) {
        out->slot = slot;
        return true;
    }
    int e = errno;
    temp_remove(temp_path(slot));
    temp_unhold(out);
    temp_release(slot);
    errno = e;
    return false;
}

void platform_discard_outputs(void)
{
    for (int i = 0; i < TEMP_SLOTS; i++) {
        if (entries[i].state != ARMED)
            continue;
        temp_remove(entries[i].path);
        set_state(i, CLAIMED); // the owner still frees the entry when it closes its stream
    }
}

namespace {

// Whether the new contents reach the disk before they replace the old, so that a power cut
// soon after the run finds the old file or the whole new one, never an empty one: tens of
// milliseconds on outputs of hundreds of megabytes (bench/README.md).
const bool SYNC_BEFORE_RENAME = true;

} // namespace

bool platform_commit_output(platform_output *out)
{
    FILE *fp = out->fp;
    if (fp == nullptr)
        return false;
    out->fp = nullptr;
    bool ok = fflush(fp) == 0 && ferror(fp) == 0;
    if (ok && out->slot >= 0 && SYNC_BEFORE_RENAME)
        ok = temp_sync(fp);
    if (fclose(fp) != 0)
        ok = false;
    if (out->slot < 0)
        return ok;
    const char *temp = temp_path(out->slot);
    if (ok)
        ok = temp_replace(temp, out, SYNC_BEFORE_RENAME);
    if (!ok)
        temp_remove(temp);
    temp_unhold(out);
    temp_release(out->slot);
    out->slot = -1;
    return ok;
}

void platform_drop_output(platform_output *out)
{
    if (out->fp != nullptr) {
        fclose(out->fp);
        out->fp = nullptr;
    }
    if (out->slot >= 0) {
        temp_remove(temp_path(out->slot));
        temp_unhold(out);
        temp_release(out->slot);
        out->slot = -1;
    }
}
