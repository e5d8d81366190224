// floor_rw.cc -- the floor of the RL road when its output is not the size of its input: IN read
// in 1 MiB pieces and BYTES bytes written to a new file beside it on the same thread, the
// writes spread over the reads in proportion, and nothing else. (floor_copy is this floor when
// the two sizes are the same.) With IN /dev/null it is floor_write, the floor of the text
// export: an output's bytes written from memory on one thread, since the export's bytes are
// made on worker threads but a file is written by one.
//
//     floor_rw IN BYTES OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static const char usage[] =
    "Usage: floor_rw IN BYTES OUT\n"
    "Reads IN in 1 MiB pieces and writes BYTES bytes to the new file OUT in between, on one\n"
    "thread: the floor of the RL road (with IN /dev/null: of an output written on one thread).\n";

static bool write_all(int fd, const char *p, size_t n, const char *name)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            std::perror(name);
            return false;
        }
        p += w;
        n -= (size_t)w;
    }
    return true;
}

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    int in = open(argv[1], O_RDONLY);
    long long bytes = std::strtoll(argv[2], nullptr, 10);
    int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    struct stat st;
    if (in < 0 || out < 0 || bytes < 0 || fstat(in, &st) != 0) {
        std::perror("floor_rw");
        return 1;
    }
    const long long size = st.st_size > 0 ? st.st_size : 1;
    // Text-like bytes, so that the buffer's pages are real ones.
    std::vector<char> buf(1 << 20);
    for (size_t i = 0; i < buf.size(); i++)
        buf[i] = "  1.23457e+006\t-0.0655\r\n"[i % 24];
    long long got = 0, written = 0;
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0) {
            std::perror(argv[1]);
            return 1;
        }
        got += n;
        // As much of the output as the input read so far stands for.
        long long due = n == 0 ? bytes : (long long)((double)bytes * got / size);
        while (written < due) {
            size_t w = due - written < (long long)buf.size() ? (size_t)(due - written) : buf.size();
            if (!write_all(out, buf.data(), w, argv[3]))
                return 1;
            written += (long long)w;
        }
        if (n == 0)
            break;
    }
    close(in);
    return close(out) == 0 ? 0 : 1;
}
