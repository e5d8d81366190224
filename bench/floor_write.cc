// floor_write.cc -- the floor of an output written on one thread: BYTES bytes from memory
// written to a new file in 1 MiB pieces, and nothing else. The text export's bytes are made on
// worker threads, but a file is written by one: it cannot take less than this.
//
//     floor_write BYTES OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

static const char usage[] =
    "Usage: floor_write BYTES OUT\n"
    "Writes BYTES bytes from memory to the new file OUT in 1 MiB pieces: the floor of an output\n"
    "written on one thread.\n";

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    long long bytes = std::strtoll(argv[1], nullptr, 10);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || bytes < 0) {
        std::perror("floor_write");
        return 1;
    }
    // Text-like bytes, so that the buffer's pages are real ones.
    std::vector<char> buf(1 << 20);
    for (size_t i = 0; i < buf.size(); i++)
        buf[i] = "  1.23457e+006\t-0.0655\r\n"[i % 24];
    for (long long done = 0; done < bytes;) {
        size_t n = bytes - done < (long long)buf.size() ? (size_t)(bytes - done) : buf.size();
        ssize_t w = write(out, buf.data(), n);
        if (w < 0) {
            std::perror(argv[2]);
            return 1;
        }
        done += w;
    }
    return close(out) == 0 ? 0 : 1;
}
