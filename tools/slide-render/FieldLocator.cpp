/*
 * Finds the place in JSON text that a dotted path names, without building a tree. LocateField has
 * SplitPath cut the path into steps; a Scanner then goes through the text once from the front,
 * entering one nesting level per step and skipping the values in between. Its position at_ only
 * moves forward, and the first thing that does not fit ends the search with false.
 */
#include "FieldLocator.h"

#include <cstdlib>
#include <vector>

namespace render {

namespace {

struct Step {
    bool index = false;
    std::string key;
    std::size_t element = 0;
};

// "a.b[2].c" as keys and indices; false for a path it cannot split.
bool SplitPath(const std::string& path, std::vector<Step>& steps)
{
    // "video.sources[1].dStart" becomes the keys video and sources, element 1 and the key dStart.
    // An empty path yields no steps and is refused at the end.
    std::size_t i = 0;
    while (i < path.size()) {
        Step step;
        if (path[i] == '[') {
            const std::size_t close = path.find(']', i);
            if (close == std::string::npos || close == i + 1)
                return false;
            step.index = true;
            step.element = std::strtoul(path.substr(i + 1, close - i - 1).c_str(), nullptr, 10);
            i = close + 1;
        } else {
            // The dot belongs to the key after it, which also covers a dot following a "]". A
            // doubled or trailing dot leaves an empty key and is refused below.
            if (path[i] == '.')
                ++i;
            const std::size_t end = path.find_first_of(".[", i);
            step.key = path.substr(i, end == std::string::npos ? std::string::npos : end - i);
            if (step.key.empty())
                return false;
            i = end == std::string::npos ? path.size() : end;
        }
        steps.push_back(step);
    }
    return !steps.empty();
}

class Scanner {
public:
    explicit Scanner(const std::string& text) : text_(text) {}

    // offset is written only on success. Each round starts with at_ in front of the value that the
    // current step must open.
    bool Find(const std::vector<Step>& steps, std::size_t& offset)
    {
        for (std::size_t s = 0; s < steps.size(); ++s) {
            Space();
            const bool last = s + 1 == steps.size();
            if (steps[s].index) {
                if (!Eat('['))
                    return false;
                // Reaching element 2 means skipping two values and their commas. In [10, 20] the
                // second comma is missing, so index 2 returns false.
                for (std::size_t n = 0; n < steps[s].element; ++n)
                    if (!(SkipValue() && Eat(',')))
                        return false;
                Space();
            } else {
                if (!Eat('{') || !FindKey(steps[s].key))
                    return false;
                // at_ is already past the key here, so the offset comes from keyAt_.
                if (last)
                    return (offset = keyAt_, true);
                if (!Eat(':'))
                    return false;
                Space();
            }
            if (last)
                return (offset = at_, true);
        }
        return false;
    }

private:
    // Reads the members of an object up to the key, leaving at_ after the
    // key and keyAt_ on its opening quote.
    bool FindKey(const std::string& key)
    {
        // Members are tried in text order, so the first of two equal keys is the one found. The
        // closing brace after the last member makes Eat(',') fail and ends the loop.
        for (;;) {
            Space();
            keyAt_ = at_;
            std::string name;
            if (!ReadString(name))
                return false;
            if (name == key)
                return true;
            if (!(Eat(':') && SkipValue()))
                return false;
            if (!Eat(','))
                return false;
        }
    }

    // Treats comments as blanks. A line comment stops at its newline, which the next round
    // consumes; an unclosed block comment runs to the end of the text, so whatever is expected
    // next fails.
    void Space()
    {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++at_;
            } else if (text_.compare(at_, 2, "//") == 0) {
                const std::size_t end = text_.find('\n', at_);
                at_ = end == std::string::npos ? text_.size() : end;
            } else if (text_.compare(at_, 2, "/*") == 0) {
                const std::size_t end = text_.find("*/", at_ + 2);
                at_ = end == std::string::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    bool Eat(char c)
    {
        Space();
        if (at_ >= text_.size() || text_[at_] != c)
            return false;
        ++at_;
        return true;
    }

    // The string's raw text (escapes kept, a key written with escapes does
    // not match).
    bool ReadString(std::string& out)
    {
        if (at_ >= text_.size() || text_[at_] != '"')
            return false;
        const std::size_t start = ++at_;
        // A backslash takes the following character with it, so \" does not end the string. That
        // jump may land past the end of the text, which the check below catches.
        while (at_ < text_.size() && text_[at_] != '"')
            at_ += text_[at_] == '\\' ? 2 : 1;
        if (at_ >= text_.size())
            return false;
        out = text_.substr(start, at_ - start);
        ++at_;
        return true;
    }

    // Moves at_ past one whole value, calling itself for nested ones, so the call depth follows
    // the nesting of the text.
    bool SkipValue()
    {
        Space();
        if (at_ >= text_.size())
            return false;
        const char c = text_[at_];
        if (c == '"') {
            std::string ignored;
            return ReadString(ignored);
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++at_;
            // Empty brackets are dealt with first, because the loop below expects at least one
            // member.
            Space();
            if (at_ < text_.size() && text_[at_] == close)
                return (++at_, true);
            for (;;) {
                if (c == '{') {
                    std::string ignored;
                    Space();
                    if (!(ReadString(ignored) && Eat(':')))
                        return false;
                }
                if (!SkipValue())
                    return false;
                if (Eat(close))
                    return true;
                if (!Eat(','))
                    return false;
            }
        }
        // A number or a literal.
        while (at_ < text_.size() && std::string(",]} \t\r\n/").find(text_[at_]) == std::string::npos)
            ++at_;
        // A slash is among the stop characters so that a comment written right after a number is
        // left for Space to skip.
        return true;
    }

    // Only a reference is held, so the text must outlive the Scanner.
    const std::string& text_;
    std::size_t at_ = 0;
    std::size_t keyAt_ = 0;
};

} // namespace

bool LocateField(const std::string& text, const std::string& path, std::size_t& offset)
{
    std::vector<Step> steps;
    if (!SplitPath(path, steps))
        return false;
    Scanner scanner(text);
    return scanner.Find(steps, offset);
}

} // namespace render
