// rlload_win.cc -- the Win32 host program: plays the host for rlload.dll the way the host
// application does. It makes a message-only window whose window procedure runs the emulated
// host, loads the DLL from its own folder, calls LOADRLFILE with the window and a writable
// copy of the command line, and dumps what the host holds, like the rlload program; or runs a
// batch of such runs, each in a process of its own. A fatal error inside the DLL ends the
// process with status 1.
#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/batch.h"
#include "driver/driveropts.h"
#include "driver/holdlog.h"
#include "driver/warnings.h"
#include "emuhost/emuhost.h"

namespace {

// Its messages name the rlload program, whose stand-in it is, so that both read the same.
const char *const prog = "rlload";

emu_host the_host;

// The plug-in's messages are all WM_USER or above; the window's own housekeeping (creation,
// destruction) is left to the system so that the host log shows only what the plug-in sent.
LRESULT CALLBACK host_proc(HWND w, UINT msg, WPARAM wparam, LPARAM lparam)
{
    if (msg < WM_USER)
        return DefWindowProcA(w, msg, wparam, lparam);
    // The plug-in must send from the thread that called LOADRLFILE: a message from another
    // thread waits for a host that is busy in that very call. Such a plug-in is broken, and
    // saying so (status 3) beats hanging.
    if (InSendMessage()) {
        fprintf(stderr, "%s: host message %u sent from another thread than the caller's\n", prog, msg);
        fflush(nullptr);
        hold_end(true);
        ExitProcess(3);
    }
    return (LRESULT)emu_handle(&the_host, msg, (uintptr_t)wparam, (intptr_t)lparam);
}

HWND make_window()
{
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = host_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "rlload_host";
    if (!RegisterClassA(&wc))
        return nullptr;
    return CreateWindowExA(0, wc.lpszClassName, "rlload host", 0, 0, 0, 0, 0, HWND_MESSAGE,
                           nullptr, wc.hInstance, nullptr);
}

// The DLL beside this program, not one found on the search path.
std::string dll_path()
{
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    if (n == 0 || n >= sizeof self)
        return "rlload.dll";
    std::string p(self, n);
    size_t cut = p.find_last_of("\\/");
    return (cut == std::string::npos ? std::string() : p.substr(0, cut + 1)) + "rlload.dll";
}

// Creates folder dir and the folders above it that are missing, as the rlload program does;
// an error shows when the dumps are written.
void make_folders(const std::string &dir)
{
    for (size_t at = dir.find_first_of("/\\", 1); at != std::string::npos; at = dir.find_first_of("/\\", at + 1))
        _mkdir(dir.substr(0, at).c_str());
    _mkdir(dir.c_str());
}

void fail(const std::string &what)
{
    fprintf(stderr, "%s: %s (error %lu)\n", prog, what.c_str(), (unsigned long)GetLastError());
}

} // namespace

int main(int argc, char **argv)
{
    // The emulated host's own texts ("type" echoes, the help) keep bare line feeds, like the
    // rlload program's; standard error stays in text mode, as the plug-in meets it in a host.
    _setmode(_fileno(stdout), _O_BINARY);

    driver_opts o;
    int status = driver_begin(argc, argv, &o, &the_host);
    if (status == -2)
        return run_batch(o, make_folders);
    if (status == -3) {
        // The look inside is the reading API's, which the DLL, whose one export is LOADRLFILE,
        // does not hold.
        fprintf(stderr, "%s: --info needs the reading API, which the Windows build does not have; "
                        "use the rlload program\n", prog);
        return 2;
    }
    if (status >= 0)
        return status;

    HWND window = make_window();
    if (window == nullptr) {
        fail("cannot create the host window");
        return 2;
    }
    std::string dll = dll_path();
    HMODULE lib = LoadLibraryA(dll.c_str());
    if (lib == nullptr) {
        fail("cannot load " + dll);
        return 2;
    }
    typedef int(__stdcall * loadrlfile_fn)(HWND, char *);
    loadrlfile_fn entry = (loadrlfile_fn)(void *)GetProcAddress(lib, "LOADRLFILE");
    if (entry == nullptr) {
        fail(dll + " does not export LOADRLFILE");
        return 2;
    }

    // The DLL exports LOADRLFILE alone, so there is no reading API to learn the recording's
    // header with: only the cases that the command line decides alone are named.
    std::string warnings = run_warnings(o.line, nullptr);
    std::vector<char> line(o.line.begin(), o.line.end());
    line.push_back('\0');
    entry(window, line.data());
    status = driver_end(o, &the_host, make_folders);
    fputs(warnings.c_str(), stderr);
    DestroyWindow(window);
    FreeLibrary(lib);
    return status;
}
