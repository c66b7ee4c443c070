#include "terminal/byte_sink.h"

namespace kelvaro {

BufferedOutput::BufferedOutput(ByteSink& target, std::size_t capacity)
    : target_(target), buffer_(capacity, '\0'), next_(buffer_.data()), end_(buffer_.data() + buffer_.size())
{}

void BufferedOutput::writeLarge(std::string_view bytes)
{
    flush();
    if (bytes.size() >= buffer_.size()) {
        target_.write(bytes);
        return;
    }
    std::memcpy(next_, bytes.data(), bytes.size());
    next_ += bytes.size();
}

void BufferedOutput::flush()
{
    char* start = buffer_.data();
    if (next_ == start) return;
    target_.write(std::string_view(start, static_cast<std::size_t>(next_ - start)));
    next_ = start;
}

}  // namespace kelvaro
