// Suggestions for a mistyped name: the known names nearest to it by edit distance.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamrixprint {

// Levenshtein distance of a and b, ignoring ASCII case.
size_t EditDistance(std::string_view a, std::string_view b);

// Up to `most` names of `known` within a distance of a third of `name`'s length (at least
// 2), nearest first, ties in the order of `known`.
std::vector<std::string> NearestNames(std::string_view name, const std::vector<std::string>& known, size_t most = 3);

// " (did you mean A, B or C?)" for the nearest names, or empty when none is near.
std::string DidYouMean(std::string_view name, const std::vector<std::string>& known);

}  // namespace tamrixprint
