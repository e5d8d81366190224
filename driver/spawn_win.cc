// spawn_win.cc -- the batch's processes on Windows: CreateProcess, each run in a process group
// of its own so that an interrupt can be passed on to it alone.
#include "driver/spawn.h"

#include <windows.h>

#include <direct.h>
#include <io.h>

#include <cstdio>

std::string self_path()
{
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    if (n == 0 || n >= sizeof self)
        return "rlload_host.exe";
    return std::string(self, n);
}

// One argument as the C runtime of the program started reads it back: quoted when it is
// empty or holds a blank or a quote, with the backslashes before a quote doubled.
static std::string quote_arg(const std::string &a)
{
    if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos)
        return a;
    std::string q = "\"";
    size_t slashes = 0;
    for (char c : a) {
        if (c == '\\') {
            slashes++;
            continue;
        }
        if (c == '"')
            q.append(slashes * 2 + 1, '\\');
        else
            q.append(slashes, '\\');
        slashes = 0;
        q += c;
    }
    q.append(slashes * 2, '\\');
    return q + "\"";
}

static std::string last_error()
{
    char buf[256];
    DWORD e = GetLastError();
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, e, 0, buf,
                       sizeof buf, nullptr) == 0)
        snprintf(buf, sizeof buf, "error %lu", (unsigned long)e);
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s;
}

bool log_open(run_log *log)
{
    char dir[MAX_PATH], name[MAX_PATH];
    DWORD n = GetTempPathA(sizeof dir, dir);
    if (n == 0 || n >= sizeof dir || GetTempFileNameA(dir, "rll", 0, name) == 0)
        return false;
    // The name goes with the last handle: this one, or the run's copy when it outlives the batch.
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DeleteFileA(name);
        return false;
    }
    log->handle = h;
    return true;
}

std::string log_read(const run_log &log)
{
    std::string text;
    char buf[65536];
    LARGE_INTEGER zero = {};
    if (!SetFilePointerEx((HANDLE)log.handle, zero, nullptr, FILE_BEGIN))
        return text;
    DWORD got;
    while (ReadFile((HANDLE)log.handle, buf, sizeof buf, &got, nullptr) && got > 0)
        text.append(buf, got);
    return text;
}

void log_close(run_log *log)
{
    if (log->handle)
        CloseHandle((HANDLE)log->handle);
    log->handle = nullptr;
}

bool proc_start(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                const run_log &log, proc *p, std::string *err)
{
    std::string line = quote_arg(program);
    for (auto &a : args)
        line += " " + quote_arg(a);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    // The run's copy of the log is the only handle it inherits of the batch's logs.
    HANDLE out = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), (HANDLE)log.handle, GetCurrentProcess(), &out, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        out = INVALID_HANDLE_VALUE;
    HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE) {
        *err = last_error();
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        if (in != INVALID_HANDLE_VALUE)
            CloseHandle(in);
        return false;
    }
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi;
    std::vector<char> cmd(line.begin(), line.end());
    cmd.push_back('\0');
    BOOL ok = CreateProcessA(program.c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                             nullptr, dir.empty() ? nullptr : dir.c_str(), &si, &pi);
    if (!ok)
        *err = (dir.empty() ? "" : dir + ": ") + last_error();
    CloseHandle(out);
    CloseHandle(in);
    if (!ok)
        return false;
    CloseHandle(pi.hThread);
    p->id = pi.dwProcessId;
    p->handle = pi.hProcess;
    return true;
}

int proc_wait(const std::vector<proc> &procs, int ms, int *status, const volatile sig_atomic_t *cut)
{
    std::vector<HANDLE> handles;
    for (auto &p : procs)
        handles.push_back((HANDLE)p.handle);
    // In slices, since the console's handler that sets *cut runs on a thread of its own.
    DWORD r = WAIT_TIMEOUT;
    for (int waited = 0; waited < ms && !(cut && *cut) && r == WAIT_TIMEOUT; waited += 10) {
        DWORD slice = (DWORD)(ms - waited < 10 ? ms - waited : 10);
        if (handles.empty())
            Sleep(slice);
        else
            r = WaitForMultipleObjects((DWORD)handles.size(), handles.data(), FALSE, slice);
    }
    if (r >= WAIT_OBJECT_0 + handles.size())
        return -1;
    int i = (int)(r - WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(handles[i], &code);
    CloseHandle(handles[i]);
    *status = (int)code;
    return i;
}

void proc_interrupt(const proc &p, int)
{
    // A process of a group of its own receives Ctrl-Break alone, and ends as on Ctrl-C.
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, (DWORD)p.id);
}

std::string file_as_found(const std::string &name)
{
    return name; // names ignore case here already
}

bool regular_file(const std::string &path, long long *when)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a) ||
        (a.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return false;
    *when = (long long)a.ftLastWriteTime.dwHighDateTime << 32 | a.ftLastWriteTime.dwLowDateTime;
    return true;
}

int core_count()
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return si.dwNumberOfProcessors > 0 ? (int)si.dwNumberOfProcessors : 1;
}

bool stderr_terminal()
{
    return _isatty(2) != 0;
}

int terminal_width()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

std::string absolute_path(const std::string &path)
{
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full)
        return path;
    return full;
}

double now_seconds()
{
    return GetTickCount64() / 1000.0;
}
