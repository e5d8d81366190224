// outfile.cc -- an output file from its creation to its commit, dropped on any other end.
#include "output/outfile.h"

#include <cstring>

#include "core/ends.h"

// Carries an output file from creation to commit or drop. Its cleanup stays registered in between,
// so a fatal end drops the file just as the destructor does.
static void drop_cleanup(void *ctx)
{
    outfile_drop((outfile *)ctx);
}

outfile::outfile()
{
    po.fp = nullptr;
    po.slot = -1;
    po.keep = 0;
    cleanup.fn = drop_cleanup;
    cleanup.ctx = this;
    cleanup.next = nullptr;
}

outfile::~outfile()
{
    outfile_drop(this);
}

bool names_stdout(const char *name, dash_rule dash)
{
    return dash == DASH_IS_STDOUT && strcmp(name, "-") == 0;
}

bool outfile_create(outfile *of, const char *name, dash_rule dash)
{
    outfile_drop(of);
    of->name = name;
    if (!(names_stdout(name, dash) ? platform_create_stdout(&of->po) : platform_create_output(name, &of->po)))
        return false;
    fatal_push(&of->cleanup);
    return true;
}

void outfile_commit(outfile *of)
{
    if (of->po.fp == nullptr)
        return;
    // Popped before the commit, so the fatal end in write_failed no longer runs drop_cleanup.
    fatal_pop(&of->cleanup);
    if (!platform_commit_output(&of->po))
        write_failed(of->name.c_str());
}

void outfile_drop(outfile *of)
{
    // A null fp with slot -1, as constructed, holds nothing: going on would pop a cleanup never
    // pushed.
    if (of->po.fp == nullptr && of->po.slot < 0)
        return;
    fatal_pop(&of->cleanup);
    platform_drop_output(&of->po);
}
