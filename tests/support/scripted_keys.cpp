/*
 * Plays a list of keys back to line entry through one position, next_, which reading and
 * discarding both move; the ahead flag of an entry decides whether keyWaiting reports it.
 */
#include "support/scripted_keys.h"

namespace kelvaro {

ScriptedKeys& ScriptedKeys::type(std::string_view characters)
{
    for (char c : characters) add(Key(static_cast<unsigned char>(c)), false);
    return *this;
}

ScriptedKeys& ScriptedKeys::type(std::initializer_list<Key> keys)
{
    for (Key key : keys) add(key, false);
    return *this;
}

ScriptedKeys& ScriptedKeys::typeAhead(std::string_view characters)
{
    for (char c : characters) add(Key(static_cast<unsigned char>(c)), true);
    return *this;
}

ScriptedKeys& ScriptedKeys::typeAhead(std::initializer_list<Key> keys)
{
    for (Key key : keys) add(key, true);
    return *this;
}

Key ScriptedKeys::readKey()
{
    if (next_ == script_.size()) return keyEndOfInput;
    const Entry& entry = script_[next_++];
    // A key typed one at a time counts as a wait and runs onWait first; a typed-ahead key skips
    // both, since it was already waiting.
    if (!entry.ahead) {
        ++waits_;
        if (onWait) onWait();
    }
    return entry.key;
}

bool ScriptedKeys::keyWaiting() { return next_ < script_.size() && script_[next_].ahead; }

void ScriptedKeys::discardTypeAhead()
{
    while (keyWaiting()) ++next_;
}

}  // namespace kelvaro
