// fuzz_common.cc -- scratch folder, hook, silent host.
#include "fuzz/fuzz_common.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "entry/fatal.h"
#include "entry/msg.h"
#include "statusdata/sdstore.h"

static void throw_fatal()
{
    throw fuzz_fatal{};
}

static FILE *null_stream()
{
    static FILE *fp = fopen("/dev/null", "w");
    return fp;
}

const std::string &fuzz_init()
{
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/rlload_fuzz.XXXXXX";
        char *d = mkdtemp(tmpl);
        if (d == nullptr)
            abort();
        dir = d;
        if (chdir(dir.c_str()) != 0)
            abort();
        platform_set_sandbox(dir.c_str());
        platform_set_stderr(null_stream());
        set_fatal_hook(throw_fatal);
    }
    log_stream = null_stream();
    return dir;
}

static intptr_t fuzz_proc(host_window *w, unsigned msg, uintptr_t wparam, intptr_t lparam)
{
    return emu_handle((emu_host *)w->ctx, msg, wparam, lparam);
}

fuzz_host::fuzz_host()
{
    host.out = null_stream();
    win.proc = fuzz_proc;
    win.ctx = &host;
    host_hwnd = &win;
}

fuzz_host::~fuzz_host()
{
    host_hwnd = nullptr;
}

void fuzz_put(const std::string &name, const uint8_t *data, size_t size)
{
    std::string path = fuzz_init() + "/" + name;
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr)
        abort();
    if (size)
        fwrite(data, 1, size, fp);
    fclose(fp);
}

void fuzz_put(const std::string &name, const std::string &bytes)
{
    fuzz_put(name, (const uint8_t *)bytes.data(), bytes.size());
}

void fuzz_clean(const char *keep)
{
    const std::string &dir = fuzz_init();
    std::string k = std::string(",") + keep + ",";
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    std::vector<std::string> gone;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        if (k.find("," + n + ",") == std::string::npos)
            gone.push_back(dir + "/" + n);
    }
    closedir(d);
    for (auto &p : gone)
        if (unlink(p.c_str()) != 0) {
            std::string cmd = "rm -rf '" + p + "'";
            if (system(cmd.c_str()) != 0)
                abort();
        }
}

// The format written out by hand: kept here, apart from the system's writer, so the seed
// stays valid whatever the writer does.
static std::string be32(int32_t v)
{
    uint32_t u = (uint32_t)v;
    return std::string{'\x40', (char)(u >> 24), (char)(u >> 16), (char)(u >> 8), (char)u};
}

static std::string f5(float v)
{
    uint32_t b;
    memcpy(&b, &v, 4);
    unsigned e = b == 0 ? 0 : ((b >> 23) & 0xFF) + 2;
    return std::string{0, (char)b, (char)(b >> 8), (char)(((b >> 24) & 0x80) | ((b >> 16) & 0x7F)), (char)e};
}

static std::string tf(float v)
{
    return "\x80" + f5(v);
}

std::string fuzz_small_rl()
{
    // Two columns (five-byte, two-byte), nsd 2, rows: block (sweep 1), 3 data, block
    // (sweep 2), 2 data.
    const float rows[][2] = {{1.00221e20f, 5}, {0, 7}, {1, 8}, {2, 9},
                             {1.00231e20f, 6}, {3, 10}, {4, 11}};
    const int nrow = 7;
    std::string h;
    h += std::string("\x00\x04" "AtAd", 6);
    h += be32(2) + be32(nrow) + be32(0);
    h += "fuzz\n\n" + tf(0) + tf(0);
    const char *names[] = {"t", "v"};
    const unsigned char types[] = {0x95, 0x22};
    for (int c = 0; c < 2; c++) {
        h += std::string(names[c]) + "\n";
        h += (char)types[c];
        h += tf(1) + tf(0) + tf(c ? 0.5f : 1) + tf(0) + tf(0) + tf(0);
        h += std::string(2, '\0');
    }
    h += '\x01';
    h += "header line\n";
    h += '\0';
    h += be32(4) + be32(0) + be32(0) + be32(2);
    for (int i = 0; i < 2; i++)
        h += be32(i) + tf(1) + tf(0) + tf(1) + tf(0);
    h += "temp\npress\n";
    std::string doff = be32((int32_t)h.size());
    h.replace(16, 5, doff);
    for (int r = 0; r < nrow; r++)
        h += f5(rows[r][0]);
    for (int r = 0; r < nrow; r++) {
        int v = (int)rows[r][1];
        h += std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF)};
    }
    return h;
}
