// lists.h -- column and sweep lists: a list text such as "1,3,[5:9],#-1" turned into a sorted
// set of numbers counted from 1. A count of -1 (no text) or 0 selects everything.
#pragma once

#include <cstdint>

enum { COL_LIST_CAP = 23, SWP_LIST_CAP = 1000 };

struct IndexList {
    int32_t count;         // valid entries; -1: no list text, 0: the text gave no number
    int32_t capacity;      // most entries: 23 for a column list, 1000 for a sweep list
    int32_t entries[1000]; // the first count are valid, ascending, no repeats
};

// A list of the given capacity with no text (count -1).
void init_list(IndexList *list, int32_t capacity);

// Fills list from text (0: no text), replacing what it held, with "#" standing for capacity.
// Reports "comline=", "List par=" and "no in list=" at level 1; never fails: numbers are not
// checked against any file here.
void parse_list(const char *text, int32_t capacity, IndexList *list);

// Sets list to all numbers 1 to n (n at most the capacity).
void fill_list(IndexList *list, int32_t n);

// Reports a selection at level 1. With entries, a column list (capacity COL_LIST_CAP) gives
// head, "Number of columns=%d " and each entry as "[%d] ", then a line feed; a sweep list
// gives "Number of sweeps=%d\n" alone (head is not used). Without entries: the text all.
void report_list(const IndexList *list, const char *head, const char *all);

// How the outputs settle a selection against a record of n columns or sweeps: a list without
// entries (count 0 or less) becomes 1 to n in place; otherwise each entry is checked in list
// order. Returns false, with *bad the first entry below 1 or above n, when one is out of
// range; each caller ends the run with its own message on its own channel.
bool complete_list(IndexList *list, int32_t n, int32_t *bad);

// The sweep selection of every output that takes one (the text exports, the data worksheet):
// an empty list becomes all nsweeps sweeps in place, any other has each entry checked, and the
// first one below 1 or above nsweeps ends the run with "No such sweep %d, number of
// sweeps=%d.\n" at level 0. A list as parse_list leaves it is sorted without repeats, so one
// of nsweeps entries that passes is all the sweeps already; one that does not (1,5 of two
// sweeps) is refused like a list of any other length, never taken for all of them.
void settle_sweeps(IndexList *list, int32_t nsweeps);
