// version.cc -- rlload::version(): the release this library was built as, so that a program can
// tell the library it runs with from the headers it was built against.
#include "rlload/rlload.hpp"

const char *rlload::version()
{
    return RLLOAD_VERSION_STRING;
}
