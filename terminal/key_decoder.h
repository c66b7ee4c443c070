#pragma once
// Turns the bytes a terminal sends into the PC keys of line entry. Terminals
// send a cursor or function key as an escape sequence of several bytes, and
// Alt+key as Esc followed by the key; the decoder knows the sequences of
// xterm (also in its VT220, Sun and HP keyboard modes), konsole, st, rxvt
// and the Linux console (see the tables in key_decoder.cpp). Where two of
// them send the same bytes for different keys, the dialect that TERM names
// decides. What a terminal sends unasked (a string such as a title, a mouse
// or focus report, the marks around a paste, a late reply to a query) is
// read whole and dropped; the text of a paste is typed text.
//
// The keyboard drives it: feed() the bytes as they are read, take keys with
// next() until it has none, and read more. When next() has nothing and
// needsMoreBytes() is true, the bytes so far begin a key that is not complete,
// or a string being dropped has not ended: wait a little for the rest, and if
// none comes, flushAfterTimeout() takes them as they stand (a lone Esc is
// then the Esc key, and the string has ended: no string swallows the keys
// typed after a pause).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/key.h"
#include "terminal/terminal.h"

namespace kelvaro {

// How long to wait for the rest of a sequence after Esc. Terminals send a
// sequence in one write, so its bytes arrive together; a person cannot type
// Esc and then another key this quickly.
constexpr int kEscapeWaitMilliseconds = 50;

// A sequence longer than this is garbage: it gives one keyIgnored and the
// rest of it, up to its final byte or a wait that runs out, is dropped. (A
// string has no such limit: its bytes are dropped as they come, and it ends
// at the latest when the wait runs out.)
constexpr std::size_t kMaxSequenceLength = 32;

class KeyDecoder {
public:
    // What the bytes after the last key are the rest of, dropped as they
    // come: a sequence too long to be a key (up to its final byte), or a
    // string (up to its end: ST, BEL for OSC, or the Esc of the next key).
    // A wait that runs out ends either.
    enum class Skip : unsigned char { nothing, sequence, string, oscString };

    // utf8: the terminal sends characters as UTF-8, mapped to code page 437;
    // otherwise bytes 128 to 255 are the codes themselves. dialect: whose
    // keys the bytes are where terminals disagree (TerminalInfo::keyDialect).
    explicit KeyDecoder(bool utf8, KeyDialect dialect = KeyDialect::common);

    void feed(std::string_view bytes);
    // The next complete key, or nothing when the bytes so far are not one.
    std::optional<Key> next();
    // True when next() has a key to give now.
    bool keyReady();
    // True when no key is ready and the bytes held begin a key not yet
    // complete, or the rest of a sequence or string being dropped is awaited.
    bool needsMoreBytes();
    // No further byte came in time: every byte held becomes keys as it stands.
    void flushAfterTimeout();
    // Forgets every byte and key held.
    void clear();
    bool empty() const { return !ready_ && start_ == pending_.size(); }

private:
    // Decodes one key from the front of the held bytes into ready_; false
    // when they do not make a complete key.
    bool decodeFront();
    void dropSkippedBytes();
    void dropSequenceRest(std::size_t end);
    void dropStringRest(std::size_t end, bool timedOut);

    bool utf8_;
    KeyDialect dialect_;
    Skip skip_ = Skip::nothing;
    // Bytes from start_ on are not decoded yet; those before timedOutEnd_
    // were held when a wait ran out and are taken as they stand. Decoding
    // allocates nothing once the buffer has grown to the largest read.
    std::string pending_;
    std::size_t start_ = 0;
    std::size_t timedOutEnd_ = 0;
    std::optional<Key> ready_;
};

}  // namespace kelvaro
