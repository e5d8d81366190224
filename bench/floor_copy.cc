// floor_copy.cc -- the floor of the RL road: a plain copy of a file through user space, read
// and written in 1 MiB pieces, as any program that looks at the bytes must at least do.
//
//     floor_copy IN OUT
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

static const char usage[] =
    "Usage: floor_copy IN OUT\n"
    "Copies IN to OUT through user space in 1 MiB pieces: the floor of the RL road.\n";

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
    int in = open(argv[1], O_RDONLY);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        std::perror("floor_copy");
        return 1;
    }
    std::vector<char> buf(1 << 20);
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0) {
            std::perror(argv[1]);
            return 1;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buf.data() + done, (size_t)(n - done));
            if (w < 0) {
                std::perror(argv[2]);
                return 1;
            }
            done += w;
        }
    }
    close(in);
    return close(out) == 0 ? 0 : 1;
}
