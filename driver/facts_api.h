// facts_api.h -- what the rlload program learns of a recording before a run for its warnings,
// through the reading API of the library it runs: the header, and the sweeps when a warning
// depends on them.
#pragma once

#include "core/optwarn.h"

// The header of a's input file and whether -col loads file column 1; the sweeps as a load finds
// them, counted from the first column alone, only when a case needs them. A file the reading
// API refuses gives nothing known: the run says what is wrong with it.
recording_facts api_facts(const asked_options &a);
