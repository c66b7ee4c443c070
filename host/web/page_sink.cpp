#include "host/web/page_sink.h"

#include "host/web/page_bridge.h"

namespace kelvaro {

void PageSink::write(std::string_view bytes)
{
    if (!bytes.empty()) kelvaro_page_write(bytes.data(), bytes.size());
}

}  // namespace kelvaro
