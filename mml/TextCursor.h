// The one bounded reader of an MML text: it never reads past the text's end, and knows the
// line and column (in characters, UTF-8 decoded) of where it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mmlify {

// A place in a text: line and column from 1; a column counts characters, not bytes.
struct TextPosition {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
};

class TextCursor {
public:
    static constexpr int kEnd = -1;

    explicit TextCursor(std::string_view text) : text_(text) {}

    bool atEnd() const { return offset_ >= text_.size(); }
    // The byte here, or kEnd past the last one.
    int peek() const { return atEnd() ? kEnd : static_cast<unsigned char>(text_[offset_]); }
    int peekAt(std::size_t ahead) const {
        return ahead < text_.size() - offset_ ? static_cast<unsigned char>(text_[offset_ + ahead]) : kEnd;
    }
    // Moves past one byte that is not a line end (a line end is passed with `newLine`).
    void advance() {
        if (!atEnd()) ++offset_;
    }
    // Moves past a UTF-8 byte order mark at the text's start, which is no character.
    void skipByteOrderMark() {
        if (offset_ == 0 && text_.starts_with("\xEF\xBB\xBF")) offset_ = lineStart_ = 3;
    }
    // Moves past the line end "\n" here.
    void newLine() {
        ++offset_;
        ++line_;
        lineStart_ = offset_;
    }
    std::size_t offset() const { return offset_; }
    std::uint64_t line() const { return line_; }
    // The text from `from` to here.
    std::string_view since(std::size_t from) const { return text_.substr(from, offset_ - from); }

    // Where `offset` lies: found from the current line's start when it is on that line, else
    // by counting the lines from the text's start (only for a message, once).
    TextPosition positionOf(std::size_t offset) const {
        offset = offset < text_.size() ? offset : text_.size();
        TextPosition position{line_, 1};
        std::size_t from = lineStart_;
        if (offset < lineStart_) {
            position.line = 1;
            from = text_.starts_with("\xEF\xBB\xBF") ? 3 : 0;
            for (std::size_t at = from; at < offset; ++at) {
                if (text_[at] == '\n') {
                    ++position.line;
                    from = at + 1;
                }
            }
        }
        for (std::size_t at = from; at < offset; ++at) {
            // UTF-8 continuation bytes do not start a character.
            position.column += (static_cast<unsigned char>(text_[at]) & 0xC0) != 0x80;
        }
        return position;
    }

private:
    std::string_view text_;
    std::size_t offset_ = 0;
    std::size_t lineStart_ = 0;
    std::uint64_t line_ = 1;
};

}  // namespace mmlify
