// errors.cc -- the reading API's errors: what kind of refusal a fatal end of the engine was,
// told from which message ended the run (its format, so that the names and numbers in it do
// not matter) and, for a file the system would not open or create, from its errno.
#include <cerrno>
#include <cstring>

#include "api/engine.h"
#include "output/exists.h"
#include "rlload/rlload.hpp"

namespace {

// The kind the errno gives, for a file the system would not open or create.
const rlload::error_kind BY_ERRNO = (rlload::error_kind)-1;

struct message_kind {
    const char *format;
    rlload::error_kind kind;
};

// Every message of the engine that says which file it could not have, or that the file read
// is no recording it can take. A message not here is of kind other. The seeks' messages are
// left out: the writers' seeks of their outputs fail with the same texts, and on a regular
// input a bad data offset is refused by the header's own check first.
const message_kind kinds[] = {
    {"Could not open input file %s for reading\n", BY_ERRNO},
    {"Could not open file %s for output.\n", BY_ERRNO},
    {"Error in opening outputfile %s  :  Exiting.\n", BY_ERRNO},
    {"Could not open log file %s\n", BY_ERRNO},
    {file_exists_text, rlload::error_kind::exists},
    {"This is not a Run Ledger file!\n", rlload::error_kind::damaged},
    {"Unexpected end of file %s\n", rlload::error_kind::damaged},
    {"Unsupported number of columns (%i) in file %s\n", rlload::error_kind::damaged},
    {"Unsupported number of rows (%li) in file %s\n", rlload::error_kind::damaged},
    {"Unsupported number of status data items (%i) in file %s\n", rlload::error_kind::damaged},
    {"Unknown column type %x!\n", rlload::error_kind::damaged},
    {"Error: Expected an integer type\n", rlload::error_kind::damaged},
    {"Error: Expected 5 byte floating point type\nactual datatype is: %d\n", rlload::error_kind::damaged},
    {"The file pointer at the end of the header info doesn't match that stored! Seek help.\n",
     rlload::error_kind::damaged},
    {"Too many sweeps (more than 999) in file %s\n", rlload::error_kind::damaged},
};

} // namespace

rlload::error::error(const std::string &message, error_kind kind, int os_error)
    : std::runtime_error(message), kind_(kind), os_error_(os_error)
{
}

rlload::error_kind rlload::kind_of_errno(int os_error)
{
    switch (os_error) {
    case ENOENT:
        return rlload::error_kind::not_found;
    case EEXIST:
        return rlload::error_kind::exists;
    case EACCES:
    case EPERM:
        return rlload::error_kind::permission;
    default:
        return rlload::error_kind::other;
    }
}

namespace rlload_api {

rlload::error fatal_error(const std::string &message, const char *format, int os_error)
{
    if (format != nullptr)
        for (const message_kind &m : kinds)
            if (strcmp(format, m.format) == 0) {
                if (m.kind != BY_ERRNO)
                    return rlload::error(message, m.kind);
                return rlload::error(message, rlload::kind_of_errno(os_error), os_error);
            }
    return rlload::error(message);
}

} // namespace rlload_api
