// replay_main.cc -- runs a fuzz target over files (or every file of folders) without a fuzzing
// engine: how the committed corpora are replayed as tests.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static void run_file(const std::string &path)
{
    // Named before it runs: a sanitizer report that follows belongs to this input.
    fprintf(stderr, "replaying %s\n", path.c_str());
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    LLVMFuzzerTestOneInput((const uint8_t *)s.data(), s.size());
}

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        printf("Usage: %s INPUT...\n"
               "Runs the fuzz target once over each INPUT file, and over every file of each INPUT\n"
               "folder in name order, without a fuzzing engine.\n",
               argv[0]);
        return 0;
    }
    int n = 0;
    for (int i = 1; i < argc; i++) {
        struct stat st;
        if (stat(argv[i], &st) != 0) {
            fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
        if (S_ISDIR(st.st_mode)) {
            DIR *d = opendir(argv[i]);
            std::vector<std::string> names;
            while (struct dirent *e = readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(std::string(argv[i]) + "/" + e->d_name);
            closedir(d);
            std::sort(names.begin(), names.end());
            for (auto &p : names) {
                run_file(p);
                n++;
            }
        } else {
            run_file(argv[i]);
            n++;
        }
    }
    printf("replayed %d inputs\n", n);
    return 0;
}
