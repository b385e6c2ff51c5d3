// How a list column compares its cell texts when the list is sorted by it.
#pragma once

#include <string>
#include <vector>

class QCollator;

namespace tarnwick::app {

enum SortKind {
  SORT_TEXT = 0,    // the system's case-sensitive collation
  SORT_NUMBER = 1,  // the leading decimal number ("128 kbps" gives 128)
  SORT_SIZE = 2,    // a number with an optional K, M, G or T factor
  SORT_DATE = 3,    // "year-month-day"; no order when a text lacks two dashes
  SORT_MINSEC = 4,  // "minutes:seconds"; no order when a text lacks a colon
  SORT_HMS = 5,     // "hours:minutes:seconds"; no order with fewer than two colons
};

// Compares two cell texts ascending: negative, zero or positive.
int CompareCells(SortKind kind, const std::string& text1, const std::string& text2,
                 const QCollator& collator);

// The order that sorts `texts` by `kind`: result[i] is the index of the text
// that goes to position i. Texts that compare equal keep their order.
std::vector<std::size_t> SortOrder(SortKind kind, const std::vector<std::string>& texts,
                                   bool ascending, const QCollator& collator);

}  // namespace tarnwick::app
