#pragma once
// The line stream output is on: the column its next byte goes to, which the
// placement check reads, and the line end that begins the next line. Every
// byte stream output writes moves it, here and nowhere else.
#include <cstddef>
#include <cstring>
#include <string_view>

namespace kelvaro {

// A line end in stream output: CR LF, as the PC wrote one to a redirected
// handle.
inline constexpr std::string_view streamLineEnd{"\r\n", 2};

class StreamLine {
public:
    int column() const { return column_; }
    // count more characters written on the line.
    void advance(std::size_t count) { column_ += static_cast<int>(count); }
    // The bytes of a print item: a line end first when the item starts a
    // new line, the text, a line end after it when its separator ends the
    // line.
    static constexpr std::size_t itemSize(bool newLine, std::size_t size, bool endsLine)
    {
        return (newLine ? streamLineEnd.size() : 0) + size + (endsLine ? streamLineEnd.size() : 0);
    }
    // Writes them at `at`, where itemSize bytes are claimed. The text holds
    // no carriage return. The column is reckoned before the bytes are
    // written, which could otherwise be taken to change it.
    void putItem(char* at, bool newLine, std::string_view text, bool endsLine)
    {
        const std::size_t size = text.size();
        column_ = endsLine ? 1 : (newLine ? 1 : column_) + static_cast<int>(size);
        if (newLine) {
            std::memcpy(at, streamLineEnd.data(), streamLineEnd.size());
            at += streamLineEnd.size();
        }
        if (endsLine) std::memcpy(at + size, streamLineEnd.data(), streamLineEnd.size());
        std::memcpy(at, text.data(), size);
    }
    // The line end is written another way (streamLineEnd as it stands, or
    // inside the joined bytes of a block): the next line begins.
    void ended() { column_ = 1; }

private:
    int column_ = 1;
};

}  // namespace kelvaro
