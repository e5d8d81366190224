// consumer.cc -- a program of a library user, built by the install tests against an installed
// rlload (with find_package and with pkg-config): it prints the version of the headers it was
// built with and of the library it runs with, joins its arguments into a command line and
// calls LOADRLFILE once through a host window of its own, which prints every host command it
// is sent and answers every address request with "no such dataset".
#include <rlload/rlload.h>
#include <rlload/rlload.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct host_counts {
    int commands = 0, addresses = 0, finished = 0;
};

intptr_t host_proc(host_window *w, unsigned msg, uintptr_t /*wparam*/, intptr_t lparam)
{
    host_counts *c = static_cast<host_counts *>(w->ctx);
    switch (msg) {
    case RLLOAD_MSG_COMMAND:
        c->commands++;
        std::printf("CMD %s\n", reinterpret_cast<const char *>(lparam));
        break;
    case RLLOAD_MSG_ADDRESS:
        c->addresses++;
        break;
    case RLLOAD_MSG_FINISHED:
        c->finished++;
        break;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::printf("headers %d.%d.%d (%s), library %s\n", RLLOAD_VERSION_MAJOR, RLLOAD_VERSION_MINOR,
                RLLOAD_VERSION_PATCH, RLLOAD_VERSION_STRING, rlload::version());
    std::string line;
    for (int i = 1; i < argc; i++)
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');

    host_counts counts;
    host_window window{host_proc, &counts};
    rlload_entry entry = LOADRLFILE; // the type a host that loads the library at run time uses
    int r = entry(&window, buf.data());
    std::printf("returned %d after %d commands, %d address requests, %d finished notices\n", r,
                counts.commands, counts.addresses, counts.finished);
    return 0;
}
