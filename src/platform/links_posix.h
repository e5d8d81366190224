// links_posix.h -- where the name of an output leads on POSIX: every symbolic link on the way
// followed as the kernel follows one, under the rule for links in shared folders, and the
// process's own descriptors recognised behind /dev/stdout, /dev/fd/N and their kin.
#pragma once

#include <string>

struct output_place {
    std::string path; // the file, every link on the way followed (it need not exist)
    int fd = -1;      // the descriptor of this process that the name leads to, or -1
};

// Follows the links of path. False, with errno set, when the way is refused: ELOOP for a
// chain of more than 40 links (a loop), EACCES for a link in a sticky folder that everyone
// may write which belongs neither to the caller nor to the folder's owner. A component that
// cannot be looked at (missing, no right to search) ends the walk: the rest stays as written,
// and making the file there fails or succeeds as it would.
bool find_output_place(const std::string &path, output_place *place);
