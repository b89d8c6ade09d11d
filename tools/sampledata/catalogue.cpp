/*
 * Finds a subject's index in kSubjects by its three-letter code, searching linearly.
 */
#include "tools/sampledata/catalogue.h"

namespace sampledata {

std::optional<int> SubjectIndex(std::string_view code) {
  for (std::size_t i = 0; i < kSubjects.size(); ++i)
    if (kSubjects[i].code == code) return static_cast<int>(i);
  return std::nullopt;
}

} // namespace sampledata
