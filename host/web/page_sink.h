#pragma once
// The bytes of the screen, sent to the page's terminal.
#include <string_view>

#include "terminal/byte_sink.h"

namespace kelvaro {

class PageSink final : public ByteSink {
public:
    void write(std::string_view bytes) override;
};

}  // namespace kelvaro
