/*
 * Tests and describes a set of permitted integers, either a range or a list whose entries are
 * multiplied by a scale; a null list pointer selects the range.
 */
#include "options/allowed_values.h"

#include <cstdint>

namespace tarnwick {

bool AllowedValues::Contains(std::int32_t value) const {
  if (!m_list) return value >= m_min && value <= m_max;
  for (std::size_t i = 0; i < m_count; ++i) {
    // Multiplied in 64 bits, so scaling cannot overflow: entry 320 at scale 1000 matches 320000.
    if (static_cast<std::int64_t>(m_list[i]) * m_scale == value) return true;
  }
  return false;
}

std::string AllowedValues::Describe(std::int32_t unit) const {
  if (!m_list) {
    return "a whole number from " + std::to_string(m_min / unit) + " to " +
           std::to_string(m_max / unit);
  }
  std::string text = "one of ";
  for (std::size_t i = 0; i < m_count; ++i) {
    if (i > 0) text += i + 1 == m_count ? " or " : ", ";
    text += std::to_string(static_cast<std::int64_t>(m_list[i]) * m_scale / unit);
  }
  return text;
}

}  // namespace tarnwick
