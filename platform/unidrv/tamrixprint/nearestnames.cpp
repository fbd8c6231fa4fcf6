/*
 * Measures a name against each known one, keeps those close enough and words them as a suggestion.
 * DidYouMean gets its list from NearestNames, which ranks by EditDistance.
 */
#include "nearestnames.h"

#include <algorithm>
#include <cctype>

namespace tamrixprint {

size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the distance table is enough: before step i it holds the distances for the first i
  // - 1 characters of a, and `diagonal` saves the value about to be overwritten.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // tolower is undefined for negative values, hence the casts.
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string> NearestNames(std::string_view name, const std::vector<std::string>& known, size_t most) {
  // Names under 9 characters allow 2 edits; one of 12 allows 4.
  const size_t limit = std::max<size_t>(2, name.size() / 3);
  std::vector<std::pair<size_t, size_t>> near;  // distance, index in known
  for (size_t i = 0; i < known.size(); ++i) {
    const size_t d = EditDistance(name, known[i]);
    if (d <= limit) near.emplace_back(d, i);
  }
  std::stable_sort(near.begin(), near.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (size_t i = 0; i < near.size() && out.size() < most; ++i) out.push_back(known[near[i].second]);
  return out;
}

std::string DidYouMean(std::string_view name, const std::vector<std::string>& known) {
  const std::vector<std::string> near = NearestNames(name, known);
  if (near.empty()) return {};
  std::string text = " (did you mean ";
  for (size_t i = 0; i < near.size(); ++i) {
    // Two names read "A or B", without a comma.
    if (i) text += i + 1 == near.size() ? " or " : ", ";
    text += near[i];
  }
  return text + "?)";
}

}  // namespace tamrixprint
