#include "app/sort_kind.h"

#include <cstdlib>
#include <cstring>

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

namespace tarnwick::app {
namespace {

// The parsed form of one cell, so a sort reads every text once. A key that
// is not `valid` (a date without two dashes, a time without its colons)
// compares equal to everything, as its column kind says.
struct NumberKey {
  bool valid = true;
  double value[3] = {0, 0, 0};
};

double LeadingNumber(const char* text, const char** end) {
  char* stop = nullptr;
  const double v = std::strtod(text, &stop);
  if (end != nullptr) *end = stop;
  return v;
}

NumberKey ParseKey(SortKind kind, const std::string& text) {
  NumberKey key;
  const char* s = text.c_str();
  switch (kind) {
    case SORT_NUMBER:
      key.value[0] = LeadingNumber(s, nullptr);
      break;
    case SORT_SIZE: {
      const char* end = nullptr;
      double v = LeadingNumber(s, &end);
      if (*end == ' ') ++end;
      switch (*end) {
        case 'K': case 'k': v *= 1024.0; break;
        case 'M': case 'm': v *= 1048576.0; break;
        case 'G': case 'g': v *= 1073741824.0; break;
        case 'T': case 't': v *= 1099511627776.0; break;
        default: break;
      }
      key.value[0] = v;
      break;
    }
    case SORT_DATE: {
      const char* first = std::strchr(s, '-');
      const char* second = first ? std::strchr(first + 1, '-') : nullptr;
      key.valid = second != nullptr;
      if (key.valid) {
        key.value[0] = std::atoi(s);
        key.value[1] = std::atoi(first + 1);
        key.value[2] = std::atoi(second + 1);
      }
      break;
    }
    case SORT_MINSEC: {
      const char* colon = std::strchr(s, ':');
      key.valid = colon != nullptr;
      // Minutes may pass an int's range (a length of 2^40 samples and more).
      if (key.valid) key.value[0] = LeadingNumber(s, nullptr) * 60.0 + std::atoi(colon + 1);
      break;
    }
    case SORT_HMS: {
      const char* first = std::strchr(s, ':');
      const char* second = first ? std::strchr(first + 1, ':') : nullptr;
      key.valid = second != nullptr;
      if (key.valid) {
        key.value[0] =
            (std::atoi(s) * 60.0 + std::atoi(first + 1)) * 60.0 + std::atoi(second + 1);
      }
      break;
    }
    case SORT_TEXT:
      break;
  }
  return key;
}

int CompareKeys(const NumberKey& a, const NumberKey& b) {
  if (!a.valid || !b.valid) return 0;
  for (int i = 0; i < 3; ++i) {
    if (a.value[i] < b.value[i]) return -1;
    if (a.value[i] > b.value[i]) return 1;
  }
  return 0;
}

// A stable bottom-up merge sort of `order` by `compare`. Unlike the standard
// sorts it stays within bounds even when `compare` is not a strict weak
// order (keys without a valid form compare equal to everything).
template <typename Compare>
void MergeSort(std::vector<std::size_t>& order, Compare compare) {
  const std::size_t n = order.size();
  std::vector<std::size_t> buffer(n);
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) buffer[k++] = compare(order[j], order[i]) < 0 ? order[j++] : order[i++];
      while (i < mid) buffer[k++] = order[i++];
      while (j < hi) buffer[k++] = order[j++];
    }
    order.swap(buffer);
  }
}

}  // namespace

int CompareCells(SortKind kind, const std::string& text1, const std::string& text2,
                 const QCollator& collator) {
  if (kind == SORT_TEXT) {
    return collator.compare(QString::fromStdString(text1), QString::fromStdString(text2));
  }
  return CompareKeys(ParseKey(kind, text1), ParseKey(kind, text2));
}

std::vector<std::size_t> SortOrder(SortKind kind, const std::vector<std::string>& texts,
                                   bool ascending, const QCollator& collator) {
  std::vector<std::size_t> order(texts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const int sign = ascending ? 1 : -1;
  if (kind == SORT_TEXT) {
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const auto& text : texts) keys.push_back(collator.sortKey(QString::fromStdString(text)));
    MergeSort(order, [&](std::size_t a, std::size_t b) { return sign * keys[a].compare(keys[b]); });
  } else {
    std::vector<NumberKey> keys;
    keys.reserve(texts.size());
    for (const auto& text : texts) keys.push_back(ParseKey(kind, text));
    MergeSort(order, [&](std::size_t a, std::size_t b) { return sign * CompareKeys(keys[a], keys[b]); });
  }
  return order;
}

}  // namespace tarnwick::app
