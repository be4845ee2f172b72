// Suggestions for a misspelt name: "did you mean dStart?".
#ifndef SLIDE_RENDER_SPELLING_H
#define SLIDE_RENDER_SPELLING_H

#include <string>
#include <vector>

namespace render {

// The closest of candidates to word when it is close enough to be a likely
// misspelling (another case, a transposed pair, or about one edit in three
// characters), else empty.
std::string ClosestName(const std::string& word, const std::vector<std::string>& candidates);

} // namespace render

#endif
