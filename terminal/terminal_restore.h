#pragma once
// What gives the terminal back if the program is stopped or ended from
// outside at any moment: the bytes the display's owner keeps up to date,
// which the host's signal handlers write as they stand.
#include <cstddef>
#include <string_view>

namespace kelvaro {

// The most bytes a restore holds.
inline constexpr std::size_t maxTerminalRestore = 64;

// Where the renderer hands the restore over, before it sends the terminal
// the change that makes it due; the host keeps it for its signal handlers.
class RestoreKeeper {
public:
    virtual void keep(std::string_view restore) = 0;

protected:
    ~RestoreKeeper() = default;
};

}  // namespace kelvaro
