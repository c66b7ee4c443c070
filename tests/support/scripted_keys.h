#pragma once
// Keys for line entry from a script, as a test types them: some one at a
// time, each arriving only when line entry waits for it, and some typed
// ahead, already waiting in the keyboard's buffer.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "terminal/key_source.h"

namespace kelvaro {

inline constexpr Key keyBackspace = Key(8);
inline constexpr Key keyTab = Key(9);
inline constexpr Key keyEnter = Key(13);
inline constexpr Key keyEsc = Key(27);

// Ctrl with a letter or one of @ [ \ ] ^ _: its control code.
constexpr Key ctrl(char c) { return Key(c & 0x1F); }

class ScriptedKeys final : public KeySource {
public:
    // Typed one at a time: each key arrives when line entry waits for it.
    ScriptedKeys& type(std::string_view characters);
    ScriptedKeys& type(std::initializer_list<Key> keys);
    // Typed ahead: waiting as soon as the keys before them have been read.
    ScriptedKeys& typeAhead(std::string_view characters);
    ScriptedKeys& typeAhead(std::initializer_list<Key> keys);

    // After the script, keyEndOfInput, as from a redirected input that ended.
    Key readKey() override;
    bool keyWaiting() override;
    void discardTypeAhead() override;

    // Called whenever line entry waits for a key typed one at a time, just
    // before the key arrives: the moment the user sees the screen.
    std::function<void()> onWait;
    int waits() const { return waits_; }
    bool finished() const { return next_ == script_.size(); }

private:
    struct Entry {
        Key key;
        bool ahead;
    };
    void add(Key key, bool ahead) { script_.push_back({key, ahead}); }

    std::vector<Entry> script_;
    std::size_t next_ = 0;
    int waits_ = 0;
};

}  // namespace kelvaro
